// retrotext's conversion of one file, with every platform call of a clean run
// made to fail in turn with each error it can give, and the process killed
// right after every call in turn. Whatever happens, the name holds what it
// held or the whole result, no temporary file is left after a failure, and
// the status and messages say what became of the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "io/byte_file.h"
#include "io/native_file_system.h"
#include "io/temporary_names.h"
#include "retrotext/retrotext.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/scripted_platform.h"
#include "support/temp_dir.h"

namespace retrotext {
namespace {

namespace fs = std::filesystem;
using testing::Call;
using testing::readFile;
using testing::writeFile;

// ---- The texts, and what each becomes.

std::string linesOf(const std::string& line, std::size_t atLeast) {
    std::string text;
    while (text.size() < atLeast) {
        text += line;
    }
    return text;
}

std::string withoutCarriageReturns(const std::string& text) {
    std::string unix;
    for (const char c : text) {
        if (c != '\r') {
            unix += c;
        }
    }
    return unix;
}

// CP/M text: the text, its end mark, and what the last record held before,
// up to a whole number of 128-byte records.
std::string cpmText(const std::string& text) {
    std::string records = text + "\x1A" + "old junk";
    records.resize((records.size() + 127) / 128 * 128, 'j');
    return records;
}

struct Text {
    const char* name;
    std::string original;
    const char* target;             // retrotext's --to
    std::string converted;          // the whole result: the original where it stays as it is
    bool binary = false;            // skipped, with a note
    const char* charset = nullptr;  // retrotext's --charset, where given

    std::vector<std::string> conversion() const {
        std::vector<std::string> options = {"--to", target};
        if (charset != nullptr) {
            options.insert(options.end(), {"--charset", charset});
        }
        return options;
    }
};

constexpr std::size_t buffer = ByteFile::bufferSize;
const std::string dosLines = linesOf("a line\tof text\r\n", 2 * buffer + buffer / 2);
const std::string unixLines = linesOf("a line\n", buffer + buffer / 2);
// Their first difference from the result lies past the first buffer.
const std::string cpmLines = linesOf("a record\r\n", buffer + buffer / 4);
// Its NUL shows after the conversion would have started writing.
const std::string binaryLines = linesOf("text\r\n", buffer + 100) + std::string(1, '\0') + "\r\n";

const Text emptyText{"Empty", "", "dos", ""};
const Text dosText{"DosText", dosLines, "unix", withoutCarriageReturns(dosLines)};
const Text unixText{"UnixText", unixLines, "unix", unixLines};
const Text cpmWithJunk{"CpmText", cpmText(cpmLines), "dos", cpmLines};
const Text binaryText{"Binary", binaryLines, "unix", binaryLines, true};
// CP437 decoded, its characters split across the buffers; run again on its
// result, it finds it UTF-8 already.
const std::string cp437Line = "caf\x82 \xC9\xCD\xBB\r\n";
const std::string utf8Line = "caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n";
const std::string cp437Lines = linesOf(cp437Line, buffer + buffer / 2);
const Text cp437Text{
    "Cp437Text", cp437Lines,
    "unix",      linesOf(utf8Line, cp437Lines.size() / cp437Line.size() * utf8Line.size()),
    false,       "cp437"};

const std::string oldBackup = "the backup of an earlier run\n";
const std::string oldOutput = "the output of an earlier run\n";
constexpr fs::perms inputRights =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
constexpr fs::perms outputRights =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
const std::string replacedMeanwhile =
    "another program put a new file under its name meanwhile; that one is left as it is";

// ---- What retrotext is asked to do with input.txt.

enum class Mode {
    inPlace,
    withBackup,        // in place, where input.txt~ holds an earlier backup
    withCopiedBackup,  // the same where the file system has no hard links
    intoOutput,        // -o output.txt, which holds an earlier output
};

struct Sweep {
    Text text;
    Mode mode;
    bool namedTemporaries;  // as where the file system has no unnamed files
    bool inTree = false;    // found by walking the folder (-r .), not named
    bool keepDate = false;  // -k: the result gets the times of the file it comes from

