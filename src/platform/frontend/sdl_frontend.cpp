/*
 * Shows the phone's display memory in one SDL window and turns the window's input into messages
 * for the program. startSdlFrontend opens the window and installs the hooks through which the
 * message system then drives this code: idleHook waits for input, sleepHook keeps the picture
 * moving during blocking animations, and wakeHook cuts a wait short. Events pass through
 * handleEvent to post, while presentPanel copies the panel into a texture. They share the one
 * Frontend object, whose shown size links the two directions: presentPanel sets it and systemPoint
 * needs it to convert positions.
 */
#include "platform/frontend/sdl_frontend.h"

#include <SDL.h>

#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/device_profile.h"
#include "platform/display/display_memory.h"
#include "platform/frontend/phone_turn.h"
#include "platform/htc_api.h"
#include "platform/phone_registry.h"
#include "platform/pim/contact_chooser.h"
#include "platform/pim/contact_list_view.h"
#include "platform/system_info.h"
#include "platform/window/cursor.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

namespace {

// The longest idle wait and the shortest time between pictures drawn by pumpEvents, about 60 a
// second.
constexpr Uint32 panelPeriodMs = 16;

struct Frontend {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int zoom = 2;
    int shownWidth = 0; // the panel as shown, before the zoom
    int shownHeight = 0;
    // Asked anew for each message, so input follows when the program's main window changes.
    HWND (*target)() = nullptr;
    Uint32 wakeEvent = 0;
    Uint32 lastPresent = 0;
    // Set by the mouse button alone; touches do not use it.
    bool fingerDown = false;
    // Three bytes a pixel; kept between pictures so that its storage can be reused.
    std::vector<uint8_t> rgb;
};

Frontend frontend;

// Queues the message rather than sending it, so window code does not run inside SDL event
// handling. Input is dropped while there is no target window.
void post(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = frontend.target != nullptr ? frontend.target() : nullptr;
    if (window != nullptr) PostMessageW(window, message, wParam, lParam);
}

// Shows the display memory; the window follows the panel's shown size.
void presentPanel() {
    int width = 0, height = 0;
    // When the panel cannot be read, the last picture stays in the window.
    if (!readDisplayRgb(holdOrientation(), frontend.rgb, width, height)) return;
    // Turning the phone swaps width and height, and a texture cannot change its size, so a new one
    // is made. The first call also comes here, since the shown size starts at 0.
    if (width != frontend.shownWidth || height != frontend.shownHeight) {
        if (frontend.texture != nullptr) SDL_DestroyTexture(frontend.texture);
        frontend.texture = SDL_CreateTexture(frontend.renderer, SDL_PIXELFORMAT_RGB24,
                                             SDL_TEXTUREACCESS_STREAMING, width, height);
        frontend.shownWidth = width;
        frontend.shownHeight = height;
        SDL_SetWindowSize(frontend.window, width * frontend.zoom, height * frontend.zoom);
    }
    if (frontend.texture == nullptr) return;
    // The last argument is the length of a row in bytes, with no padding between rows.
    SDL_UpdateTexture(frontend.texture, nullptr, frontend.rgb.data(), width * 3);
    SDL_RenderClear(frontend.renderer);
    // Without rectangles the texture is stretched over the whole window, which is how the zoom
    // comes about.
    SDL_RenderCopy(frontend.renderer, frontend.texture, nullptr, nullptr);
    SDL_RenderPresent(frontend.renderer);
    frontend.lastPresent = SDL_GetTicks();
}

// A point of the window in the system's coordinates: the panel as shown scaled to the
// screen size the system reports (3/4 on the 4/3-scaled profile, 1/2 on the doubled one).
LPARAM systemPoint(int windowX, int windowY) {
    int px = windowX / frontend.zoom, py = windowY / frontend.zoom;
    // Nothing has been shown yet, so there is no size to divide by.
    if (frontend.shownWidth <= 0 || frontend.shownHeight <= 0) return 0;
    // With zoom 2, a panel shown 640 wide and a reported width of 320, window x 200 becomes panel
    // x 100 and then 50. Multiplying before dividing keeps the integer result from falling to 0.
    int x = px * GetSystemMetrics(SM_CXSCREEN) / frontend.shownWidth;
    int y = py * GetSystemMetrics(SM_CYSCREEN) / frontend.shownHeight;
    // The mask keeps the sign bits of a negative coordinate out of the other half.
    return MAKELPARAM(static_cast<uint64_t>(x) & 0xFFFF, static_cast<uint64_t>(y) & 0xFFFF);
}

// Returns 0 for keys the phone does not get; the caller then posts nothing.
UINT phoneKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_F3:
        return VK_F3;
    case SDLK_F4:
        return VK_F4;
    default:
        return 0;
    }
}

void handleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // Only asks the program to close; it decides itself when to end.
        post(WM_CLOSE, 0, 0);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL also makes mouse events out of touches. They are skipped here because the finger
        // events below already post the same taps.
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
            frontend.fingerDown = true;
            post(WM_LBUTTONDOWN, MK_LBUTTON, systemPoint(e.button.x, e.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        // The phone has no hovering pointer, so movement counts only while the button is down.
        if (frontend.fingerDown && e.motion.which != SDL_TOUCH_MOUSEID) {
            post(WM_MOUSEMOVE, MK_LBUTTON, systemPoint(e.motion.x, e.motion.y));
        }
        break;
    case SDL_MOUSEWHEEL: {
        // Each notch of the mouse wheel is one step of the phone's wheel; away from the user
        // turns it clockwise.
        int steps = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        for (; steps > 0; --steps) navWheelStep(true);
        for (; steps < 0; ++steps) navWheelStep(false);
        break;
    }
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && frontend.fingerDown &&
            e.button.which != SDL_TOUCH_MOUSEID) {
            frontend.fingerDown = false;
            post(WM_LBUTTONUP, 0, systemPoint(e.button.x, e.button.y));
        }
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        int w = 0, h = 0;
        SDL_GetWindowSize(frontend.window, &w, &h);
        // SDL gives touch positions as fractions of the window: 0.5 in a window 480 wide is x 240.
        LPARAM at =
            systemPoint(static_cast<int>(e.tfinger.x * w), static_cast<int>(e.tfinger.y * h));
        UINT message = e.type == SDL_FINGERDOWN ? WM_LBUTTONDOWN
                       : e.type == SDL_FINGERUP ? WM_LBUTTONUP
                                                : WM_MOUSEMOVE;
        post(message, e.type == SDL_FINGERUP ? 0 : MK_LBUTTON, at);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        SDL_Keycode key = e.key.keysym.sym;
        bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        if (ctrl && e.type == SDL_KEYDOWN && !e.key.repeat) {
            // Right and Left turn by a quarter from the present hold, Down by a half turn, while
            // Up returns to upright from wherever the phone is.
            if (key == SDLK_RIGHT) turnPhoneTo(orientationTurnedBy(1));
            if (key == SDLK_LEFT) turnPhoneTo(orientationTurnedBy(-1));
            if (key == SDLK_UP) turnPhoneTo(orientationHeldAt(0));
            if (key == SDLK_DOWN) turnPhoneTo(orientationTurnedBy(2));
            // Comes after the turn, so that holdOrientation already gives the new position to the
            // sensor.
            if (currentDeviceProfile().hasMotionSensor)
                writeSensorValue(sensorValueForOrientation(holdOrientation()));
            break;
        }
        if (UINT vk = phoneKey(key)) {
            // The 1 is the repeat count of the key message.
            post(e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, 1);
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) setHostFocus(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) setHostFocus(false);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) presentPanel();
        break;
    default:
        break;
    }
}

