/*
 * Passes a message box to the installed hook, or prints it on stderr as "caption: text" and
 * answers IDOK when there is none.
 */
#include "platform/window/message_box.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/wide_string.h"

namespace {
std::atomic<MessageBoxHook> boxHook{nullptr};
} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (caption == nullptr) caption = u"Error";
    if (text == nullptr) text = u"";
    // Loaded once, so the test and the call use the same hook.
    MessageBoxHook hook = boxHook.load();
    if (hook != nullptr) return hook(owner, text, caption, type);
    std::string line = utf16ToUtf8(caption) + ": " + utf16ToUtf8(text) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return IDOK;
}

void setMessageBoxHook(MessageBoxHook hook) {
    boxHook.store(hook);
}