    std::string name() const {
        const char* modes[] = {"InPlace", "WithBackup", "WithCopiedBackup", "IntoOutput"};
        return std::string(text.name) + modes[static_cast<int>(mode)] +
               (namedTemporaries ? "Named" : "") + (inTree ? "InTree" : "") +
               (keepDate ? "KeepingDate" : "");
    }
    // What messages call the input.
    std::string shown() const { return inTree ? "./input.txt" : "input.txt"; }
    std::vector<std::string> arguments() const {
        std::vector<std::string> arguments = text.conversion();
        if (keepDate) {
            arguments.push_back("-k");
        }
        if (backedUp()) {
            arguments.push_back("--backup");
        }
        if (mode == Mode::intoOutput) {
            arguments.insert(arguments.end(), {"-o", "output.txt"});
        }
        if (inTree) {
            arguments.insert(arguments.end(), {"-r", "."});
        } else {
            arguments.push_back("input.txt");
        }
        return arguments;
    }
    std::vector<std::string> script(std::vector<std::string> options = {}) const {
        if (namedTemporaries) {
            options.push_back("--named-temporaries");
        }
        if (mode == Mode::withCopiedBackup) {
            options.insert(options.end(), {"--fail", testing::numberOf(Call::link), "1",
                                           std::to_string(linksUnsupported)});
        }
        return options;
    }