void pumpEvents(Uint32 waitMs) {
    SDL_Event e;
    // Sleeps until the first event or the timeout, then empties the queue without waiting, so a
    // burst of input is handled in one go.
    if (SDL_WaitEventTimeout(&e, static_cast<int>(waitMs))) {
        handleEvent(e);
        while (SDL_PollEvent(&e)) handleEvent(e);
    }
    // The unsigned difference stays right when the tick counter wraps around. A stream of events
    // does not cause more pictures than the period allows.
    if (SDL_GetTicks() - frontend.lastPresent >= panelPeriodMs) presentPanel();
}

void idleHook(DWORD untilTimer) {
    Uint32 wait = panelPeriodMs;
    // A timer due in 5 ms shortens the wait to 5; one due in 40 leaves it at 16, so the panel is
    // still refreshed.
    if (untilTimer != INFINITE && untilTimer < wait) wait = untilTimer;
    pumpEvents(wait);
}

// Blocking animations sleep between their frames: the panel is shown as they run, and the
// input of that time waits in the queue.
void sleepHook(DWORD) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    presentPanel();
}

// The event carries no data and handleEvent ignores it; its arrival alone ends the wait in
// pumpEvents. SDL_PushEvent may be called from other threads.
void wakeHook() {
    SDL_Event e = {};
    e.type = frontend.wakeEvent;
    SDL_PushEvent(&e);
}

void hostWindowHook(HWND, HostWindowRequest request) {
    if (frontend.window == nullptr) return;
    switch (request) {
    case HostWindowRequest::Show:
        SDL_ShowWindow(frontend.window);
        // Showing alone does not bring back a minimized window.
        SDL_RestoreWindow(frontend.window);
        break;
    case HostWindowRequest::Minimize:
        SDL_MinimizeWindow(frontend.window);
        break;
    case HostWindowRequest::Hide:
        SDL_HideWindow(frontend.window);
        break;
    case HostWindowRequest::Raise:
        SDL_RaiseWindow(frontend.window);
        break;
    }
}

// The contact chooser, modal: the list drawn over the screen as it was, answering a tap on a
// row (where the finger went down and came up), the arrow keys and Enter, the wheel, or a
// cancel (the Cancel row, Escape, F4, closing the window).
int chooseContactInWindow(const std::vector<std::u16string>& names) {
    if (frontend.window == nullptr || frontend.renderer == nullptr) return -1;
    presentPanel(); // the texture now has the panel's shown size
    std::vector<uint8_t> panel;
    int width = 0, height = 0;
    // The list is drawn into a copy of the panel and uploaded to the existing texture, so both
    // must have the same size.
    if (!readDisplayRgb(holdOrientation(), panel, width, height) || frontend.texture == nullptr ||
        width != frontend.shownWidth || height != frontend.shownHeight)
        return -1;
    ContactListView view;
    layoutContactList(view, width, height, static_cast<int>(names.size()));
    std::vector<uint8_t> picture;
    int choice = contactListNothing;
    int pressed = contactListNothing;
    bool redraw = true;
    auto at = [&](int windowX, int windowY) {
        return contactListHit(view, windowX / frontend.zoom, windowY / frontend.zoom);
    };
    while (choice == contactListNothing) {
        if (redraw) {
            // Starts from the untouched screen each time; otherwise the list would be drawn over
            // its own earlier state.
            picture = panel;
            if (!drawContactList(view, names, picture)) return -1;
            SDL_UpdateTexture(frontend.texture, nullptr, picture.data(), width * 3);
            SDL_RenderClear(frontend.renderer);
            SDL_RenderCopy(frontend.renderer, frontend.texture, nullptr, nullptr);
            SDL_RenderPresent(frontend.renderer);
            redraw = false;
        }
        SDL_Event e;
        // This loop takes events directly from SDL and does not go through handleEvent, so taps
        // and keys meant for the list do not reach the program.
        if (!SDL_WaitEventTimeout(&e, 250)) continue;
        switch (e.type) {
        case SDL_QUIT:
            choice = contactListCancel;
            // Cancels the chooser and also passes the close request on, which the program finds in
            // its queue afterwards.
            post(WM_CLOSE, 0, 0);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) pressed = at(e.button.x, e.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            // Sliding to another row before letting go chooses nothing.
            if (e.button.button == SDL_BUTTON_LEFT && pressed != contactListNothing &&
                at(e.button.x, e.button.y) == pressed)
                choice = pressed;
            pressed = contactListNothing;
            break;
        case SDL_MOUSEWHEEL:
            scrollContactList(view,
                              e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y);
            redraw = true;
            break;
        case SDL_KEYDOWN:
            switch (e.key.keysym.sym) {
            case SDLK_UP:
                moveContactListMark(view, -1);
                break;
            case SDLK_DOWN:
                moveContactListMark(view, 1);
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                // If this gives contactListNothing, the chooser stays open.
                choice = markedContactChoice(view);
                break;
            case SDLK_ESCAPE:
            case SDLK_F4:
                choice = contactListCancel;
                break;
            default:
                break;
            }
            redraw = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) redraw = true;
            break;
        default:
            break;
        }
    }
    presentPanel(); // the screen as the program left it, until it draws again
    // A row's index is returned as it is; a negative choice becomes -1.
    return choice >= 0 ? choice : -1;
}

} // namespace

