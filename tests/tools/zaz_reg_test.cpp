// zaz-reg run as a person runs it: the built program, its output and its exit code.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;

// What one run left behind. code stays -1 when the program could not be started or was ended by a
// signal, so it matches no exit code the tests expect.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Reads the whole file unchanged; a file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ZazRegTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the Xs, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zaz-reg-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Only named here, not created: the first zaz-reg run that gets it as --root has to make
        // it.
        root_ = dir_ + "/device";
    }
    void TearDown() override {
        // A test that stops at an ASSERT may leave the database open in this process, so it is
        // closed before its folder is removed.
        closeRegistryDatabase();
        fs::remove_all(dir_);
    }

    // Runs zaz-reg with the arguments; home, when given, stands in for the user's home.
    Outcome run(std::vector<std::string> args, const std::string& home = "") {
        Outcome result;
        std::string outPath = dir_ + "/out", errPath = dir_ + "/err";
        // fork and execv instead of a shell, so that backslashes, empty strings and UTF-8 bytes
        // reach the program exactly as the test wrote them.
        pid_t pid = fork();
        if (pid == 0) {
            // Each run uses the same two files; O_TRUNC drops the output of the run before.
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // 120 here and 121 after a failed execv are codes no test expects. _exit leaves
            // without running the test program's exit handlers or flushing its copied buffers.
            if (out < 0 || err < 0) _exit(120);
            dup2(out, 1);
            dup2(err, 2);
            if (!home.empty()) {
                // XDG_DATA_HOME would take precedence over the folder below HOME, so it is removed
                // from the child's environment.
                setenv("HOME", home.c_str(), 1);
                unsetenv("XDG_DATA_HOME");
            }
            std::string program = ZAZ_BINARY_DIR "/zaz-reg";
            // The pointers refer to the strings' own storage, so program and args must outlive
            // argv; execv needs the null at the end.
            std::vector<char*> argv = {program.data()};
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(121);
        }
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.code = WEXITSTATUS(status);
        result.out = slurp(outPath);
        result.err = slurp(errPath);
        return result;
    }

    // The same with --root of this test's device.
    Outcome reg(std::vector<std::string> args) {
        // The option goes in front of the command: {"list", key} becomes --root ROOT list KEY.
        args.insert(args.begin(), {"--root", root_});
        return run(args);
    }

    std::string dir_;
    std::string root_;
};