    bool inPlace() const { return mode != Mode::intoOutput; }
    bool backedUp() const { return mode == Mode::withBackup || mode == Mode::withCopiedBackup; }
    bool changesTheInput() const {
        return inPlace() && text.converted != text.original && !text.binary;
    }
    // The file that the result goes to: what it holds before, and once done.
    std::string target() const { return inPlace() ? "input.txt" : "output.txt"; }
    const std::string& before() const { return inPlace() ? text.original : oldOutput; }
    const std::string& finished() const {
        return !inPlace() && text.binary ? oldOutput : text.converted;
    }
    fs::perms finishedRights() const { return inPlace() ? inputRights : outputRights; }
    // What a clean run says: a note on a binary file, nothing else; and its
    // status, 1 for a binary file that goes to an output of its own.
    std::string note() const {
        if (!text.binary) {
            return "";
        }
        const std::string reason =
            "binary (NUL at byte " + std::to_string(text.original.find('\0') + 1) + "), ";
        return "retrotext: " + shown() + ": " + reason + (inPlace() ? "skipped" : "not converted") +
               " (--force converts it)\n";
    }
    int cleanStatus() const { return text.binary && !inPlace() ? 1 : 0; }
};

// The same conversion of every file in the folder, quiet.
std::vector<std::string> rerunOfTheFolder(const Text& text) {
    std::vector<std::string> arguments = text.conversion();
    arguments.insert(arguments.end(), {"-q", "-r", "."});
    return arguments;
}

struct ChildRun {
    int status = -1;
    bool killed = false;
    std::string output;
    std::string errors;
};

// scripted_retrotext with this script and these arguments of retrotext's,
// standard input read from a file where one is named.
ChildRun runScripted(std::vector<std::string> script, const std::vector<std::string>& arguments,
                     const std::string& standardInput = "") {
    const std::string program = testing::programInBuildTree("tests/scripted_retrotext");
    std::vector<std::string> all = {program};
    all.insert(all.end(), script.begin(), script.end());
    all.push_back("--");
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::FILE* errors = std::tmpfile();
    const testing::ChildResult child = testing::runInChild([&] {
        ::dup2(::fileno(errors), STDERR_FILENO);
        if (!standardInput.empty()) {
            ::dup2(::open(standardInput.c_str(), O_RDONLY), STDIN_FILENO);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    });
    ChildRun run{child.exitStatus, child.killed, child.output, {}};
    std::rewind(errors);
    for (int c; (c = std::fgetc(errors)) != EOF;) {
        run.errors += static_cast<char>(c);
    }
    std::fclose(errors);
    return run;
}

ChildRun runScripted(const Sweep& sweep, const std::vector<std::string>& options) {
    return runScripted(sweep.script(options), sweep.arguments());
}

// The file that a temporary file ".NAME.retrotext-XXXXXX" lies beside.
std::string besideWhom(const std::string& temporary) {
    return temporary.substr(1, temporary.rfind(".retrotext-") - 1);
}

ino_t inodeOf(const std::string& name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 ? status.st_ino : 0;
}

fs::perms rightsOf(const std::string& name) {
    return fs::status(name).permissions() & fs::perms::mask;
}

// A fresh directory with input.txt and what the mode needs beside it, and
// what may be found there after a run.
class Scene {
public:
    explicit Scene(const Sweep& sweep) : sweep_(sweep) {
        writeFile("input.txt", sweep.text.original);
        fs::permissions("input.txt", inputRights);
        if (sweep.backedUp()) {
            writeFile("input.txt~", oldBackup);
        }
        if (sweep.mode == Mode::intoOutput) {
            writeFile("output.txt", oldOutput);
            fs::permissions("output.txt", outputRights);
        }
        inode_ = inodeOf("input.txt");
    }

    const fs::path& path() const { return dir_.path(); }

    // The temporary files in the directory, in order; anything but the
    // scene's own files and those fails the test.
    std::vector<std::string> leftovers() const {
        const std::set<std::string> own = {"input.txt", "input.txt~", "output.txt"};
        std::vector<std::string> temporary;
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            if (isTemporaryName(name)) {
                temporary.push_back(name);
            } else {
                EXPECT_TRUE(own.count(name)) << name << " should not be there";
            }
        }
        std::sort(temporary.begin(), temporary.end());
        return temporary;
    }

    // Whatever happened: the names hold a file each, and an input that is
    // not to change is not even rewritten.
    void expectInputKept() const {
        EXPECT_TRUE(fs::exists("input.txt") && fs::exists(sweep_.target()));
        if (!sweep_.changesTheInput()) {
            EXPECT_TRUE(readFile("input.txt") == sweep_.text.original);
            EXPECT_EQ(inodeOf("input.txt"), inode_) << "input.txt was rewritten";
        }
    }

    // After a failure: the target as it was, and nothing left behind.
    void expectAsBefore() const {
        expectInputKept();
        EXPECT_TRUE(readFile(sweep_.target()) == sweep_.before());
        if (sweep_.backedUp()) {
            const std::string backup = readFile("input.txt~");
            EXPECT_TRUE(backup == oldBackup || backup == sweep_.text.original);
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }

    // After a success: the target done with its access rights, a backup of
    // the original with the original's where it changed (unless giving them
    // failed, which is no reason to stop), and nothing left behind.
    void expectFinished(bool withRights) const {
        expectInputKept();
        EXPECT_TRUE(readFile(sweep_.target()) == sweep_.finished());
        if (withRights) {
            EXPECT_EQ(rightsOf(sweep_.target()), sweep_.finishedRights());
        }
        if (sweep_.backedUp()) {
            EXPECT_TRUE(readFile("input.txt~") ==
                        (sweep_.changesTheInput() ? sweep_.text.original : oldBackup));
            if (withRights && sweep_.changesTheInput()) {
                EXPECT_EQ(rightsOf("input.txt~"), inputRights);
            }
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }

    // After a kill: the target as it was or done (with its access rights
    // and its backup), and at most one temporary file beside each name the
    // run replaces, none where it has no name until it takes its place.
    std::vector<std::string> expectWholeAfterKill() const {
        expectInputKept();
        const std::string now = readFile(sweep_.target());
        EXPECT_TRUE(now == sweep_.before() || now == sweep_.finished());
        if (now == sweep_.finished() && now != sweep_.before()) {
            EXPECT_EQ(rightsOf(sweep_.target()), sweep_.finishedRights());
            if (sweep_.backedUp()) {
                EXPECT_TRUE(readFile("input.txt~") == sweep_.text.original);
                EXPECT_EQ(rightsOf("input.txt~"), inputRights);
            }
        }
        const std::vector<std::string> temporary = leftovers();
        std::multiset<std::string> beside;
        for (const std::string& name : temporary) {
            beside.insert(besideWhom(name));
        }
        EXPECT_LE(beside.count(sweep_.target()), sweep_.namedTemporaries ? 1u : 0u);
        EXPECT_LE(beside.count("input.txt~"), sweep_.backedUp() ? 1u : 0u);
        EXPECT_EQ(beside.size(), beside.count(sweep_.target()) + beside.count("input.txt~"));
        return temporary;
    }

private:
    testing::TempDir dir_;
    const Sweep& sweep_;
    ino_t inode_ = 0;
};

// The kinds of the calls that a run without failures makes, in order.
std::vector<Call> callsOfACleanRun(const Sweep& sweep) {
    const Scene scene(sweep);
    const std::string log = scene.path().string() + ".calls";
    const ChildRun run = runScripted(sweep, {"--log", log});
    EXPECT_EQ(run.status, sweep.cleanStatus()) << run.errors;
    EXPECT_EQ(run.errors, sweep.note());
    scene.expectFinished(true);
    std::vector<Call> calls;
    std::ifstream in(log);
    for (int kind; in >> kind;) {
        calls.push_back(static_cast<Call>(kind));
    }
    fs::remove(log);
    return calls;
}

// The one line of a failure: it names the file it concerns (the input, or
// with -o the output, or its backup) and says what failed, in the system's
// words for its error.
void expectFailureMessage(const Sweep& sweep, const std::string& errors, Call call,
                          SystemError error) {
    const std::string reason = call == Call::confirmIdentity && error == nameTakenByAnother
                                   ? replacedMeanwhile
                                   : nativeFileSystem().describe(error);
    std::set<std::string> lines = {"retrotext: " + sweep.shown() + ": " + reason + "\n"};
    if (!sweep.inPlace()) {
        lines.insert("retrotext: output.txt: " + reason + "\n");
    }
    if (sweep.backedUp()) {
        lines.insert("retrotext: " + sweep.shown() + "~: " + reason + "\n");
    }
    if (sweep.inTree) {
        lines.insert("retrotext: .: " + reason + "\n");
    }
    EXPECT_TRUE(lines.count(errors)) << errors;
}

bool writes(Call call) {
    switch (call) {
        case Call::openExisting:
        case Call::create:
        case Call::writeAt:
        case Call::erase:
        case Call::rename:
        case Call::link:
        case Call::replace:
        case Call::createTemporaryBeside:
        case Call::putTemporaryInPlace:
        case Call::openStreamForWriting:
        case Call::createTemporaryForNewFile:
            return true;
        default:
            return false;
    }
}

class RetrotextSweep : public ::testing::TestWithParam<Sweep> {};

TEST_P(RetrotextSweep, EveryCallFailingInTurnKeepsTheFileWholeAndTellsTheTruth) {
    const Sweep& sweep = GetParam();
    const std::vector<Call> calls = callsOfACleanRun(sweep);
    ASSERT_FALSE(calls.empty());
    if (sweep.inPlace() && sweep.text.converted == sweep.text.original) {
        // What it writes, if anything, goes to an unnamed temporary file,
        // which it drops: where there are none, it writes nothing.
        const auto seen = [&](Call call) {
            return writes(call) && call != Call::createTemporaryBeside &&
                   (call != Call::writeAt || sweep.namedTemporaries);
        };
        EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), seen))
            << "a file that stays as it is, or is skipped, is only read";
    }
    int faultPoints = 0;
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        const Call call = calls[k - 1];
        for (const SystemError error : testing::failuresOf(call)) {
            SCOPED_TRACE("call " + std::to_string(k) + " (kind " + testing::numberOf(call) +
                         ") fails with " + std::to_string(error));
            ++faultPoints;
            const Scene scene(sweep);
            const ChildRun run =
                runScripted(sweep, {"--fail-nth", std::to_string(k), std::to_string(error)});
            ASSERT_FALSE(run.killed);
            EXPECT_EQ(run.output, "");
            // A note that cannot be written is left out.
            const std::string note = call == Call::write ? "" : sweep.note();
            if (run.status == sweep.cleanStatus() && run.errors == note) {
                scene.expectFinished(sweep.inPlace() && call != Call::copyAccess);
            } else {
                EXPECT_EQ(run.status, 1);
                expectFailureMessage(sweep, run.errors, call, error);
                scene.expectAsBefore();
            }
        }
    }
    RecordProperty("faultPoints", faultPoints);
}

