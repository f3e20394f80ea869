// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Runs the built qbx tool on fresh documents and checks what it prints, what
// it leaves in the document and its exit codes. Every run gets a new session
// (no controlling terminal), so a password that is not in the environment
// cannot be typed and counts as cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Drives a built command-line tool as a child process and holds its exit codes, printed text and
// the bytes of its document against fixed expectations. The fixture gives each test a temporary
// folder with an empty document; Run starts the tool there with a filtered environment, waits for
// it and returns a Result. The runs of one test work on the same document, so each builds on what
// the earlier ones stored and their order matters. Refusals are proved by comparing the document's
// bytes before and after. Run also adds both output streams to seen_, which the password tests
// search at their end.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// What one run of the tool gave. The code stays at -1 when the tool could not be started, a value
// that no test expects, so such a run cannot pass for a success or for one of the tool's own
// failures.
struct Result {
    int code = -1;
    std::string out, err;
};

// Reads in binary, so packed content and NUL bytes survive unchanged. A file that cannot be opened
// gives an empty string, the same as an empty file; where existence itself matters, a test has to
// ask the file system.
std::string ReadAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream is closed when the function returns, so a tool run
// started next finds the bytes on disk.
void WriteAll(const fs::path &p, const std::string &bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Bytes that do not pack to nothing: a simple generator, so that zlib and the
// own method have to work.
std::string Noise(size_t n, unsigned seed) {
    // The result depends on n and seed alone, so a test can make the expected bytes anew instead
    // of keeping them. With seed 1 the first step gives 0x41C67EA6, and its bits from 16 up give
    // the first byte 0xC6; the second byte keeps four bits and is 0x0E.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo a power of two by definition, so the overflow here is
        // part of the generator. The same step on a signed type would be undefined.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bit 16 up. Every third byte keeps eight bits and the others four, which leaves a packer
        // something to gain but far from everything.
        s[i] = char((seed >> 16) & (i % 3 == 0 ? 0xff : 0x0f));
    }
    return s;
}