// Goes back and forth between the tool and the registry functions on one database: the tool sets
// values, this process reads them and adds one, then the tool lists and deletes.
TEST_F(ZazRegTest, SetGetListDelete) {
    const std::string key = "HKCU\\Software\\Dizez\\ZAZ";
    struct Set {
        const char* value;
        const char* type;
        const char* data;
        const char* printed;
    };
    // printed differs from data where the tool normalises: 0x10 comes back as 16. 4294967295 is
    // the largest 32-bit value. The text is split before its last "e" because a \x escape takes in
    // every hex digit that follows.
    const Set sets[] = {
        {"DebugOn", "dword1", "1", "1"},
        {"MaxZoomLevel", "dword", "0x10", "16"},
        {"LastFolder", "sz",
         "\\My Documents\\Gr\xc3\xbc\xc3\x9f"
         "e",
         "\\My Documents\\Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"Blob", "binary", "00ff10", "00ff10"},
        {"Big", "dword", "4294967295", "4294967295"},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.value);
        Outcome set = reg({"set", key, s.value, s.type, s.data});
        EXPECT_EQ(set.code, 0) << set.err;
        EXPECT_EQ(set.err, "");
        // The key is written differently from the one in set, with the long hive name, lower case
        // and forward slashes, and must still lead to the same value.
        Outcome get = reg({"get", "hkey_current_user/software/dizez/zaz", s.value});
        EXPECT_EQ(get.code, 0) << get.err;
        EXPECT_EQ(get.out, std::string(s.printed) + "\n");
    }
    // Empty text is valid sz data, and setting it creates the subkey that the listing below shows
    // first.
    ASSERT_EQ(reg({"set", key + "\\Sub", "x", "sz", ""}).code, 0);

    // The program sees exactly what was set: a one-byte REG_DWORD, text with its terminator.
    ASSERT_TRUE(openRegistryDatabase(root_ + "/registry.db"));
    HKEY hkey = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Dizez\\ZAZ", 0, 0, &hkey),
              ERROR_SUCCESS);
    BYTE byte = 0;
    // size is the room offered, one byte, so the query succeeds only if the value was stored as a
    // single byte.
    DWORD type = 0, size = 1;
    EXPECT_EQ(RegQueryValueExW(hkey, u"DebugOn", nullptr, &type, &byte, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(byte, 1);
    // With no data buffer, the query reports only the type and the size needed.
    size = 0;
    EXPECT_EQ(RegQueryValueExW(hkey, u"LastFolder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // sizeof counts the literal's terminator: 19 characters and one terminator at two bytes each
    // make 40.
    EXPECT_EQ(size, sizeof(u"\\My Documents\\Gr\u00fc\u00dfe"));
    // What the program writes, zaz-reg reads.
    BYTE angle = 4;
    ASSERT_EQ(RegSetValueExW(hkey, u"LastAngle", 0, REG_DWORD, &angle, 1), ERROR_SUCCESS);
    RegCloseKey(hkey);
    // Closed again before the tool opens the same file in its own process.
    closeRegistryDatabase();

    Outcome list = reg({"list", key});
    EXPECT_EQ(list.code, 0) << list.err;
    // Subkeys come first with a trailing backslash, then the values in the order they were set, as
    // tab-separated name, type and data. A REG_DWORD of one byte is marked as such.
    EXPECT_EQ(list.out, "Sub\\\n"
                        "DebugOn\tREG_DWORD (1 byte)\t1\n"
                        "MaxZoomLevel\tREG_DWORD\t16\n"
                        "LastFolder\tREG_SZ\t\\My Documents\\Gr\xc3\xbc\xc3\x9f"
                        "e\n"
                        "Blob\tREG_BINARY\t00ff10\n"
                        "Big\tREG_DWORD\t4294967295\n"
                        "LastAngle\tREG_DWORD (1 byte)\t4\n");

    // Deleting ignores the case of the name too: "debugon" removes DebugOn, as the failed get that
    // follows shows.
    EXPECT_EQ(reg({"delete", key, "debugon"}).code, 0);
    Outcome gone = reg({"get", key, "DebugOn"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_EQ(gone.out, "");
    EXPECT_NE(gone.err.find("DebugOn"), std::string::npos);
    EXPECT_EQ(reg({"delete", key, "DebugOn"}).code, 1);

    // Deleting a key takes its subkeys along. Listing the lost key gives 2, whereas a missing
    // value in an existing key gave 1.
    EXPECT_EQ(reg({"delete", "HKCU\\Software\\Dizez"}).code, 0);
    EXPECT_EQ(reg({"list", key}).code, 2);
    EXPECT_EQ(reg({"list", "HKCU\\Software"}).out, "");
}

TEST_F(ZazRegTest, BadArgumentsExitWithTwo) {
    // One value that must survive the refused commands; it is read back at the end.
    ASSERT_EQ(reg({"set", "HKLM\\System\\State", "Present", "dword", "1"}).code, 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // The number cases lie one past their limits: 4294967296 is 2^32 and 256 is one more than a
    // byte holds. "abc" has half a byte left over.
    const std::vector<Case> cases = {
        {"no command", {}},
        {"unknown command", {"frob", "HKCU\\x"}},
        {"list without key", {"list"}},
        {"get without value", {"get", "HKCU\\x"}},
        {"set without data", {"set", "HKCU\\x", "v", "sz"}},
        {"too many", {"delete", "HKCU\\x", "v", "w"}},
        {"unknown hive", {"get", "HKXX\\x", "v"}},
        {"no hive", {"list", "Software\\Dizez"}},
        {"unknown type", {"set", "HKCU\\x", "v", "qword", "1"}},
        {"dword too big", {"set", "HKCU\\x", "v", "dword", "4294967296"}},
        {"dword negative", {"set", "HKCU\\x", "v", "dword", "-1"}},
        {"dword not a number", {"set", "HKCU\\x", "v", "dword", "12a"}},
        {"dword empty", {"set", "HKCU\\x", "v", "dword", ""}},
        {"dword1 too big", {"set", "HKCU\\x", "v", "dword1", "256"}},
        {"odd hex", {"set", "HKCU\\x", "v", "binary", "abc"}},
        {"not hex", {"set", "HKCU\\x", "v", "binary", "zz"}},
        {"hex with prefix", {"set", "HKCU\\x", "v", "binary", "0x12"}},
        {"missing key on get", {"get", "HKCU\\Nobody", "v"}},
        {"missing key on list", {"list", "HKLM\\Nobody"}},
        {"missing key on delete", {"delete", "HKCU\\Nobody"}},
        {"a hive", {"delete", "HKLM"}},
        {"over-long key name", {"list", "HKCU\\" + std::string(300, 'k')}},
        {"unknown option", {"--frob", "list", "HKCU"}},
        {"root without folder", {"--root"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // reg puts --root ROOT before each case, so {"--root"} runs as --root ROOT --root, and the
        // second one lacks its folder.
        Outcome r = reg(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // Exactly one line break means one line of error text, with no usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // None of them changed anything.
    EXPECT_EQ(reg({"list", "HKCU"}).out, "");
    EXPECT_EQ(reg({"list", "HKLM\\System\\State"}).out, "Present\tREG_DWORD\t1\n");
}

TEST_F(ZazRegTest, RootAndHelp) {
    // --root makes its folder; without it, the default device of the user is used.
    Outcome nested = run({"--root=" + dir_ + "/a/b", "set", "HKCU\\K", "v", "dword1", "7"});
    EXPECT_EQ(nested.code, 0) << nested.err;
    EXPECT_TRUE(fs::exists(dir_ + "/a/b/registry.db"));

    // No --root here: dir_ takes the place of the home folder, and the same home finds the value
    // again in the next run.
    Outcome home = run({"set", "HKCU\\K", "v", "sz", "home"}, dir_);
    EXPECT_EQ(home.code, 0) << home.err;
    EXPECT_TRUE(fs::exists(dir_ + "/.local/share/zaz/device/registry.db"));
    EXPECT_EQ(run({"get", "HKCU\\K", "v"}, dir_).out, "home\n");

    // A root that cannot be made is a bad argument.
    std::ofstream(dir_ + "/file") << "x";
    // "file" is a regular file, so no folder can be created below it.
    EXPECT_EQ(run({"--root", dir_ + "/file/sub", "list", "HKCU"}).code, 2);

    Outcome help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
}

} // namespace