TEST_P(RetrotextSweep, KilledAfterAnyCallLeavesTheFileWholeForALaterRun) {
    const Sweep& sweep = GetParam();
    const std::vector<Call> calls = callsOfACleanRun(sweep);
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        SCOPED_TRACE("killed after call " + std::to_string(k));
        const Scene scene(sweep);
        const ChildRun killed = runScripted(sweep, {"--kill-after", std::to_string(k)});
        ASSERT_TRUE(killed.killed);
        const std::vector<std::string> temporary = scene.expectWholeAfterKill();
        const std::string leftover = temporary.empty() ? "" : readFile(temporary.front());

        // A later run finishes the job, and takes what is left over for no
        // file of its own even where it goes through the whole directory.
        const ChildRun again = runScripted(
            sweep.script(), sweep.inPlace() ? rerunOfTheFolder(sweep.text) : sweep.arguments());
        EXPECT_EQ(again.status, sweep.cleanStatus()) << again.errors;
        EXPECT_TRUE(readFile(sweep.target()) == sweep.finished());
        EXPECT_EQ(scene.leftovers(), temporary);
        if (!temporary.empty()) {
            EXPECT_TRUE(readFile(temporary.front()) == leftover);
        }
    }
    RecordProperty("crashPoints", static_cast<int>(calls.size()));
}

