// The installed program: where the program folder and the skin come from, what
// `cmake --install` puts into a prefix, and a run of the installed zaz that keeps everything
// it writes in the user's own folders while the prefix stays as installed.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "actions/shot_pixels.h"
#include "config/language.h"
#include "platform/device_fs.h"
#include "scenario.h"
#include "test_device.h"

namespace {

// Keeps the shell from splitting or expanding the path. The path itself must not contain a single
// quote.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// Creates missing parents and accepts a folder that already exists. A failed ASSERT leaves this
// helper but not the calling test.
void makeFolder(const std::string& path) {
    ASSERT_EQ(runCommand("mkdir -p " + quoted(path)), 0) << path;
}

// Every file under a folder with its size, modification time and mode, one a line.
std::string snapshot(const std::string& folder) {
    // Folders are listed too, so a file added or removed also shows in its folder's modification
    // time. Sorting is needed because find gives no fixed order, and two snapshots are compared as
    // plain text.
    std::string listing;
    runCommand("cd " + quoted(folder) + " && find . -printf '%p %s %T@ %m\\n' | sort", &listing);
    return listing;
}

// The ASCII characters of a UTF-16 LE file.
std::string asciiOfUtf16(const std::string& bytes) {
    std::string text;
    // Steps through two-byte units and keeps those whose high byte is zero. The byte-order mark FF
    // FE drops out this way, and an odd last byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i + 1] == 0 && bytes[i] != 0) text += bytes[i];
    return text;
}

} // namespace

TEST(InstallLayout, ProgramFolderAndSkinFollowTheLayout) {
    TestDevice device;
    const std::string base = device.base();
    // A build tree (gfx beside the program), an installed program (bin/ beside share/zaz/gfx)
    // and a program alone in its folder.
    makeFolder(base + "/build/gfx");
    makeFolder(base + "/prefix/bin");
    makeFolder(base + "/prefix/share/zaz/gfx");
    makeFolder(base + "/lonely");
    makeFolder(base + "/mine/gfx");
    makeFolder(base + "/bare");
    const std::string data = base + "/data";
    const std::string perUser = data + "/zaz/program";
    const std::string installedSkin = base + "/prefix/share/zaz/gfx";
    // An empty programDir means the user named no folder. An empty skin means no separate skin
    // folder applies: either the program folder has a gfx of its own, or none was found. In the
    // last case the build's gfx isn't used, because the named folder replaces the build folder.
    struct Case {
        const char* what;
        std::string programDir, exeDir;
        std::string program, skin;
        bool perUser;
    } cases[] = {
        {"build tree", "", base + "/build", base + "/build", "", false},
        {"installed", "", base + "/prefix/bin", perUser, installedSkin, true},
        {"installed, a folder of the user's own without gfx", base + "/bare", base + "/prefix/bin",
         base + "/bare", installedSkin, false},
        {"installed, a folder with its own gfx", base + "/mine", base + "/prefix/bin",
         base + "/mine", "", false},
        {"a program without any skin", "", base + "/lonely", perUser, "", true},
        {"a build tree given another folder", base + "/bare", base + "/build", base + "/bare", "",
         false},
    };
    for (const Case& c : cases) {
        ProgramFolders folders = chooseProgramFolders(c.programDir, c.exeDir, data);
        EXPECT_EQ(folders.program, c.program) << c.what;
        EXPECT_EQ(folders.skin, c.skin) << c.what;
        EXPECT_EQ(folders.perUser, c.perUser) << c.what;
    }
    // The user's own gfx in the per-user folder wins over the installed one.
    makeFolder(perUser + "/gfx");
    // The same call as the "installed" case, now with an empty skin. It has to come after the
    // loop, since the new gfx folder would change what that case expects.
    ProgramFolders reskinned = chooseProgramFolders("", base + "/prefix/bin", data);
    EXPECT_EQ(reskinned.program, perUser);
    EXPECT_EQ(reskinned.skin, "");
}

