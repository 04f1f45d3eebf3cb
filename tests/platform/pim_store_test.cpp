// The contacts folder: which cards are contacts, their OIDs, and the atomic rewrite.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pim/contacts_store.h"
#include "platform/wide_string.h"
#include "test_device.h"

namespace {

// The lines passed in must bring their own CRLF, or END:VCARD would be joined to the last of them.
std::string card(const std::string& lines) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

std::string folderOf(const TestDevice& device) {
    return device.root() + "/My Documents/Contacts";
}

// Gives the names in the order of the directory, unsorted, and an empty list when the folder
// cannot be opened. The tests use it to see that no temporary file stays beside the card.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

TEST(PimStore, ReadableCardsAreContactsByNameWithOidsFromTheirFileNames) {
    TestDevice device;
    std::vector<ContactEntry> contacts;
    // A missing folder counts as an empty address book and not as a failure.
    ASSERT_TRUE(listContacts(contacts)); // no folder yet
    EXPECT_TRUE(contacts.empty());

    const std::string folder = folderOf(device);
    // The file names would sort as Bo, nameless, zed, and a plain comparison of characters would
    // put "Bo Berg" before "anna Zed". The expected order therefore needs sorting by display name
    // without regard to case.
    writeHostFile(folder + "/zed.vcf", card("FN:anna Zed\r\n"));
    // The extension matches in capitals too. N holds the family name first, so Berg;Bo reads as
    // "Bo Berg".
    writeHostFile(folder + "/Bo.VCF", card("N:Berg;Bo;;;\r\n"));
    // With neither FN nor N the contact takes its file's name without the extension.
    writeHostFile(folder + "/nameless.vcf", card("TEL:1\r\n"));
    writeHostFile(folder + "/broken.vcf", "BEGIN:VCARD\r\nFN:no end\r\n");
    writeHostFile(folder + "/notes.txt", card("FN:Not a card file\r\n"));
    // A folder with a card's name must not be listed.
    mkdir((folder + "/folder.vcf").c_str(), 0755);
    ASSERT_TRUE(listContacts(contacts));
    struct Expected {
        const char16_t* name;
        const char16_t* file;
    } expected[] = {
        {u"anna Zed", u"zed.vcf"}, {u"Bo Berg", u"Bo.VCF"}, {u"nameless", u"nameless.vcf"}};
    ASSERT_EQ(contacts.size(), std::size(expected));
    for (size_t i = 0; i < contacts.size(); ++i) {
        EXPECT_EQ(utf16ToUtf8(contacts[i].name), utf16ToUtf8(expected[i].name));
        EXPECT_EQ(utf16ToUtf8(contacts[i].fileName), utf16ToUtf8(expected[i].file));
        // Case does not change a name's number.
        EXPECT_EQ(contacts[i].oid, contactOidOfFileName(wideUpper(expected[i].file)));
        ContactEntry found;
        // The number must lead back to the same file, since callers keep nothing but the number.
        ASSERT_TRUE(findContact(contacts[i].oid, found));
        EXPECT_EQ(found.fileName, contacts[i].fileName);
    }
    ContactEntry none;
    // A number can be computed for any file name, but a card that does not parse is no contact and
    // is not found by it.
    EXPECT_FALSE(findContact(contactOidOfFileName(u"broken.vcf"), none));
}

TEST(PimStore, TheLaterOfTwoCollidingNamesTakesTheNextNumber) {
    TestDevice device;
    // Two names with one hash (found by search).
    ASSERT_EQ(contactOidOfFileName(u"apadbig.vcf"), contactOidOfFileName(u"jlupxyj.vcf"));
    const uint32_t oid = contactOidOfFileName(u"apadbig.vcf");
    // The file that gets oid + 1 is created first, so the order of creation does not decide the
    // numbers.
    writeHostFile(folderOf(device) + "/jlupxyj.vcf", card("FN:Second\r\n"));
    writeHostFile(folderOf(device) + "/apadbig.vcf", card("FN:First\r\n"));
    ContactEntry first, second;
    ASSERT_TRUE(findContact(oid, first));
    ASSERT_TRUE(findContact(oid + 1, second));
    EXPECT_EQ(utf16ToUtf8(first.name), "First");
    EXPECT_EQ(utf16ToUtf8(second.name), "Second");
}

TEST(PimStore, RewriteReplacesTheCardWholeAndKeepsItsMode) {
    TestDevice device;
    const std::string path = folderOf(device) + "/anna.vcf";
    writeHostFile(path, card("FN:Anna\r\n"));
    // Not the mode a new file usually gets, so a replacement that did not take over the old mode
    // would show.
    chmod(path.c_str(), 0640);
    VCard c;
    ASSERT_TRUE(readContactCard(u"anna.vcf", c));
    // The escape \xE0 ends at the j, which is no hex digit. Text starting with a to f would change
    // the byte.
    ASSERT_TRUE(setVCardPhoto(c, "\xFF\xD8\xFF\xE0jpeg"));
    ASSERT_TRUE(writeContactCard(u"anna.vcf", c));
    std::string text;
    ASSERT_TRUE(vcardText(c, text));
    EXPECT_EQ(readHostFile(path), text);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(folderOf(device)), std::vector<std::string>{"anna.vcf"});
    // A name that would leave the folder is refused.
    EXPECT_FALSE(writeContactCard(u"..\\anna.vcf", c));
    EXPECT_FALSE(readContactCard(u"sub/anna.vcf", c));
}