// Each text in place; the modes and the named temporary files where they
// make a difference: where a temporary file is made.
std::vector<Sweep> sweeps() {
    std::vector<Sweep> all;
    for (const Text& text : {emptyText, dosText, unixText, cpmWithJunk, binaryText, cp437Text}) {
        all.push_back({text, Mode::inPlace, false});
    }
    for (const Text& text : {dosText, cpmWithJunk, binaryText}) {
        all.push_back({text, Mode::inPlace, true});
    }
    for (const bool named : {false, true}) {
        all.push_back({dosText, Mode::withBackup, named});
    }
    all.push_back({cpmWithJunk, Mode::withCopiedBackup, false});
    for (const Text& text : {dosText, binaryText}) {
        all.push_back({text, Mode::inPlace, false, true});
    }
    all.push_back({dosText, Mode::withBackup, false, true});
    for (const Text& text : {dosText, unixText, binaryText, cp437Text}) {
        all.push_back({text, Mode::intoOutput, false});
    }
    all.push_back({dosText, Mode::intoOutput, true});
    for (const Mode mode : {Mode::inPlace, Mode::intoOutput}) {
        all.push_back({dosText, mode, false, false, true});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(OneFile, RetrotextSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<Sweep>& sweep) {
                             return sweep.param.name();
                         });

// An editor that saves by rename may put a new version under the name while
// the old one is converted, up to the moment the result takes the name: the
// new one keeps the name, and a backup is only ever of the file read.
struct Replacement {
    const char* name;
    std::vector<std::string> script;
    std::vector<std::string> arguments;
    Call before = Call::putTemporaryInPlace;
};

class ReplacedDuringTheRun : public ::testing::TestWithParam<Replacement> {};

TEST_P(ReplacedDuringTheRun, LeavesTheNewFileUnderTheNameAndSaysSo) {
    const Replacement& replacement = GetParam();
    const testing::TempDir dir;
    writeFile("input.txt", "one\r\ntwo\r\n");
    writeFile("input.txt~", oldBackup);
    writeFile("saved.txt", "the new version\r\n");
    std::vector<std::string> script = {"--rename-before", testing::numberOf(replacement.before),
                                       "1", "saved.txt", "input.txt"};
    script.insert(script.end(), replacement.script.begin(), replacement.script.end());
    std::vector<std::string> arguments = {"--to", "unix"};
    arguments.insert(arguments.end(), replacement.arguments.begin(), replacement.arguments.end());
    arguments.push_back("input.txt");

    const ChildRun run = runScripted(script, arguments);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "retrotext: input.txt: " + replacedMeanwhile + "\n");
    EXPECT_EQ(readFile("input.txt"), "the new version\r\n");
    const bool backedUp =
        replacement.before == Call::putTemporaryInPlace && !replacement.arguments.empty();
    EXPECT_EQ(readFile("input.txt~"), backedUp ? "one\r\ntwo\r\n" : oldBackup)
        << "a backup is of the file read";
    EXPECT_EQ(endtoend::namesHere(), (std::set<std::string>{"input.txt", "input.txt~"}));
}