TEST(InstallLayout, SampleTranslationHoldsEveryKeyInEnglish) {
    const std::string bytes =
        readHostFile(std::string(ZAZ_SOURCE_DIR) + "/assets/lang/lang.ini.sample");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "UTF-16 LE with its byte-order mark";
    // Only the first 1024 bytes are read: every key has to lie within them.
    EXPECT_LE(bytes.size(), 1024u);
    std::u16string text;
    // Puts each character together low byte first, so 73 00 becomes 's'. The byte-order mark stays
    // in the text as its first character.
    for (size_t i = 0; i + 1 < bytes.size() && i < 1024; i += 2)
        text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                      static_cast<uint8_t>(bytes[i + 1]) << 8);
    // The equals sign is part of each key and tells s_ZaveWallpaper= apart from
    // s_ZaveWallpaperFolder=.
    const struct {
        const char16_t* key;
        const char16_t* english;
    } keys[] = {
        {u"s_OK=", u"OK"},
        {u"s_NoService=", u"No Service"},
        {u"s_FlightMode=", u"Flight Mode"},
        {u"s_ZaveWallpaperFolder=", u"Set as Zave Wallpaper Folder"},
        {u"s_Portrait=", u"Portrait"},
        {u"s_Landscape=", u"Landscape"},
        {u"s_ZaveWallpaper=", u"Set as Zave Wallpaper"},
        {u"s_Cancel=", u"Cancel"},
        {u"s_Quit=", u"Quit"},
        {u"s_AssignContact=", u"Assign to Contact"},
        {u"s_TodayWallpaper=", u"Set as Today Wallpaper"},
        {u"s_NoPicture=", u"no picture here."},
        {u"s_Delete=", u"Delete"},
        {u"s_Send=", u"Send..."},
        {u"s_SortByTime=", u"Sort by Time"},
        {u"s_SortByName=", u"Sort by Name"},
        {u"s_Refresh=", u"Refresh"},
    };
    for (const auto& k : keys) {
        char16_t value[langTextRoom];
        // The fallback differs from every expected text, so a key absent from the sample fails the
        // test instead of passing on its English default. The length is given in bytes, two for
        // each character.
        lookupLangText(text.c_str(), k.key, value, u"(missing)",
                       static_cast<uint32_t>(text.size() * 2), langTextRoom);
        EXPECT_EQ(std::u16string(value), std::u16string(k.english))
            << std::string(k.key, k.key + std::char_traits<char16_t>::length(k.key));
    }
}