// Googletest makes a new fixture object for each test, so the folder, the document and the
// collected output never carry over from one test to another.
class QbxTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp wants a writable string that ends in six X and overwrites them with the name it
        // chose. That is why pattern is a local string and is read again afterwards as the path of
        // the new folder.
        std::string pattern = (fs::temp_directory_path() / "qbx-tool-test-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        dir_ = pattern;
        // The tool's temporary files get a folder of their own. The document, the local files and
        // the captured output lie beside it in dir_, so tmp_ being empty says something about the
        // tool's leftovers alone.
        tmp_ = dir_ / "tmp";
        fs::create_directory(tmp_);
        doc_ = (dir_ / "t.qmf").string();
        WriteAll(doc_, ""); // a new document is an empty file
    }
    void TearDown() override {
        // The overload with an error code reports a failed removal there instead of throwing, so a
        // cleanup problem does not turn into a test failure.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs the tool in dir_ with the given QBX_* variables (the caller's own
    // are dropped) and TMPDIR pointing into dir_.
    Result Run(const std::vector<std::string> &args,
               const std::map<std::string, std::string> &env = {}) {
        // A password variable set in the shell that runs the tests would change results, such as
        // the exit code 4 expected when none is given. TMPDIR is dropped as well because its own
        // value is appended below, and a second entry of the same name would leave open which one
        // counts.
        std::vector<std::string> envText;
        for (char **e = environ; *e; ++e) {
            std::string v = *e;
            // rfind with position 0 can match at the very start only, so this is a test for a
            // prefix.
            if (v.rfind("QBX_", 0) != 0 && v.rfind("TMPDIR=", 0) != 0) envText.push_back(v);
        }
        envText.push_back("TMPDIR=" + tmp_.string());
        for (const auto &[k, v] : env)
            envText.push_back(k + "=" + v);
        // These vectors hold pointers into the strings of envText and argText. Each text vector
        // must be complete before its pointers are taken, since a later push_back could move the
        // strings and leave the pointers dangling. Both pointer lists end with a null, as
        // posix_spawn requires.
        std::vector<char *> envp, argv;
        for (std::string &s : envText)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        // posix_spawn takes the path as it is and does not search PATH. The child changes to dir_
        // before the program is loaded, so the path has to be valid from there, which an absolute
        // one is.
        std::string tool = QBX_TOOL_PATH;
        std::vector<std::string> argText{tool};
        argText.insert(argText.end(), args.begin(), args.end());
        for (std::string &s : argText)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        // Output goes to files instead of pipes, so the parent can simply wait: a tool that prints
        // more than a pipe holds, such as the 70000 bytes that cat returns, would block until
        // somebody read it. Each run truncates the files of the run before.
        fs::path outFile = dir_ / "run.out", errFile = dir_ / "run.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // With dir_ as the current folder, a command that writes to a bare file name, like get
        // without OUTFILE, leaves its file where the test looks and where TearDown removes it.
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Input from /dev/null alone would not do, because a program can open /dev/tty to ask for
        // a password. In a session without a controlling terminal that open fails, so the run
        // cannot wait for somebody to type.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid;
        Result r;
        // posix_spawn returns the error number itself, so zero means started. The actions and
        // attributes are needed for this call only and are released on both paths.
        int spawned = posix_spawn(&pid, tool.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << tool;
            return r;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A tool killed by a signal gets the shell's form of the code, for example 139 for signal
        // 11. That stays apart from the codes 0 to 4 the tests expect, so a crash does not pass
        // for a refusal.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = ReadAll(outFile);
        r.err = ReadAll(errFile);
        // Collected here and not in the tests, so that runs whose output nobody looks at are also
        // covered by the later search for passwords.
        seen_ += r.out + r.err;
        return r;
    }

    // The sorted lines of a listing.
    static std::vector<std::string> Lines(const std::string &text) {
        // A final newline adds no empty line, and a last line without one still counts:
        // "f.txt\nB/\n" gives "B/" and "f.txt". The order is by byte value, which expected lists
        // must follow too: "B.~.1/" comes before "f.txt", and that before "f.txt.~.1".
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The path of a file outside the document, in the test's own folder. Paths within the document
    // are passed to the tool as plain text.
    std::string Local(const std::string &name) const { return (dir_ / name).string(); }
    bool TempFolderEmpty() const { return fs::is_empty(tmp_); }

    fs::path dir_, tmp_;
    std::string doc_;
    std::string seen_; // everything the tool printed in this test
};

// Each content goes in with put and comes back on two ways, through a file with get and through
// standard output with cat. The empty cases matter because there is no content to store or to
// unpack.
TEST_F(QbxTool, PutGetAndCatGiveBackTheSameBytes) {
    struct Case {
        const char *method;
        const char *packName;
        std::string content;
    };
    const Case cases[] = {
        {"none", "NOT COMPRESSED", Noise(70000, 1)},
        {"zlib", "ZLIB", Noise(70000, 2)},
        {"lz", "LZ_QUORVID 0.1", Noise(70000, 3)},
        {"none", "NOT COMPRESSED", ""}, // stored without any content
        {"zlib", "ZLIB", ""},
        {"lz", "LZ_QUORVID 0.1", "short text\n"},
    };
    // The number keeps the six names apart in the one folder they share. It equals the index in
    // cases, so f1.bin is the file of cases[1], which the end of the test relies on.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.content.size()) +
                     " bytes");
        std::string name = "f";
        name += std::to_string(n++) + ".bin";
        WriteAll(Local(name), c.content);
        // The folder In/Sub does not exist before the first round, so put has to create it. The
        // final slash marks the target as a folder, where the file keeps its local name.
        Result put = Run({"put", doc_, Local(name), "In/Sub/", "--method", c.method});
        ASSERT_EQ(0, put.code) << put.err;

        // Asks with a backslash and in lower case for what was stored as In/Sub: paths in a
        // document accept both separators and ignore case. The cat call below does the same with a
        // leading slash.
        Result ls = Run({"ls", "-l", doc_, "in\\sub"});
        ASSERT_EQ(0, ls.code) << ls.err;
        EXPECT_NE(std::string::npos, ls.out.find(c.packName));
        // The space in front and the newline behind pin the whole name at the end of a line, so a
        // longer name that merely contains it does not match.
        EXPECT_NE(std::string::npos, ls.out.find(" " + name + "\n"));

        std::string back = Local("back-" + name);
        Result get = Run({"get", doc_, "In/Sub/" + name, back});
        ASSERT_EQ(0, get.code) << get.err;
        EXPECT_EQ(c.content, ReadAll(back));

        Result cat = Run({"cat", doc_, "/in/sub/" + name});
        ASSERT_EQ(0, cat.code) << cat.err;
        EXPECT_EQ(c.content, cat.out);
    }
    // Without OUTFILE the stored name is used in the current folder.
    fs::remove(Local("f1.bin"));
    // The request is in capitals but the file appears as f1.bin, so the name comes from the
    // document and not from the command line. The local copy was removed first because get refuses
    // to replace an existing file without --force.
    ASSERT_EQ(0, Run({"get", doc_, "In/Sub/F1.BIN"}).code);
    EXPECT_EQ(cases[1].content, ReadAll(Local("f1.bin")));
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(QbxTool, TreeChangesShowInTheListing) {
    WriteAll(Local("f.txt"), "content");
    // One mkdir makes both levels, A and the B within it.
    ASSERT_EQ(0, Run({"mkdir", doc_, "A/B"}).code);
    ASSERT_EQ(0, Run({"put", doc_, Local("f.txt"), "A/"}).code);

    // Each step and the full listing of A (recycle bin included) after it.
    struct Step {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> listing; // sorted
    };
    // The steps build on each other, so none can be moved or dropped alone. Replacing f.txt sends
    // the old one to the bin as f.txt.~.1; removing the new one then takes the next free number,
    // f.txt.~.2. Restoring that gives f.txt back and leaves number 1 in place. Folder B starts at
    // 1 again, since numbers count per name. A step with code 1 repeats the listing before it, as
    // a refusal changes nothing.
    const Step steps[] = {
        {{"mv", doc_, "A/f.txt", "A/B"}, 0, {"B/"}},
        {{"cp", doc_, "A/B/f.txt", "A"}, 0, {"B/", "f.txt"}},
        {{"cp", doc_, "A/B/f.txt", "A"}, 1, {"B/", "f.txt"}}, // name clash
        {{"cp", doc_, "A/B/f.txt", "A", "--replace"}, 0, {"B/", "f.txt", "f.txt.~.1"}},
        {{"rm", doc_, "A/f.txt"}, 0, {"B/", "f.txt.~.1", "f.txt.~.2"}},
        {{"rm", doc_, "A/f.txt.~.1"}, 1, {"B/", "f.txt.~.1", "f.txt.~.2"}}, // already there
        {{"restore", doc_, "A/f.txt.~.2"}, 0, {"B/", "f.txt", "f.txt.~.1"}},
        {{"restore", doc_, "A/f.txt"}, 1, {"B/", "f.txt", "f.txt.~.1"}}, // not removed
        {{"rm", doc_, "A/B"}, 0, {"B.~.1/", "f.txt", "f.txt.~.1"}},
        {{"purge", doc_}, 0, {"f.txt"}},
    };
    for (const Step &s : steps) {
        std::string shown;
        // Argument 1 is the document's path, which is long and differs in every run, so the trace
        // shows a fixed word for it.
        for (size_t i = 0; i < s.args.size(); ++i)
            shown += i == 1 ? " DOC" : " " + s.args[i];
        SCOPED_TRACE(shown);
        Result r = Run(s.args);
        EXPECT_EQ(s.code, r.code) << r.err;
        Result ls = Run({"ls", "-a", doc_, "A"});
        ASSERT_EQ(0, ls.code) << ls.err;
        EXPECT_EQ(s.listing, Lines(ls.out));
    }
    // Without -a the recycle bin stays hidden; purge --top keeps nested ones.
    ASSERT_EQ(0, Run({"put", doc_, Local("f.txt"), "top.txt"}).code);
    // Two entries now lie in the bin, one at the root and one within A. The latter is f.txt.~.1
    // again because the purge above had freed the numbers.
    ASSERT_EQ(0, Run({"rm", doc_, "top.txt"}).code);
    ASSERT_EQ(0, Run({"rm", doc_, "A/f.txt"}).code);
    EXPECT_EQ(std::vector<std::string>{"A/"}, Lines(Run({"ls", doc_}).out));
    // Takes away the root's removed file alone. The two listings after it show both halves:
    // nothing but A/ is left at the root, and the removed file in A is still there.
    ASSERT_EQ(0, Run({"purge", doc_, "--top"}).code);
    EXPECT_EQ(std::vector<std::string>{"A/"}, Lines(Run({"ls", "-a", doc_}).out));
    EXPECT_EQ(std::vector<std::string>{"f.txt.~.1"}, Lines(Run({"ls", "-a", doc_, "A"}).out));
}

TEST_F(QbxTool, HintsAreSetAndReadBack) {
    WriteAll(Local("f.txt"), "content");
    ASSERT_EQ(0, Run({"put", doc_, Local("f.txt"), "Item/Sub/"}).code);

    // Every hint is set, read back and then seen by another command too.
    struct Case {
        const char *path;
        const char *shown; // how the tool names the entry
        const char *text;
    };
    // The tool echoes the path as it was typed, not as it is stored, but with forward slashes, a
    // leading slash and, for a folder, a final one. So item\sub is answered as /item/sub/, while
    // the tree further down shows the stored spelling Sub.
    const Case cases[] = {
        {"Item/Sub/f.txt", "/Item/Sub/f.txt", "a comment, with \"quotes\""},
        {"item\\sub", "/item/sub/", "Organizing the outline"},
        {"/Item/", "/Item/", "Welcome to Quillmark"},
        {"Item/Sub/F.TXT", "/Item/Sub/F.TXT", ""}, // cleared again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // A text argument makes the command a write, even when the text is empty: that clears the
        // hint. Leaving the argument out makes it a read, which prints the bare text and a
        // newline, so a cleared hint reads back as a single newline.
        Result set = Run({"hint", doc_, c.path, c.text});
        ASSERT_EQ(0, set.code) << set.err;
        EXPECT_EQ(std::string(c.shown) + ": \"" + c.text + "\"\n", set.out);
        Result get = Run({"hint", doc_, c.path});
        ASSERT_EQ(0, get.code) << get.err;
        EXPECT_EQ(std::string(c.text) + "\n", get.out);
    }
    // The folder hints are stored in the document, the file's is empty again.
    Result tree = Run({"tree", doc_});
    ASSERT_EQ(0, tree.code) << tree.err;
    EXPECT_EQ("/\n"
              "  Item/  \"Welcome to Quillmark\"\n"
              "    Sub/  \"Organizing the outline\"\n"
              "      f.txt\n",
              tree.out);
    // A text that looks like an option needs "--" in front.
    EXPECT_EQ(2, Run({"hint", doc_, "Item", "-1 draft"}).code);
    // After "--" the text is taken as it stands. The run before it, without the separator, counts
    // as a command-line mistake and ends with 2 instead of 1.
    ASSERT_EQ(0, Run({"hint", doc_, "Item", "--", "-1 draft"}).code);
    EXPECT_EQ("-1 draft\n", Run({"hint", doc_, "Item"}).out);

    // Reading changes nothing; a missing entry fails either way and leaves
    // the document as it was.
    std::string before = ReadAll(doc_);
    EXPECT_EQ(0, Run({"hint", doc_, "Item"}).code);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"hint", doc_, "Item/missing"},
          std::vector<std::string>{"hint", doc_, "Item/missing", "title"},
          std::vector<std::string>{"hint", doc_, "Nowhere/f.txt", "title"}}) {
        SCOPED_TRACE(args.back());
        Result r = Run(args);
        EXPECT_EQ(1, r.code);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(std::string::npos, r.err.find("no file or folder /")) << r.err;
    }
    // One comparison at the end covers the successful read and the three failed calls together,
    // since none of them may write.
    EXPECT_EQ(before, ReadAll(doc_));
}