INSTANTIATE_TEST_SUITE_P(
    OneFile, ReplacedDuringTheRun,
    ::testing::Values(Replacement{"InPlace", {}, {}},
                      Replacement{"NamedTemporaryFile", {"--named-temporaries"}, {}},
                      Replacement{"WithBackup", {}, {"--backup"}},
                      Replacement{"WithBackupAsItIsLinked", {}, {"--backup"}, Call::link}),
    testing::CaseName());

// Another program changes the tree between its listing and a file's turn,
// or the file while it is converted: what was not listed, or not read, is
// left as it is, and the file it concerns is named. One job at a time, so
// that the calls come in one order.
struct TreeChange {
    const char* name;
    std::vector<std::string> script;
    std::string errors;
    std::map<std::string, std::string> files;  // what each holds afterwards
    std::vector<std::string> arguments = {};
};

class ChangedDuringTheRun : public ::testing::TestWithParam<TreeChange> {};

TEST_P(ChangedDuringTheRun, TouchesNothingButWhatWasListedAndSaysSo) {
    const TreeChange& change = GetParam();
    const testing::TempDir dir;
    fs::create_directories("tree/sub");
    fs::create_directories("secret");
    writeFile("tree/a.txt", "a\r\n");
    writeFile("tree/sub/b.txt", "b\r\n");
    writeFile("secret/a.txt", "secret a\r\n");
    writeFile("secret/b.txt", "secret b\r\n");
    writeFile("other.txt", "other\r\n");
    std::vector<std::string> arguments = {"-j", "1", "-r", "--to", "unix"};
    arguments.insert(arguments.end(), change.arguments.begin(), change.arguments.end());
    arguments.push_back("tree");

    const ChildRun run = runScripted(change.script, arguments);

    EXPECT_EQ(run.errors, change.errors);
    EXPECT_EQ(run.status, 1);
    for (const auto& [name, text] : change.files) {
        EXPECT_EQ(readFile(name), text) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("secret"), fs::directory_iterator{}), 2)
        << "nothing made beside the files outside the tree";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("tree")) {
        EXPECT_FALSE(isTemporaryName(entry.path().filename().string())) << entry.path();
    }
}

const std::string linkInTheWay =
    "another program put a symbolic link in its way meanwhile; left as it is";