// Fills error only on failure, and each failure undoes the steps before it. The hooks go in last,
// when the window and renderer they use exist.
bool startSdlFrontend(int zoom, HWND (*target)(), std::string* error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error =
            std::string("no display for the window (") + SDL_GetError() + "); run with --headless";
        return false;
    }
    // With no display SDL falls back to drawing into memory; that counts as no display unless
    // it was asked for by name (SDL_VIDEODRIVER), as a test of this front end does.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && asked == nullptr &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        *error = "no display for the window; run with --headless";
        SDL_Quit();
        return false;
    }
    frontend.zoom = zoom;
    frontend.target = target;
    int width = displayScreenWidth(), height = displayScreenHeight();
    // A quarter turn either way shows the panel on its side: 240 by 320 opens as 320 by 240.
    if (holdOrientation() == 1 || holdOrientation() == 4) std::swap(width, height);
    frontend.window = SDL_CreateWindow("ZAZ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       width * zoom, height * zoom, SDL_WINDOW_SHOWN);
    if (frontend.window == nullptr) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    frontend.renderer = SDL_CreateRenderer(frontend.window, -1, 0);
    if (frontend.renderer == nullptr) {
        *error = std::string("cannot draw into the window: ") + SDL_GetError();
        SDL_DestroyWindow(frontend.window);
        frontend.window = nullptr;
        SDL_Quit();
        return false;
    }
    // Must be known before wakeHook can be called, since it sends this event type.
    frontend.wakeEvent = SDL_RegisterEvents(1);
    setIdleHook(idleHook);
    setWakeHook(wakeHook);
    setSleepHook(sleepHook);
    setHostWindowHook(hostWindowHook);
    setContactChooserHook(chooseContactInWindow);
    // Also sets the shown size, without which systemPoint would turn each position into 0.
    presentPanel();
    return true;
}

// Removes the hooks first, so that none is called on a destroyed window, then destroys the
// texture, renderer and window in the reverse order of their creation.
void stopSdlFrontend() {
    setIdleHook(nullptr);
    setWakeHook(nullptr);
    setSleepHook(nullptr);
    setHostWindowHook(nullptr);
    setContactChooserHook(nullptr);
    if (frontend.texture != nullptr) SDL_DestroyTexture(frontend.texture);
    if (frontend.renderer != nullptr) SDL_DestroyRenderer(frontend.renderer);
    if (frontend.window != nullptr) SDL_DestroyWindow(frontend.window);
    // Clears the old pointers and the target, so a later start begins afresh.
    frontend = Frontend{};
    SDL_Quit();
}