TEST_F(QbxTool, TouchSetsTheTimesOfAnEntryAndBelowIt) {
    WriteAll(Local("f.txt"), "content");
    ASSERT_EQ(0, Run({"put", doc_, Local("f.txt"), "A/B/f.txt"}).code);
    ASSERT_EQ(0, Run({"put", doc_, Local("f.txt"), "C/g.txt"}).code);
    // 2026-01-01 00:00:00 UTC, shown in the zone of the run.
    const std::map<std::string, std::string> utc = {{"TZ", "UTC"}};
    // The time is in seconds since the Unix epoch and is accepted with or without the @ in front;
    // this call uses one form and the next the other.
    Result one = Run({"touch", doc_, "C/g.txt", "--time", "@1767225600"}, utc);
    ASSERT_EQ(0, one.code) << one.err;
    EXPECT_EQ("1 entry set to 1767225600\n", one.out);
    // With -r the count takes in the named entry as well as everything below it, hence three for a
    // branch of two folders and one file.
    Result all = Run({"touch", doc_, "A", "-r", "--time", "1767225600"}, utc);
    ASSERT_EQ(0, all.code) << all.err;
    EXPECT_EQ("3 entries set to 1767225600\n", all.out); // A, B and f.txt
    // Listing A/B shows f.txt, reached through -r, and listing C shows g.txt, which was named
    // directly. The spaces in the searched text make sure that the whole time field matches.
    for (const char *path : {"A/B", "C"}) {
        Result ls = Run({"ls", "-l", doc_, path}, utc);
        ASSERT_EQ(0, ls.code) << ls.err;
        EXPECT_NE(std::string::npos, ls.out.find(" 2026-01-01 00:00:00 ")) << ls.out;
    }
    Result missing = Run({"touch", doc_, "Nowhere", "--time", "0"});
    EXPECT_EQ(1, missing.code);
    EXPECT_NE(std::string::npos, missing.err.find("no file or folder /Nowhere")) << missing.err;
}

TEST_F(QbxTool, AFailedCommandLeavesTheDocumentAsItWas) {
    WriteAll(Local("f.txt"), "content");
    ASSERT_EQ(0, Run({"put", doc_, Local("f.txt"), "A/f.txt"}).code);
    ASSERT_EQ(0, Run({"mkdir", doc_, "B"}).code);
    ASSERT_EQ(0, Run({"put", doc_, Local("f.txt"), "B/f.txt"}).code);
    // Taken after the setup, so it holds the state both failing commands must leave alone: the
    // move onto a taken name and the put of a local file that does not exist.
    std::string before = ReadAll(doc_);
    Result r = Run({"mv", doc_, "A/f.txt", "B"}); // clash: the move is refused
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("TFolderEntry.ActionOnExistErr")) << r.err;
    r = Run({"put", doc_, Local("missing.txt"), "A/f.txt"});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(before, ReadAll(doc_));
}