TEST(PimStore, FailedWriteKeepsTheOldCardAndLeavesNoTemporaryFile) {
    TestDevice device;
    const std::string path = folderOf(device) + "/anna.vcf";
    const std::string old = card("FN:Anna\r\nTEL:1\r\n");
    writeHostFile(path, old);
    VCard c;
    ASSERT_TRUE(readContactCard(u"anna.vcf", c));
    // 200003 bytes become 266672 base64 characters, about four times the 65536 bytes that the
    // child may write.
    ASSERT_TRUE(setVCardPhoto(c, "\xFF\xD8\xFF" + std::string(200000, 'j')));
    // In a process of its own whose files may not grow past 64 KB: the write runs out of room
    // part way, as on a full disk.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignored, the signal leaves a failing write behind. By default it would kill the child
        // before writeContactCard could clean up.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Status 0 means that the write failed, as wanted. _exit skips the destructors and exit
        // handlers that belong to the parent's copy of the test.
        _exit(writeContactCard(u"anna.vcf", c) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(readHostFile(path), old);
    EXPECT_EQ(filesIn(folderOf(device)), std::vector<std::string>{"anna.vcf"});
}

TEST(PimStore, HugeOrOddFilesAreNotRead) {
    TestDevice device;
    const std::string folder = folderOf(device);
    // The note alone is as long as the largest card, so the lines around it push the file over the
    // limit.
    writeHostFile(folder + "/big.vcf", card("NOTE:" + std::string(maxVCardBytes, 'n') + "\r\n"));
    mkdir((folder + "/dir.vcf").c_str(), 0755);
    // None together with a false result means that the file was not read at all, so the parser had
    // nothing to report.
    struct Case {
        const char16_t* file;
        VCardError error;
    } cases[] = {{u"big.vcf", VCardError::TooLarge},
                 {u"dir.vcf", VCardError::None}, // not a plain file
                 {u"missing.vcf", VCardError::None}};
    for (const Case& k : cases) {
        SCOPED_TRACE(utf16ToUtf8(k.file));
        VCard c;
        // Starts from a value that no case expects, so the call must set it even when it never
        // reaches the parser.
        VCardError error = VCardError::OutOfMemory;
        EXPECT_FALSE(readContactCard(k.file, c, &error));
        EXPECT_EQ(static_cast<int>(error), static_cast<int>(k.error));
    }
}