TEST(InstalledProgram, RunsPerUserFromAReadOnlyPrefix) {
    TestDevice device;
    const std::string base = device.base();
    const std::string prefix = base + "/prefix";
    std::string output;
    ASSERT_EQ(
        runCommand("cmake --install " + quoted(ZAZ_BINARY_DIR) + " --prefix " + quoted(prefix),
                   &output),
        0)
        << output;

    for (const char* file :
         {"bin/zaz", "bin/zaz-reg", "bin/zave", "bin/zaz-samples", "share/zaz/gfx/stbutton.png",
          "share/zaz/gfx/sttopbar.png", "share/zaz/gfx/stbg.png", "share/zaz/gfx/subbutton.png",
          "share/zaz/gfx/stbuttonL.png", "share/zaz/gfx/system.png", "share/zaz/gfx/null.png",
          "share/zaz/lang.ini.sample", "share/zaz/lang/de/lang.ini",
          "share/applications/zaz.desktop", "share/icons/hicolor/scalable/apps/zaz.svg",
          "share/man/man1/zaz.1", "share/doc/zaz/user-guide.md"}) {
        struct stat st;
        EXPECT_EQ(stat((prefix + "/" + file).c_str(), &st), 0) << file;
    }
    // With write permission gone, an ordinary user's attempt to write into the prefix fails. The
    // snapshot has to follow the chmod, because the mode is part of each of its lines.
    ASSERT_EQ(runCommand("chmod -R a-w " + quoted(prefix)), 0);
    const std::string installed = snapshot(prefix);

    // The user's side: a home with the sample gallery as its pictures, nothing else.
    const std::string home = base + "/home", data = base + "/data", work = base + "/work";
    // The work folder must exist before the first command, as each one starts with a cd into it.
    // The data and config folders are left for the programs to create.
    makeFolder(work);
    makeFolder(home);
    // The variables are set for the one command that follows, which keeps the tester's real home
    // out of it. The cd makes relative names such as look.txt and look.json land in the work
    // folder.
    const std::string env = "cd " + quoted(work) + " && HOME=" + quoted(home) +
                            " XDG_DATA_HOME=" + quoted(data) +
                            " XDG_CONFIG_HOME=" + quoted(base + "/config") + " ";
    ASSERT_EQ(
        runCommand(env + quoted(prefix + "/bin/zaz-samples") + " " + quoted(home + "/Pictures")),
        0);
    const std::string zaz = env + quoted(prefix + "/bin/zaz");
    // The same per-user folder that the layout test expects for an installed program when no
    // folder is named.
    const std::string program = data + "/zaz/program";

    ASSERT_EQ(runCommand(zaz + " --mounts", &output), 0) << output;
    // The device path is padded to a fixed column, so the run of spaces is part of the match.
    EXPECT_NE(output.find("\\Program Files\\ZAZ\\gfx       " + prefix + "/share/zaz/gfx"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("\\Program Files\\ZAZ           " + program), std::string::npos)
        << output;
    EXPECT_NE(output.find("\\                            " + data + "/zaz/device"),
              std::string::npos)
        << output;

    // The script is used for three runs, and each overwrites look.json and look.png. The state and
    // the pixels of one run are therefore read into variables before the next one starts.
    writeHostFile(work + "/look.txt", "wait 1500\nidle\nstate look.json\nshot look.png\nquit\n");
    ASSERT_EQ(runCommand(zaz + " --headless --script look.txt", &output), 0) << output;
    const std::string state = readHostFile(work + "/look.json");
    // The width comes from the skin's images: the run without a skin further down reports 0.
    EXPECT_EQ(jsonValue(state, "buttonWidth"), "70") << "the installed skin is loaded";
    EXPECT_EQ(jsonValue(state, "menuEntryWidth"), "220");
    EXPECT_EQ(jsonValue(state, "pictureCount"), "2") << state;
    // The log is UTF-16, so it is reduced to plain characters before it is searched. It lies in
    // the per-user folder, not beside the installed program.
    const std::string log = asciiOfUtf16(readHostFile(program + "/zaz.log"));
    EXPECT_NE(log.find(" zaz v0.40"), std::string::npos) << log;
    EXPECT_NE(log.find("quit"), std::string::npos) << log;
    struct stat st;
    EXPECT_EQ(stat((data + "/zaz/device/registry.db").c_str(), &st), 0);
    ShotPixels skinned;
    ASSERT_TRUE(readShot(work + "/look.png", skinned));

    // The user's lang.ini in the per-user folder is read: the Quit button says Beenden.
    ASSERT_EQ(runCommand("cp " + quoted(prefix + "/share/zaz/lang/de/lang.ini") + " " +
                         quoted(program + "/lang.ini")),
              0);
    ASSERT_EQ(runCommand(zaz + " --headless --script look.txt", &output), 0) << output;
    ShotPixels german;
    ASSERT_TRUE(readShot(work + "/look.png", german));
    // barTop comes from the first run's state. Comparing from there down leaves out the rest of
    // the screen, so the difference has to be in the button bar.
    const int barTop = std::stoi(jsonValue(state, "barTop"));
    EXPECT_FALSE(sameRect(skinned, german, 0, barTop, skinned.width, skinned.height))
        << "the translated button bar differs";

    // A program folder with an empty gfx of its own shows no skin: the frames differ.
    makeFolder(base + "/bare/gfx");
    // The named folder has a gfx folder, so the installed skin isn't used in its place even though
    // that gfx is empty.
    ASSERT_EQ(runCommand(zaz + " --program-dir " + quoted(base + "/bare") +
                             " --headless --script look.txt",
                         &output),
              0)
        << output;
    EXPECT_EQ(jsonValue(readHostFile(work + "/look.json"), "buttonWidth"), "0");
    ShotPixels bare;
    ASSERT_TRUE(readShot(work + "/look.png", bare));
    EXPECT_FALSE(sameRect(skinned, bare, 0, 0, skinned.width, skinned.height));

    // Taken after the sample tool and all runs of zaz, so it covers everything they did. It also
    // catches changes where permissions don't hold a user back, as with root.
    EXPECT_EQ(snapshot(prefix), installed) << "nothing in the prefix changed";
}
