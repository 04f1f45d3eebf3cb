// "Assign to Contact" as a user does it: the picture menu's fifth entry, the contact chosen in
// the chooser (answered by the script), the crop stored as the contact's picture in its card.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "../actions/shot_pixels.h"
#include "../screens/test_pictures.h"
#include "scenario.h"

namespace {

// The tap at 30, 80 falls in the middle of the first grid cell, so each test's picture has to be
// the first in the folder.
const char* openFirst = "wait 300\nidle\ntap 30 80 60\nwait 300\n";
// Two taps: the one on the picture brings the bars back, and the one at y 292 then hits the menu
// button on the bar.
const char* openMenu = "tap 120 150 150\nwait 300\ntap 120 292 60\nwait 500\n";
const char* assignToContact = "tap 120 259 60\nwait 500\n"; // the menu's fifth entry

// The CRLF line ends and the folded NOTE, whose second line starts with a space, are there to show
// that rewriting the card keeps such details byte for byte.
const std::string annaCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nN:Berg;Anna;;;\r\n"
                             "TEL;TYPE=CELL:+46 70 123 45 67\r\nNOTE:Met at the\r\n  fair\r\n"
                             "END:VCARD\r\n";
// A second card with plain LF ends and another version. It is never chosen and must come out
// unchanged.
const std::string boCard = "BEGIN:VCARD\nVERSION:4.0\nFN:Bo\nEND:VCARD\n";

std::string contactsFolder(Scenario& s) {
    return s.device().root() + "/My Documents/Contacts";
}

// Has to run before the scenario's script. An ASSERT here leaves just this helper, and the calling
// test goes on with the failure recorded.
void turnDebugOn(Scenario& scenario) {
    ASSERT_EQ(
        runCommand(scenario.tool("zaz-reg") + " set 'HKCU\\Software\\Dizez\\ZAZ' DebugOn dword1 1"),
        0);
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The card as another vCard reader sees it: its name, the picture's TYPE, and the picture's
// bytes written to photoPath.
std::string readWithVobject(const std::string& card, const std::string& photoPath) {
    // The script is written beside the card, as anna.vcf.py for anna.vcf, so this is called after
    // the run has ended.
    const std::string script = card + ".py";
    // Opening with newline='' stops Python from turning CRLF into LF before the parser sees the
    // card. The photo value comes back already decoded from base64, which is why it is written as
    // bytes.
    writeHostFile(script, "import sys, vobject\n"
                          "c = vobject.readOne(open(sys.argv[1], newline='').read())\n"
                          "p = c.photo\n"
                          "open(sys.argv[2], 'wb').write(p.value)\n"
                          "print(c.fn.value, p.params.get('TYPE'), p.params.get('ENCODING'))\n");
    std::string out;
    if (runCommand("/usr/bin/python3 '" + script + "' '" + card + "' '" + photoPath + "' 2>&1",
                   &out) != 0)
        return "(failed) " + out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The width and height in a JPEG's frame header; false for anything else.
bool jpegSize(const std::string& b, int& width, int& height) {
    // Walks the segments after the two-byte start marker until it meets a frame header. The casts
    // to uint8_t matter where char is signed: a byte such as 0xB4 would otherwise turn negative
    // and spoil both comparisons and shifts.
    if (b.size() < 4 || static_cast<uint8_t>(b[0]) != 0xFF || static_cast<uint8_t>(b[1]) != 0xD8)
        return false;
    size_t at = 2;
    // The furthest byte read in one round is at + 8, so this bound keeps a cut-off file from being
    // read past its end.
    while (at + 9 < b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xFF) return false;
        const uint8_t marker = static_cast<uint8_t>(b[at + 1]);
        const size_t length =
            static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
        // Markers C0 to CF are frame headers except C4, C8 and CC, which have other uses and carry
        // no picture size.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // After marker, length and one precision byte comes the height, then the width, each
            // with the high byte first: 00 B4 is 180 and 00 F0 is 240.
            height = static_cast<uint8_t>(b[at + 5]) << 8 | static_cast<uint8_t>(b[at + 6]);
            width = static_cast<uint8_t>(b[at + 7]) << 8 | static_cast<uint8_t>(b[at + 8]);
            return true;
        }
        // The length counts its own two bytes but not the marker's two. A segment with length 16
        // moves at by 18.
        at += 2 + length;
    }
    return false;
}

// Every line of before except those of its PHOTO, in order, is in after.
std::string withoutPhotoLines(const std::string& text) {
    // Returns the text without its PHOTO property and with the other lines' endings untouched, so
    // the result can be compared directly with the card as it was before.
    std::string out;
    bool inPhoto = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        // A line that starts with a space or tab continues the one before and keeps its state.
        // Folded picture data is thus dropped along with PHOTO, while the folded NOTE stays.
        if (line[0] != ' ' && line[0] != '\t') inPhoto = line.rfind("PHOTO", 0) == 0;
        if (!inPhoto) out += line;
        at = end;
    }
    return out;
}

} // namespace