INSTANTIATE_TEST_SUITE_P(
    Tree, ChangedDuringTheRun,
    ::testing::Values(
        TreeChange{"FileBecomesALink",
                   {"--link-before", testing::numberOf(Call::openForReading), "1",
                    "../secret/a.txt", "tree/a.txt"},
                   "retrotext: tree/a.txt: " + linkInTheWay + "\n",
                   {{"secret/a.txt", "secret a\r\n"}, {"tree/sub/b.txt", "b\n"}}},
        // Listing opens tree and sub; the first job opens tree, the second
        // tree and then sub.
        TreeChange{
            "FolderBecomesALink",
            {"--link-before", testing::numberOf(Call::openDirectory), "5", "../secret", "tree/sub"},
            "retrotext: tree/sub/b.txt: " + linkInTheWay + "\n",
            {{"secret/b.txt", "secret b\r\n"}, {"tree/a.txt", "a\n"}},
            {"--backup"}},
        TreeChange{"CheckedFileBecomesALink",
                   {"--link-before", testing::numberOf(Call::openForReading), "1",
                    "../secret/a.txt", "tree/a.txt"},
                   "retrotext: tree/a.txt: " + linkInTheWay + "\n",
                   {{"tree/sub/b.txt", "b\r\n"}},
                   {"--check"}},
        TreeChange{"FileReplaced",
                   {"--rename-before", testing::numberOf(Call::openForReading), "1", "other.txt",
                    "tree/a.txt"},
                   "retrotext: tree/a.txt: " + replacedMeanwhile + "\n",
                   {{"tree/a.txt", "other\r\n"}, {"tree/sub/b.txt", "b\n"}}},
        TreeChange{
            "FileMovedAwayBeforeItsBackup",
            {"--rename-before", testing::numberOf(Call::link), "1", "tree/a.txt", "moved.txt"},
            "retrotext: tree/a.txt: " + nativeFileSystem().describe(ENOENT) + "\n",
            {{"moved.txt", "a\r\n"}, {"tree/sub/b.txt", "b\n"}},
            {"--backup"}},
        TreeChange{"FileBecomesAFifo",
                   {"--fifo-before", testing::numberOf(Call::openForReading), "1", "tree/a.txt"},
                   "retrotext: tree/a.txt: not a regular file; passed over\n",
                   {{"tree/sub/b.txt", "b\n"}}},
        // The stamp is taken as the file is opened, and again before the
        // result takes its place.
        TreeChange{
            "LineAppended",
            {"--append-before", testing::numberOf(Call::stamp), "2", "tree/a.txt", "more\r\n"},
            "retrotext: tree/a.txt: changed while it was converted; left as it is\n",
            {{"tree/a.txt", "a\r\nmore\r\n"}, {"tree/sub/b.txt", "b\n"}}}),
    testing::CaseName());

// What a folder holds, file by file, and what each link leads to.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            contents[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            contents[name] = readFile(entry.path().string());
        } else if (!entry.is_directory()) {
            contents[name] = "(special)";
        }
    }
    return contents;
}

// A file converted in place is read once, though a NUL further on could
// still make it binary: its result goes to an unnamed temporary file from
// the first block. Where the file system has no unnamed files, it is read to
// its end first. Either way a late NUL leaves it as it was, and nothing
// beside it.
TEST(InPlace, ReadsAFileOnceWhereTemporaryFilesCanBeUnnamed) {
    const testing::TempDir dir;
    std::string text;
    while (text.size() < 3 * ByteFile::bufferSize) {
        text += "a line of text\r\n";
    }
    const auto reads = [](const std::string& log) {
        std::ifstream in(log);
        int count = 0;
        for (int kind; in >> kind;) {
            count += static_cast<Call>(kind) == Call::readAt ? 1 : 0;
        }
        return count;
    };
    const std::string log = fs::absolute("calls").string();
    for (const bool named : {false, true}) {
        for (const std::string& tail : {std::string(), std::string(1, '\0')}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (tail.empty() ? "" : ", NUL"));
            writeFile("text.txt", text + tail);
            std::vector<std::string> script = {"--log", log};
            if (named) {
                script.push_back("--named-temporaries");
            }
            const ChildRun run = runScripted(script, {"-q", "--to", "unix", "text.txt"});
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(readFile("text.txt") == text + tail, !tail.empty());
            const auto blocks = static_cast<int>(
                (text.size() + tail.size() + ByteFile::bufferSize - 1) / ByteFile::bufferSize);
            if (named) {
                EXPECT_GT(reads(log), blocks);
            } else {
                EXPECT_EQ(reads(log), blocks);
            }
            fs::remove(log);
            EXPECT_EQ(endtoend::namesHere(), std::set<std::string>{"text.txt"});
        }
    }
}

