// libFuzzer target: a contact card as the contacts folder would hold it, read with the vCard
// reader, its name and picture taken, a new picture written into it and the result read
// again. A card that reads must still read, with the new picture, after the write.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pim/vcard.h"

namespace {
const std::string newPicture =
    std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j') + "\xFF\xD9";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    VCard card;
    if (!parseVCard(text, card)) return 0;
    vcardDisplayName(card);
    std::string photo;
    vcardPhoto(card, &photo);
    std::string same;
    if (!vcardText(card, same) || same != text) __builtin_trap(); // read and written unchanged

    if (!setVCardPhoto(card, newPicture)) return 0;
    std::string written;
    if (!vcardText(card, written)) return 0;
    if (written.size() > maxVCardBytes || card.properties.size() > maxVCardProperties) return 0;
    VCard again;
    if (!parseVCard(written, again)) __builtin_trap();
    if (vcardPhoto(again, &photo) != VCardPhoto::Inline || photo != newPicture) __builtin_trap();
    if (vcardDisplayName(again) != vcardDisplayName(card)) __builtin_trap();
    return 0;
}