// Without zoom the crop is the 640 x 480 picture fitted to 240 x 180; zoomed in, it is the whole
// 240 x 320 screen.
TEST(ContactScenario, ChosenContactGetsAJpegOfTheCropInItsCard) {
    struct Case {
        const char* name;
        std::string steps; // after opening the picture
        int width, height; // of the crop
    } cases[] = {
        {"plain viewer", "", 240, 180},
        {"zoomed",
         "key UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey UP\n"
         "key UP\nkey UP\nkey UP\nwait 300\n",
         240, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        writeSolidBmp(scenario.device().pictures() + "/a.bmp", 640, 480, 0x336699);
        writeHostFile(contactsFolder(scenario) + "/anna.vcf", annaCard);
        writeHostFile(contactsFolder(scenario) + "/bo.vcf", boCard);
        // The chooser's answer is given before the tap that opens it, so that it is ready when the
        // chooser asks. The underscore stands for the space in the name.
        ScenarioRun run = scenario.run(std::string(openFirst) + c.steps + openMenu +
                                       "choose Anna_Berg\n" + assignToContact + "state s.json\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string card = contactsFolder(scenario) + "/anna.vcf";
        const std::string text = readHostFile(card);
        EXPECT_EQ(withoutPhotoLines(text), annaCard) << "the other lines stay as they were";
        // A JPEG starts with the bytes FF D8 FF, which are /9j/ in base64. The leading line break
        // shows that PHOTO begins a line of its own and follows a CRLF.
        EXPECT_NE(text.find("\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/"), std::string::npos) << text;
        const std::string photo = scenario.device().base() + "/photo.jpg";
        EXPECT_EQ(readWithVobject(card, photo), "Anna Berg ['JPEG'] ['b']");
        int width = 0, height = 0;
        ASSERT_TRUE(jpegSize(readHostFile(photo), width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(readHostFile(contactsFolder(scenario) + "/bo.vcf"), boCard);
        // Without debugging the export files are gone; the menu has closed.
        EXPECT_FALSE(exists(scenario.device().program() + "/zyvc.bmp"));
        EXPECT_FALSE(exists(scenario.device().program() + "/zyvc.jpg"));
        EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "menuOpen"), "0");
    }
}

TEST(ContactScenario, WithDebuggingTheExportFilesStay) {
    Scenario scenario;
    turnDebugOn(scenario);
    writeSolidBmp(scenario.device().pictures() + "/a.bmp", 640, 480, 0x336699);
    writeHostFile(contactsFolder(scenario) + "/anna.vcf", annaCard);
    ScenarioRun run =
        scenario.run(std::string(openFirst) + openMenu + "choose anna\n" + assignToContact);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ShotPixels bmp;
    ASSERT_TRUE(readBmp24(scenario.device().program() + "/zyvc.bmp", bmp));
    EXPECT_EQ(bmp.width, 240);
    EXPECT_EQ(bmp.height, 180);
    const std::string jpeg = readHostFile(scenario.device().program() + "/zyvc.jpg");
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    const std::string log = scenario.logMessages();
    // Zeros for zoom size and pan: the picture was assigned from the plain viewer.
    EXPECT_NE(log.find("a.bmp zw=0 zh=0 px=0 py=0"), std::string::npos) << log;
    EXPECT_NE(log.find("save contact pic as jpg"), std::string::npos) << log;
    // The card holds that JPEG.
    const std::string photo = scenario.device().base() + "/photo.jpg";
    // The returned text isn't needed here, just the picture bytes that the call writes to photo.
    readWithVobject(contactsFolder(scenario) + "/anna.vcf", photo);
    EXPECT_EQ(readHostFile(photo), jpeg);
}

TEST(ContactScenario, CancelledChooserGivesTheWindowBackAndWritesNothing) {
    struct Case {
        const char* name;
        const char* answer;
        const char* said; // in the run's output
    } cases[] = {
        {"cancel", "choose cancel\n", ""},
        {"no answer", "", ""},
        {"a name no contact has", "choose Nobody\n", "no contact named \"Nobody\"; cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        // Debugging keeps the export files, so their absence below shows that none were made. With
        // it off they would be gone after a successful assignment too.
        turnDebugOn(scenario);
        writeSolidBmp(scenario.device().pictures() + "/a.bmp", 640, 480, 0x336699);
        writeHostFile(contactsFolder(scenario) + "/anna.vcf", annaCard);
        ScenarioRun run = scenario.run(std::string(openFirst) + openMenu + c.answer +
                                       assignToContact + "state s.json\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // An empty said is found at position 0, so the first two cases pass this check with any
        // output.
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(readHostFile(contactsFolder(scenario) + "/anna.vcf"), annaCard);
        // Even with debugging on nothing was cropped or exported.
        EXPECT_FALSE(exists(scenario.device().program() + "/zyvc.bmp"));
        EXPECT_FALSE(exists(scenario.device().program() + "/zyvc.jpg"));
        const std::string log = scenario.logMessages();
        EXPECT_NE(log.find("WM_SETFOCUS 0"), std::string::npos) << log;
        // A successful assignment logs zw= with the zoom size, so its absence shows that the crop
        // was never reached.
        EXPECT_EQ(log.find("zw="), std::string::npos) << log;
        EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "uiState"), "2");
    }
}

TEST(ContactScenario, GifPictureShowsNoChooser) {
    struct Case {
        const char* file;
        bool chooser;
    } cases[] = {{"a.gif", false}, {"a.GIF", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Scenario scenario;
        // The rule looks at the name only; the content is a BMP.
        writeSolidBmp(scenario.device().pictures() + "/" + c.file, 640, 480, 0x336699);
        writeHostFile(contactsFolder(scenario) + "/anna.vcf", annaCard);
        // An answer no contact matches: the chooser, when it runs, says so.
        ScenarioRun run = scenario.run(std::string(openFirst) + openMenu + "choose Nobody\n" +
                                       assignToContact + "state s.json\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // Checked in both directions: the message must appear for a.GIF and must not for a.gif,
        // where the menu has four entries instead of five.
        EXPECT_EQ(run.output.find("no contact named") != std::string::npos, c.chooser)
            << run.output;
        EXPECT_EQ(jsonValue(scenario.readJson("s.json"), "menuEntryCount"), c.chooser ? "5" : "4");
        EXPECT_EQ(readHostFile(contactsFolder(scenario) + "/anna.vcf"), annaCard);
    }
}