// However many jobs run at once, a tree with backups of an earlier run,
// links, a FIFO and a file written to while it is converted comes out the
// same, with the same messages.
TEST(Jobs, OneOrEightGiveTheSameFilesAndMessages) {
    const testing::TempDir dir;
    std::map<std::string, ChildRun> runs;
    std::map<std::string, std::map<std::string, std::string>> trees;
    for (const std::string jobs : {"1", "8"}) {
        fs::create_directories(jobs + "/tree/sub");
        fs::current_path(jobs);
        for (const char* name : {"tree/a.txt", "tree/b.txt", "tree/sub/c.txt", "tree/sub/d.txt"}) {
            writeFile(name, std::string(name) + "\r\n");
            writeFile(std::string(name) + "~", "an earlier backup\r\n");
        }
        writeFile("tree/sub/grows.txt", linesOf("a line\r\n", 3 * buffer));
        writeFile("outside.txt", "outside\r\n");
        fs::create_symlink("../outside.txt", "tree/link.txt");
        ASSERT_EQ(::mkfifo("tree/fifo", 0644), 0);
        const std::vector<std::string> script = {"--append-on-first-read", "tree/sub/grows.txt",
                                                 "more\r\n"};
        runs[jobs] = runScripted(script, {"-j", jobs, "-v", "-b", "-r", "--to", "unix", "tree"});
        fs::current_path("..");
        trees[jobs] = contentsOf(jobs);
    }
    EXPECT_EQ(runs["1"].status, 1);
    EXPECT_EQ(runs["1"].errors, runs["8"].errors);
    EXPECT_EQ(runs["1"].status, runs["8"].status);
    EXPECT_TRUE(trees["1"] == trees["8"]);
    EXPECT_EQ(trees["1"]["tree/a.txt"], "tree/a.txt\n");
    EXPECT_EQ(trees["1"]["tree/a.txt~"], "tree/a.txt\r\n");
    EXPECT_EQ(trees["1"]["outside.txt"], "outside\r\n");
    EXPECT_EQ(trees["1"]["tree/sub/grows.txt"], linesOf("a line\r\n", 3 * buffer) + "more\r\n");
    EXPECT_NE(runs["1"].errors.find(
                  "retrotext: tree/sub/grows.txt: changed while it was converted; left as it is\n"),
              std::string::npos)
        << runs["1"].errors;
}

// Converting into another file or stream, a failure names the side it was
// on.
struct SideFailure {
    const char* name;
    Call call;
    int nth;
    SystemError error;
    const char* blamed;
    bool streams = false;  // from standard input to standard output
};

class FailingSide : public ::testing::TestWithParam<SideFailure> {};

TEST_P(FailingSide, IsNamedInTheMessage) {
    const SideFailure& side = GetParam();
    const testing::TempDir dir;
    writeFile("input.txt", "one\r\ntwo\r\n");
    writeFile("output.txt", oldOutput);
    const std::vector<std::string> script = {"--fail", testing::numberOf(side.call),
                                             std::to_string(side.nth), std::to_string(side.error)};
    const ChildRun run =
        side.streams ? runScripted(script, {"--to", "unix"}, "input.txt")
                     : runScripted(script, {"--to", "unix", "-o", "output.txt", "input.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "retrotext: " + std::string(side.blamed) + ": " +
                              nativeFileSystem().describe(side.error) + "\n");
    EXPECT_EQ(readFile("output.txt"), oldOutput);
}

INSTANTIATE_TEST_SUITE_P(
    IntoAnother, FailingSide,
    ::testing::Values(
        SideFailure{"OpeningTheInput", Call::openForReading, 1, EACCES, "input.txt"},
        SideFailure{"ReadingTheInput", Call::readAt, 1, EIO, "input.txt"},
        SideFailure{"CreatingTheOutput", Call::createTemporaryBeside, 1, EACCES, "output.txt"},
        SideFailure{"WritingTheOutput", Call::writeAt, 1, ENOSPC, "output.txt"},
        SideFailure{"PuttingTheOutputInPlace", Call::putTemporaryInPlace, 1, EXDEV, "output.txt"},
        SideFailure{"ReadingStandardInput", Call::read, 1, EIO, "standard input", true},
        SideFailure{"WritingStandardOutput", Call::write, 1, EPIPE, "standard output", true}),
    testing::CaseName());

}  // namespace
}  // namespace retrotext