TEST_F(QbxTool, CheckNamesTheDamagedFile) {
    const std::string marker = "QBX-TOOL-DAMAGE-MARKER;";
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += marker;
    WriteAll(Local("plain.txt"), body);
    WriteAll(Local("other.bin"), Noise(5000, 9));
    // Stored without packing so that the marker can be found in the container's raw bytes. The
    // second file is packed and stays sound, to show that damage in one is not blamed on the
    // other.
    ASSERT_EQ(0, Run({"put", doc_, Local("plain.txt"), "Docs/", "--method", "none"}).code);
    ASSERT_EQ(0, Run({"put", doc_, Local("other.bin"), "Docs/", "--method", "zlib"}).code);

    Result sound = Run({"check", doc_});
    EXPECT_EQ(0, sound.code) << sound.out << sound.err;
    EXPECT_NE(std::string::npos, sound.out.find("2 files checked, 0 damaged")) << sound.out;

    // Flip one stored byte of the uncompressed file inside the container.
    std::string container = ReadAll(doc_);
    size_t at = container.find(marker);
    ASSERT_NE(std::string::npos, at);
    // The marker has 23 characters, so its 40 repeats fill 920 bytes and offset 100 is well inside
    // the content: the ninth character of the fifth repeat, a hyphen, 0x2D, which becomes 0x0D.
    // The length stays the same, so only the content is wrong and not the structure around it.
    container[at + 100] ^= 0x20;
    WriteAll(doc_, container);

    Result damaged = Run({"check", doc_});
    // Damage found by check has a code of its own, 3, so a script can tell it from a command that
    // failed (1), a wrong command line (2) and a password not given (4).
    EXPECT_EQ(3, damaged.code) << damaged.out << damaged.err;
    EXPECT_NE(std::string::npos,
              damaged.out.find("DAMAGED /Docs/plain.txt: TFileEntry.ChkIntegrityErrors"))
        << damaged.out;
    EXPECT_EQ(std::string::npos, damaged.out.find("other.bin")) << damaged.out;
    EXPECT_NE(std::string::npos, damaged.out.find("2 files checked, 1 damaged"));

    // Reading it is an error and writes nothing.
    Result cat = Run({"cat", doc_, "Docs/plain.txt"});
    // The damage must be noticed before anything is printed: even the sound part in front of the
    // changed byte may not reach standard output. The temporary folder must be empty after this
    // failure as well.
    EXPECT_EQ(1, cat.code);
    EXPECT_TRUE(cat.out.empty());
    EXPECT_NE(std::string::npos, cat.err.find("id:         TFileEntry.ChkIntegrityErrors"));
    EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(QbxTool, CommandLineMistakesExitWithTwo) {
    WriteAll(Local("f.txt"), "x");
    // Each entry has one mistake in the command line and nothing else wrong. The local file
    // exists, for instance, so the put calls cannot fail for lack of it and end with 1 instead.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"bogus", doc_},
        {"ls"},
        {"ls", doc_, "a", "b"},
        {"ls", doc_, "-x"},
        {"ls", doc_, "--long=yes"},
        {"put", doc_, Local("f.txt"), "--method", "gzip"},
        {"put", doc_, Local("f.txt"), "--level", "10"},
        {"put", doc_, Local("f.txt"), "--level"},
        {"mv", doc_, "a", "b", "--unique", "--replace"},
        {"cp", doc_, "a", "b", "--index", "-3"},
        {"hint", doc_},
        {"hint", doc_, "a", "title", "extra"},
        {"help", "bogus"},
        {"touch", doc_, "a"},
        {"touch", doc_, "a", "--time", "yesterday"},
        {"touch", doc_, "a", "--time", "-5"},
    };
    std::string untouched = ReadAll(doc_);
    for (const auto &args : bad) {
        Result r = Run(args);
        // The first entry has no arguments, so args[0] may be read only after the check for empty.
        EXPECT_EQ(2, r.code) << (args.empty() ? "" : args[0]) << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(untouched, ReadAll(doc_));

    Result help = Run({"help", "put"});
    EXPECT_EQ(0, help.code);
    // Zero from this rfind means the text begins with the usage line. The next check wants put
    // --help to print exactly the same help.
    EXPECT_EQ(0u, help.out.rfind("Usage: qbx put DOC LOCALFILE", 0)) << help.out;
    EXPECT_EQ(help.out, Run({"put", "--help"}).out);
    Result version = Run({"--version"});
    EXPECT_EQ(0, version.code);
    EXPECT_NE(std::string::npos, version.out.find("0x20002"));
}

TEST_F(QbxTool, AMissingDocumentShowsTheErrorRecord) {
    Result r = Run({"ls", Local("missing.qmf")});
    EXPECT_EQ(1, r.code);
    // The record must open the error output, with nothing printed in front of it.
    EXPECT_EQ(0u, r.err.rfind("qbx: error: ", 0)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("id:         TMyFileStream.OpenFileErr")) << r.err;
    EXPECT_FALSE(fs::exists(Local("missing.qmf"))); // opening never creates it
}

TEST_F(QbxTool, PasswordsComeFromTheEnvironmentOnly) {
    const std::string docPw = "Doc-Pw-4711", folderPw = "Folder-Pw-0815";
    WriteAll(Local("n.txt"), "private note");
    // Stored while the document is still open to everyone, so this run needs no variable. From the
    // next line on, every command needs the document password until it is removed.
    ASSERT_EQ(0, Run({"put", doc_, Local("n.txt"), "Private/"}).code);
    ASSERT_EQ(0, Run({"passwd", doc_}, {{"QBX_PASSWORD", docPw}}).code);
    // Needs both variables: one opens the document, the other is the password the folder is to
    // get.
    ASSERT_EQ(0, Run({"passwd", doc_, "--folder", "Private"},
                     {{"QBX_PASSWORD", docPw}, {"QBX_FOLDER_PASSWORD", folderPw}})
                     .code);

    // No variable and no terminal: cancelled, with nothing of the document shown.
    Result none = Run({"ls", doc_});
    EXPECT_EQ(4, none.code);
    EXPECT_TRUE(none.out.empty());
    EXPECT_NE(std::string::npos, none.err.find("cancelled"));

    Result wrong = Run({"ls", doc_}, {{"QBX_PASSWORD", "not-it"}});
    EXPECT_EQ(1, wrong.code);
    EXPECT_NE(std::string::npos, wrong.err.find("TQbxDocHeader.IncorrectPasswd"));

    Result right = Run({"ls", doc_}, {{"QBX_PASSWORD", docPw}});
    EXPECT_EQ(0, right.code) << right.err;
    // The document password is enough to see that the folder exists. What it holds asks for the
    // second password, as the next runs show.
    EXPECT_EQ("Private/\n", right.out);

    // The folder's content needs the folder password as well.
    Result noFolder = Run({"cat", doc_, "Private/n.txt"}, {{"QBX_PASSWORD", docPw}});
    EXPECT_EQ(4, noFolder.code);
    EXPECT_TRUE(noFolder.out.empty());
    Result skipped = Run({"check", doc_}, {{"QBX_PASSWORD", docPw}});
    // A check that had to leave out a folder does not end with 0, so an incomplete check cannot be
    // taken for a clean result. The report names the folder and how many files were not looked at.
    EXPECT_EQ(4, skipped.code);
    EXPECT_NE(std::string::npos,
              skipped.out.find("SKIPPED /Private/ (1 file): password not given"));
    Result withFolder = Run({"cat", doc_, "Private/n.txt"},
                            {{"QBX_PASSWORD", docPw}, {"QBX_FOLDER_PASSWORD", folderPw}});
    EXPECT_EQ(0, withFolder.code) << withFolder.err;
    EXPECT_EQ("private note", withFolder.out);

    // Changing a set password needs the new one apart from the current one.
    EXPECT_EQ(4, Run({"passwd", doc_}, {{"QBX_PASSWORD", docPw}}).code);
    // Removing needs just the current password, unlike the change above, which is cancelled
    // because no new one was given. The plain ls that follows proves that the document opens
    // without one.
    ASSERT_EQ(0, Run({"passwd", doc_, "--remove"}, {{"QBX_PASSWORD", docPw}}).code);
    EXPECT_EQ(0, Run({"ls", doc_}).code);

    EXPECT_EQ(std::string::npos, seen_.find(docPw));
    EXPECT_EQ(std::string::npos, seen_.find(folderPw));
}

// passwd --encrypt, a new encryption password and --decrypt, with the
// passwords from the environment only. The key derivation runs at its
// cheapest (--cost 1:8).
TEST_F(QbxTool, PasswdEncryptsAndDecryptsTheDocument) {
    const std::string first = "Enc-Pw-4711", second = "Enc-Pw-0815", plain = "Plain-Pw-1234";
    // The readable start is what the raw container is searched for, and the noise behind it gives
    // the content some length. Storing it with method none keeps that start visible until the
    // document is encrypted.
    const std::string note = "NOTE-SECRET in clear " + Noise(3000, 9);
    WriteAll(Local("n.txt"), note);
    ASSERT_EQ(0, Run({"put", doc_, Local("n.txt"), "Private/", "--method", "none"}).code);
    // Without this control the later search for the same text in the encrypted document could
    // succeed for the wrong reason, for instance because the text was never stored readably.
    ASSERT_NE(std::string::npos, ReadAll(doc_).find("NOTE-SECRET")) << "control";
    Result info = Run({"info", doc_});
    EXPECT_NE(std::string::npos, info.out.find("encrypted:     no")) << info.out;

    // Command-line mistakes change nothing.
    const std::string before = ReadAll(doc_);
    const std::vector<std::vector<std::string>> usage = {
        {"passwd", doc_, "--encrypt", "--decrypt"},
        {"passwd", doc_, "--folder", "Private", "--cost", "1:8"},
        {"passwd", doc_, "--encrypt", "--remove"},
        {"passwd", doc_, "--encrypt", "--cost", "0:8"},
        {"passwd", doc_, "--encrypt", "--cost", "1:4"},
        {"passwd", doc_, "--encrypt", "--cost", "1:8x"},
        {"passwd", doc_, "--cost", "1:8"}};
    // The new password is supplied each time, so its absence cannot be what stops the command.
    // Code 2 therefore stands for the options alone: combinations that exclude each other, costs
    // out of range and a cost with trailing text.
    for (const auto &args : usage)
        EXPECT_EQ(2, Run(args, {{"QBX_NEW_PASSWORD", first}}).code) << args.back();
    Result notEncrypted = Run({"passwd", doc_, "--decrypt"});
    EXPECT_EQ(1, notEncrypted.code);
    EXPECT_NE(std::string::npos, notEncrypted.err.find("not encrypted"));
    EXPECT_EQ(4, Run({"passwd", doc_, "--encrypt"}).code); // no password given
    EXPECT_EQ(ReadAll(doc_), before);

    // A document with a plain password: that one opens it, the new one encrypts.
    ASSERT_EQ(0, Run({"passwd", doc_}, {{"QBX_PASSWORD", plain}}).code);
    // The plain password opens the document but does not serve as the encryption password. Without
    // the second variable the command counts as cancelled.
    EXPECT_EQ(4, Run({"passwd", doc_, "--encrypt"}, {{"QBX_PASSWORD", plain}}).code);
    Result enc = Run({"passwd", doc_, "--encrypt", "--cost", "1:8"},
                     {{"QBX_PASSWORD", plain}, {"QBX_NEW_PASSWORD", first}});
    ASSERT_EQ(0, enc.code) << enc.err;
    EXPECT_EQ("document encrypted (1 file)\n", enc.out);
    const std::string sealed = ReadAll(doc_);
    EXPECT_EQ(std::string::npos, sealed.find("NOTE-SECRET"));
    // The folder's name must be unreadable too, so encryption covers the names in the document and
    // not only the content of its files.
    EXPECT_EQ(std::string::npos, sealed.find("Private"));

    EXPECT_EQ(4, Run({"info", doc_}).code);
    // Two passwords must fail: the plain one, which stopped being valid with the encryption, and
    // one that differs from the right one in letter case alone. Passwords are compared with case,
    // unlike paths.
    for (const std::string &wrong : {plain, std::string("enc-pw-4711")}) {
        Result r = Run({"cat", doc_, "Private/n.txt"}, {{"QBX_PASSWORD", wrong}});
        EXPECT_EQ(1, r.code) << wrong;
        EXPECT_NE(std::string::npos, r.err.find("TQbxDocHeader.IncorrectPasswd")) << wrong;
        EXPECT_TRUE(r.out.empty());
    }
    info = Run({"info", doc_}, {{"QBX_PASSWORD", first}});
    ASSERT_EQ(0, info.code) << info.err;
    EXPECT_NE(std::string::npos, info.out.find("password:      yes"));
    EXPECT_NE(std::string::npos, info.out.find("encrypted:     yes"));
    EXPECT_EQ(note, Run({"cat", doc_, "Private/n.txt"}, {{"QBX_PASSWORD", first}}).out);
    Result ls = Run({"ls", doc_, "Private", "-l"}, {{"QBX_PASSWORD", first}});
    EXPECT_NE(std::string::npos, ls.out.find("ENCRYPTED")) << ls.out;

    // Its password is not removed, only changed (the key is rewrapped).
    Result remove = Run({"passwd", doc_, "--remove"}, {{"QBX_PASSWORD", first}});
    EXPECT_EQ(1, remove.code);
    EXPECT_NE(std::string::npos, remove.err.find("--decrypt"));
    EXPECT_EQ(4, Run({"passwd", doc_}, {{"QBX_PASSWORD", first}}).code);
    // Compares with the bytes taken right after encrypting, so the reading commands, the refused
    // removal and the cancelled change are all shown to have written nothing.
    EXPECT_EQ(ReadAll(doc_), sealed);
    Result change = Run({"passwd", doc_, "--cost", "1:16"},
                        {{"QBX_PASSWORD", first}, {"QBX_NEW_PASSWORD", second}});
    ASSERT_EQ(0, change.code) << change.err;
    EXPECT_EQ("encryption password changed\n", change.out);
    // A new password and a higher cost leave the length as it was, which fits a key wrapped anew
    // while the content stays in place. The old password must fail afterwards, and check reads the
    // whole document with the new one.
    EXPECT_EQ(ReadAll(doc_).size(), sealed.size());
    EXPECT_EQ(1, Run({"ls", doc_}, {{"QBX_PASSWORD", first}}).code);
    EXPECT_EQ(0, Run({"check", doc_}, {{"QBX_PASSWORD", second}}).code);

    // Decrypted: in clear again and without a password.
    Result dec = Run({"passwd", doc_, "--decrypt"}, {{"QBX_PASSWORD", second}});
    ASSERT_EQ(0, dec.code) << dec.err;
    EXPECT_NE(std::string::npos, dec.out.find("document decrypted"));
    EXPECT_NE(std::string::npos, ReadAll(doc_).find("NOTE-SECRET"));
    info = Run({"info", doc_});
    ASSERT_EQ(0, info.code) << info.err;
    EXPECT_NE(std::string::npos, info.out.find("password:      no"));
    EXPECT_NE(std::string::npos, info.out.find("encrypted:     no"));
    EXPECT_EQ(note, Run({"cat", doc_, "Private/n.txt"}).out);

    // Covers both passwords of the encryption and the earlier plain one, over the output of every
    // run above, the error texts included.
    for (const std::string &pw : {first, second, plain})
        EXPECT_EQ(std::string::npos, seen_.find(pw)) << pw;
}

// passwd --folder --encrypt, a new branch password and --decrypt; a locked
// branch is entered with the folder password variable by every command.
TEST_F(QbxTool, PasswdEncryptsAndDecryptsABranch) {
    const std::string first = "Branch-Pw-4711", second = "Branch-Pw-0815";
    const std::string note = "BRANCH-SECRET in clear " + Noise(3000, 7);
    WriteAll(Local("n.txt"), note);
    WriteAll(Local("o.txt"), "OPEN-CONTROL text");
    ASSERT_EQ(0, Run({"put", doc_, Local("n.txt"), "Bank/", "--method", "none"}).code);
    ASSERT_EQ(0, Run({"put", doc_, Local("o.txt"), "Open/", "--method", "none"}).code);
    ASSERT_NE(std::string::npos, ReadAll(doc_).find("BRANCH-SECRET")) << "control";
    // info prints a branch line only when there is an encrypted branch, so the bare word is enough
    // to test for at the start and again after decrypting.
    EXPECT_EQ(std::string::npos, Run({"info", doc_}).out.find("branch:"));

    // Refusals change nothing.
    const std::string before = ReadAll(doc_);
    // Each refusal is recognised by its code and by part of its message. Wrong use of options ends
    // with 2; a request that is well formed but does not fit the document, such as decrypting an
    // open folder, ends with 1.
    const struct {
        std::vector<std::string> args;
        int code;
        const char *says;
    } refused[] = {
        {{"passwd", doc_, "--folder", "Bank", "--decrypt"}, 1, "not an encrypted branch"},
        {{"passwd", doc_, "--folder", "/", "--encrypt"}, 1, "the root is the document"},
        {{"passwd", doc_, "--folder", "Bank", "--cost", "1:8"}, 2, "--cost goes with"},
        {{"passwd", doc_, "--folder", "Bank", "--encrypt", "--cost", "1:4"}, 2, "--cost takes"},
        {{"passwd", doc_, "--folder", "Missing", "--encrypt"}, 1, "no folder /Missing"},
    };
    for (const auto &c : refused) {
        Result r = Run(c.args, {{"QBX_NEW_PASSWORD", first}});
        EXPECT_EQ(c.code, r.code) << c.says << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    }
    EXPECT_EQ(4, Run({"passwd", doc_, "--folder", "Bank", "--encrypt"}).code);
    EXPECT_EQ(ReadAll(doc_), before);

    Result enc = Run({"passwd", doc_, "--folder", "Bank", "--encrypt", "--cost", "1:8"},
                     {{"QBX_NEW_PASSWORD", first}});
    ASSERT_EQ(0, enc.code) << enc.err;
    EXPECT_EQ("branch /Bank/ encrypted (1 file)\n", enc.out);
    // Not const, because it is taken again after the purge. It is always the state that the
    // following read-only or refused commands have to leave unchanged.
    std::string sealed = ReadAll(doc_);
    EXPECT_EQ(std::string::npos, sealed.find("BRANCH-SECRET"));
    EXPECT_NE(std::string::npos, sealed.find("OPEN-CONTROL")) << "the rest stays as it was";

    // info asks nothing and names the locked branch; what it holds is not counted.
    Result info = Run({"info", doc_});
    ASSERT_EQ(0, info.code) << info.err;
    EXPECT_NE(std::string::npos, info.out.find("encrypted:     no\n")) << info.out;
    EXPECT_NE(std::string::npos, info.out.find("branch:        /Bank/ encrypted, locked\n"))
        << info.out;
    // Only Open/o.txt is counted. The file in the locked branch is left out, as info does not ask
    // for a password to look inside.
    EXPECT_NE(std::string::npos, info.out.find("files:         1 (")) << info.out;

    // Every command enters it with the folder password variable.
    Result ls = Run({"ls", doc_, "Bank"});
    EXPECT_EQ(4, ls.code);
    EXPECT_TRUE(ls.out.empty()) << ls.out;
    Result wrong = Run({"cat", doc_, "Bank/n.txt"}, {{"QBX_FOLDER_PASSWORD", "branch-pw-4711"}});
    EXPECT_EQ(1, wrong.code);
    EXPECT_NE(std::string::npos, wrong.err.find("TFolderEntry.IncorrectPasswd")) << wrong.err;
    EXPECT_TRUE(wrong.out.empty());
    EXPECT_EQ(note, Run({"cat", doc_, "Bank/n.txt"}, {{"QBX_FOLDER_PASSWORD", first}}).out);
    Result lsRight = Run({"ls", doc_, "Bank", "-l"}, {{"QBX_FOLDER_PASSWORD", first}});
    EXPECT_EQ(0, lsRight.code) << lsRight.err;
    EXPECT_NE(std::string::npos, lsRight.out.find("ENCRYPTED")) << lsRight.out;
    Result tree = Run({"tree", doc_});
    EXPECT_EQ(4, tree.code);
    // The tree goes on past the branch it cannot enter and prints the rest, so the output is
    // useful although the code is 4. With the password the same call lists both folders and ends
    // with 0.
    EXPECT_EQ("/\n"
              "  Bank/  [encrypted: not listed, password not given]\n"
              "  Open/\n"
              "    o.txt\n",
              tree.out);
    Result treeRight = Run({"tree", doc_}, {{"QBX_FOLDER_PASSWORD", first}});
    EXPECT_EQ(0, treeRight.code) << treeRight.err;
    EXPECT_EQ("/\n"
              "  Bank/\n"
              "    n.txt\n"
              "  Open/\n"
              "    o.txt\n",
              treeRight.out);
    EXPECT_EQ(ReadAll(doc_), sealed) << "reading writes nothing";

    // A copy of the branch is encrypted with the same password, never in clear.
    Result cp = Run({"cp", doc_, "Bank", "Open"}, {{"QBX_FOLDER_PASSWORD", first}});
    ASSERT_EQ(0, cp.code) << cp.err;
    // The search goes over the whole container, so no readable trace of the content may be left
    // anywhere in it by the copying.
    EXPECT_EQ(std::string::npos, ReadAll(doc_).find("BRANCH-SECRET"));
    EXPECT_NE(std::string::npos,
              Run({"info", doc_}).out.find("branch:        /Open/Bank/ encrypted, locked\n"));
    EXPECT_EQ(note, Run({"cat", doc_, "Open/Bank/n.txt"}, {{"QBX_FOLDER_PASSWORD", first}}).out);
    // Deleted for good: purge enters the locked copy in the bin to free its contents.
    ASSERT_EQ(0, Run({"rm", doc_, "Open/Bank"}, {{"QBX_FOLDER_PASSWORD", first}}).code);
    // Removing only moved the copy to the bin. Freeing its contents means going through them, so
    // without the password purge is cancelled and the next line has to repeat it with the
    // variable.
    EXPECT_EQ(4, Run({"purge", doc_}).code) << "its password is needed";
    Result purge = Run({"purge", doc_}, {{"QBX_FOLDER_PASSWORD", first}});
    ASSERT_EQ(0, purge.code) << purge.err;
    // Searched without a closing slash, so the copy would also be found under the numbered name it
    // gets in the bin.
    EXPECT_EQ(std::string::npos, Run({"info", doc_}).out.find("/Open/Bank"));
    // The copy and its purge have changed the container, so the refusals below need a new state to
    // compare with.
    sealed = ReadAll(doc_);

    // Its password is not removed, only changed (the key is rewrapped).
    Result remove =
        Run({"passwd", doc_, "--folder", "Bank", "--remove"}, {{"QBX_FOLDER_PASSWORD", first}});
    EXPECT_EQ(1, remove.code);
    EXPECT_NE(std::string::npos, remove.err.find("--decrypt")) << remove.err;
    EXPECT_EQ(4, Run({"passwd", doc_, "--folder", "Bank"}, {{"QBX_FOLDER_PASSWORD", first}}).code);
    EXPECT_EQ(ReadAll(doc_), sealed);
    Result change = Run({"passwd", doc_, "--folder", "Bank", "--cost", "1:16"},
                        {{"QBX_FOLDER_PASSWORD", first}, {"QBX_NEW_PASSWORD", second}});
    ASSERT_EQ(0, change.code) << change.err;
    EXPECT_EQ("encryption password of /Bank/ changed\n", change.out);
    EXPECT_EQ(1, Run({"cat", doc_, "Bank/n.txt"}, {{"QBX_FOLDER_PASSWORD", first}}).code);
    // Code 0 shows that check entered the branch with the new password; a branch it had to skip
    // would give 4.
    EXPECT_EQ(0, Run({"check", doc_}, {{"QBX_FOLDER_PASSWORD", second}}).code);
    EXPECT_EQ(std::string::npos, ReadAll(doc_).find("BRANCH-SECRET"));

    // Decrypted: in clear again and without a password.
    Result dec =
        Run({"passwd", doc_, "--folder", "Bank", "--decrypt"}, {{"QBX_FOLDER_PASSWORD", second}});
    ASSERT_EQ(0, dec.code) << dec.err;
    EXPECT_EQ("branch /Bank/ decrypted (1 file); it has no password now\n", dec.out);
    EXPECT_NE(std::string::npos, ReadAll(doc_).find("BRANCH-SECRET"));
    EXPECT_EQ(std::string::npos, Run({"info", doc_}).out.find("branch:"));
    EXPECT_EQ(note, Run({"cat", doc_, "Bank/n.txt"}).out);

    for (const std::string &pw : {first, second})
        EXPECT_EQ(std::string::npos, seen_.find(pw)) << pw;
}

// The tree enters each branch as ls does: a protected one shows its own line
// and nothing of what it holds until its password is given.
TEST_F(QbxTool, TreeStopsAtABranchItMayNotEnter) {
    const std::string folderPw = "Folder-Pw-0815";
    WriteAll(Local("n.txt"), "private note");
    WriteAll(Local("o.txt"), "open note");
    // The folder within Private gives the tree a name to hide: the word Deeper must not appear
    // until the right password is given.
    ASSERT_EQ(0, Run({"put", doc_, Local("n.txt"), "Private/Deeper/"}).code);
    ASSERT_EQ(0, Run({"put", doc_, Local("o.txt"), "Open/"}).code);
    // A first password is taken from the folder variable itself. The variable for a new password,
    // used in the branch test above, comes into play when one is already set or the branch is to
    // be encrypted.
    ASSERT_EQ(
        0, Run({"passwd", doc_, "--folder", "Private"}, {{"QBX_FOLDER_PASSWORD", folderPw}}).code);

    Result ls = Run({"ls", doc_, "Private"});
    EXPECT_EQ(4, ls.code);
    EXPECT_TRUE(ls.out.empty()) << ls.out;

    Result none = Run({"tree", doc_});
    EXPECT_EQ(4, none.code) << none.err;
    // Compared as printed and not sorted: Private was put first and comes before Open.
    EXPECT_EQ("/\n"
              "  Private/  [password-protected: not listed, password not given]\n"
              "  Open/\n"
              "    o.txt\n",
              none.out);

    Result wrong = Run({"tree", doc_}, {{"QBX_FOLDER_PASSWORD", "not-it"}});
    // A wrong password is an error, 1, and a missing one is a cancellation, 4. Either way the
    // protected folder keeps its one line, here with a reason in the brackets that the test does
    // not pin down.
    EXPECT_EQ(1, wrong.code);
    EXPECT_NE(std::string::npos, wrong.out.find("  Private/  [not listed: ")) << wrong.out;
    EXPECT_EQ(std::string::npos, wrong.out.find("Deeper")) << wrong.out;

    Result right = Run({"tree", doc_}, {{"QBX_FOLDER_PASSWORD", folderPw}});
    EXPECT_EQ(0, right.code) << right.err;
    EXPECT_EQ("/\n"
              "  Private/\n"
              "    Deeper/\n"
              "      n.txt\n"
              "  Open/\n"
              "    o.txt\n",
              right.out);
}

TEST_F(QbxTool, ALockedDocumentRefusesChangesUntilUnlocked) {
    WriteAll(Local("f.txt"), "x");
    const std::map<std::string, std::string> lockPw = {{"QBX_LOCK_PASSWORD", "Lock-Pw-99"}};
    ASSERT_EQ(0, Run({"lock", doc_}, lockPw).code);
    EXPECT_NE(std::string::npos, Run({"info", doc_}).out.find("locked:        yes"));

    Result put = Run({"put", doc_, Local("f.txt"), "--method", "none"});
    EXPECT_EQ(1, put.code);
    EXPECT_NE(std::string::npos, put.err.find("locked")) << put.err;
    Result mkdir = Run({"mkdir", doc_, "A"});
    EXPECT_EQ(1, mkdir.code);
    EXPECT_NE(std::string::npos, mkdir.err.find("_TEntryBase.LockedQBXFile")) << mkdir.err;
    // Locking again is refused even with the password that set the lock, so a second lock cannot
    // replace the first.
    EXPECT_EQ(1, Run({"lock", doc_}, lockPw).code); // already locked

    Result badUnlock = Run({"unlock", doc_}, {{"QBX_LOCK_PASSWORD", "nope"}});
    EXPECT_EQ(1, badUnlock.code);
    EXPECT_NE(std::string::npos, badUnlock.err.find("TStructStorage.IncorrectUnlockPasswd"));
    EXPECT_EQ(4, Run({"unlock", doc_}).code);

    ASSERT_EQ(0, Run({"unlock", doc_}, lockPw).code);
    // The same command that failed above now succeeds, so it was the lock and nothing else that
    // stopped it.
    EXPECT_EQ(0, Run({"mkdir", doc_, "A"}).code);
    EXPECT_NE(std::string::npos, Run({"info", doc_}).out.find("locked:        no"));
    EXPECT_EQ(std::string::npos, seen_.find("Lock-Pw-99"));
}

TEST_F(QbxTool, OutsideFilesAreReplacedOnlyWhenAsked) {
    WriteAll(Local("f.txt"), "stored");
    // Without a target the file goes to the root under its local name, where get finds it as
    // f.txt.
    ASSERT_EQ(0, Run({"put", doc_, Local("f.txt")}).code);
    WriteAll(Local("keep.txt"), "keep me");

    // The refusal must come before the outside file is opened for writing, so its content is
    // checked along with the code.
    EXPECT_EQ(1, Run({"get", doc_, "f.txt", Local("keep.txt")}).code);
    EXPECT_EQ("keep me", ReadAll(Local("keep.txt")));
    EXPECT_EQ(0, Run({"get", doc_, "f.txt", Local("keep.txt"), "--force"}).code);
    EXPECT_EQ("stored", ReadAll(Local("keep.txt")));

    // Writing over the document itself would empty it; reading it into
    // itself would never end.
    std::string before = ReadAll(doc_);
    const std::vector<std::vector<std::string>> selfUse = {
        {"mirror", doc_, doc_, "--force"},
        {"get", doc_, "f.txt", doc_, "--force"},
        {"put", doc_, doc_, "self.qmf"},
    };
    // Two of these commands carry --force, which allows replacing other files but not the
    // document. The bytes are compared after each command, so a failure points to the one that
    // caused it.
    for (const auto &args : selfUse) {
        Result self = Run(args);
        EXPECT_EQ(1, self.code) << args[0];
        EXPECT_NE(std::string::npos, self.err.find("is the document itself")) << self.err;
        EXPECT_EQ(before, ReadAll(doc_));
    }
    ASSERT_EQ(0, Run({"mirror", doc_, Local("copy.qmf")}).code);
    // mirror gives an exact copy, byte for byte. Running it again without --force fails because
    // the copy is now there.
    EXPECT_EQ(before, ReadAll(Local("copy.qmf")));
    EXPECT_EQ(1, Run({"mirror", doc_, Local("copy.qmf")}).code);
}

TEST_F(QbxTool, InfoAndOptimizeAgreeWithTheDocument) {
    WriteAll(Local("a.bin"), Noise(40000, 5));
    WriteAll(Local("b.bin"), Noise(40000, 6));
    // The method and level given here are also saved in the document as its defaults, which is
    // what info has to report below. The second put names neither and leaves them alone.
    ASSERT_EQ(0, Run({"put", doc_, Local("a.bin"), "X/", "--method", "none", "--level", "3"}).code);
    ASSERT_EQ(0, Run({"put", doc_, Local("b.bin"), "X/"}).code);
    ASSERT_EQ(0, Run({"rm", doc_, "X/a.bin"}).code);
    // Removing alone keeps the file in the bin; purge deletes it but may leave its space in the
    // container. That space is what optimize has to give back.
    ASSERT_EQ(0, Run({"purge", doc_}).code);

    Result info = Run({"info", doc_});
    ASSERT_EQ(0, info.code) << info.err;
    // The saved defaults, not the built-in ones a read-only open reports.
    EXPECT_NE(std::string::npos, info.out.find("default pack:  NOT COMPRESSED, level 3"));
    EXPECT_NE(std::string::npos, info.out.find("folders:       1 (0 in the recycle bin)"));
    EXPECT_NE(std::string::npos, info.out.find("files:         1 (0 in the recycle bin)"));

    auto sizeBefore = fs::file_size(doc_);
    Result opt = Run({"optimize", doc_});
    ASSERT_EQ(0, opt.code) << opt.err;
    // Written as a sum because the sizes are unsigned: a difference would wrap to a huge number if
    // the document had grown, and the test would pass. The margin of 30000 out of 40000 leaves
    // room for other changes in the container.
    EXPECT_LT(fs::file_size(doc_) + 30000, sizeBefore); // the purged 40000 bytes are gone
    EXPECT_EQ(0, Run({"check", doc_}).code);
    // Seed 6 makes the bytes of b.bin again, which shows that optimizing moved the remaining file
    // without changing it.
    EXPECT_EQ(Noise(40000, 6), Run({"cat", doc_, "X/b.bin"}).out);
}

} // namespace
