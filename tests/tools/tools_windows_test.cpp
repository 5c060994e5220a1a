// The four programs run end to end on what only Windows has: the raw command
// line, names that ignore letter case, devices under reserved names, volumes
// and disks, file attributes and security descriptors, error numbers above
// 255, and the mutex that runs in one directory take turns under.

#include <windows.h>
// After windows.h, whose types they use.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/scripted_platform.h"
#include "support/temp_dir.h"
#include "tools/tools.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::readFile;
using testing::writeFile;

TEST(Names, OwnFilesAreRefusedInAnyLetterCase) {
    testing::TempDir dir;
    writeFile("UXTEMP.$$$", "temp\r\n");
    writeFile("before.ux", "backup\r\n");
    for (const char* name : {"uxtemp.$$$", "BEFORE.UX", ".\\Before.Ux"}) {
        expectRefused(crstrip, name);
    }
    EXPECT_EQ(readFile("UXTEMP.$$$"), "temp\r\n");
    EXPECT_EQ(readFile("before.ux"), "backup\r\n");
}

TEST(OpenFailure, OfDevicesVolumesAndDisksNamesTheFileAndTouchesNothing) {
    testing::TempDir dir;
    for (const char* name : {"NUL", "CON", "\\\\.\\C:", "\\\\.\\PhysicalDrive0"}) {
        const ChildResult result = run(cradd, {name});
        EXPECT_EQ(result.output, std::string("Error opening file ") + name + "\r\n");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
    }
}

// The program's name ends where the C runtime ends it, at the first blank
// outside quotes, wherever in the name a quote opens; the file name follows.
TEST(Parameter, FollowsTheProgramsNameHoweverThatIsQuoted) {
    testing::TempDir dir;
    writeFile("with", "not named\r\n");
    const char* const commandLines[] = {
        "Z:\\dir\\\"dir with space\"\\crstrip.exe x.txt",
        "\"Z:\\dir with space\"\\crstrip.exe x.txt",
        "\"Z:\\dir with space\\crstrip.exe\"\tx.txt",
        "crstrip x.txt",
    };
    for (const char* commandLine : commandLines) {
        writeFile("x.txt", "x\r\n");
        const ChildResult result = testing::runCommandLine(pathOf(crstrip), commandLine);
        EXPECT_EQ(result.output, "") << commandLine;
        EXPECT_EQ(result.exitStatus, 0) << commandLine;
        EXPECT_EQ(readFile("x.txt"), "x\n") << commandLine;
    }
    // A quote that never closes takes the rest of the line into the name.
    EXPECT_EQ(testing::runCommandLine(pathOf(crstrip), "\"Z:\\crstrip.exe x.txt").output,
              "CRSTRIP V1.0 by the RetroText project\r\n"
              "Commandline CRSTRIP <filename>\r\n"
              "where filename is DOS text file to convert to Unix\r\n");
    EXPECT_EQ(readFile("with"), "not named\r\n");
}

// Windows' numbers go past 255: the whole number is shown, and the status
// is one that says neither success (0) nor a keyboard break (255).
TEST(FailureStop, ShowsNumbersAbove254WholeAndEndsWith254) {
    testing::TempDir dir;
    writeFile("in.txt", "a\r\n");
    for (const int number : {255, 512, 1176}) {
        const ChildResult result =
            testing::runProgram(testing::programInBuildTree("tests/scripted_tool"),
                                {"crstrip", "--fail", testing::numberOf(testing::Call::create), "1",
                                 std::to_string(number), "in.txt"});
        EXPECT_EQ(result.output, failureLine(number, "0112"));
        EXPECT_EQ(result.exitStatus, 254) << number;
    }
    EXPECT_EQ(readFile("in.txt"), "a\r\n");
}

constexpr DWORD hiddenAndSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Attributes belong to files, not names: the leftover's go with it, and the
// input's stay with its text.
TEST(TemporaryFile, LeftoverOfAnEarlierRunGoesHiddenSystemOrReadOnly) {
    testing::TempDir dir;
    writeFile("in.txt", "a\r\n");
    writeFile("UXTEMP.$$$", "left over");
    ASSERT_TRUE(SetFileAttributesA("in.txt", hiddenAndSystem));
    ASSERT_TRUE(SetFileAttributesA("UXTEMP.$$$", hiddenAndSystem | FILE_ATTRIBUTE_READONLY));
    const ChildResult result = run(crstrip, {"in.txt"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile("in.txt"), "a\n");
    EXPECT_EQ(GetFileAttributesA("in.txt") & ~FILE_ATTRIBUTE_ARCHIVE, hiddenAndSystem);
    EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
}

// A further name of another file is no leftover: that file keeps its text.
TEST(TemporaryFile, NameTakenByAnotherFilesLinkStopsAndTouchesNothing) {
    testing::TempDir dir;
    writeFile("in.txt", "a\r\n");
    writeFile("other.txt", "not yours\r\n");
    fs::create_hard_link("other.txt", "UXTEMP.$$$");
    const ChildResult result = run(crstrip, {"in.txt"});
    EXPECT_EQ(result.output, failureLine(ERROR_FILE_EXISTS, "0112"));
    EXPECT_EQ(result.exitStatus, ERROR_FILE_EXISTS);
    EXPECT_EQ(readFile("other.txt"), "not yours\r\n");
    EXPECT_EQ(readFile("in.txt"), "a\r\n");
    EXPECT_FALSE(fs::exists("before.ux"));
}

constexpr SECURITY_INFORMATION ownerGroupAndAccess =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

std::string securityDescriptorOf(const char* name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    LPSTR text = nullptr;
    if (GetNamedSecurityInfoA(name, SE_FILE_OBJECT, ownerGroupAndAccess, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, ownerGroupAndAccess, &text, nullptr)) {
        ADD_FAILURE() << "no security descriptor for " << name;
    }
    const std::string result = text ? text : "";
    LocalFree(text);
    LocalFree(descriptor);
    return result;
}

std::string thisUsersSid() {
    HANDLE token = nullptr;
    alignas(TOKEN_USER) char user[256];
    DWORD size = 0;
    LPSTR text = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
        !GetTokenInformation(token, TokenUser, user, sizeof user, &size) ||
        !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text)) {
        ADD_FAILURE() << "no user";
    }
    CloseHandle(token);
    const std::string result = text ? text : "";
    LocalFree(text);
    return result;
}

// The file's own ACL, inherited from nowhere: for this user and the system
// alone.
void giveUnusualAccess(const char* name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::string access = "D:P(A;;FA;;;SY)(A;;FA;;;" + thisUsersSid() + ")";
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        access.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_TRUE(SetFileSecurityA(name, DACL_SECURITY_INFORMATION, descriptor));
    LocalFree(descriptor);
}

TEST(Attributes, ConvertedFileKeepsTheInputsSecurityDescriptor) {
    testing::TempDir dir;
    writeFile("in.txt", "a\r\n");
    giveUnusualAccess("in.txt");
    const std::string original = securityDescriptorOf("in.txt");
    writeFile("fresh.txt", "");
    ASSERT_NE(original, securityDescriptorOf("fresh.txt")) << "what any new file gets";
    EXPECT_EQ(run(crstrip, {"in.txt"}).exitStatus, 0);
    EXPECT_EQ(readFile("in.txt"), "a\n");
    EXPECT_EQ(securityDescriptorOf("in.txt"), original);
}

// False where the system does not let this user make symbolic links (only
// an administrator, or anyone in developer mode from Windows 10 1703 on),
// and under wine, which makes none and says it did.
bool makeSymbolicLink(const char* link, const char* target) {
    if (!CreateSymbolicLinkA(link, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        !CreateSymbolicLinkA(link, target, 0)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesA(link);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST(Names, ASymbolicLinkIsFollowedAndStaysALink) {
    testing::TempDir dir;
    fs::create_directory("sub");
    writeFile("sub\\text.txt", "a\r\n");
    if (!makeSymbolicLink("link.txt", "sub\\text.txt")) {
        GTEST_SKIP() << "no symbolic links here";
    }
    const ChildResult result = run(crstrip, {"link.txt"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile("sub\\text.txt"), "a\n");
    EXPECT_TRUE(GetFileAttributesA("link.txt") & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(readFile("before.ux"), "a\r\n");
}

// The temporary and backup names are shared by every run in a directory,
// and by CRADD and CRSTRIP with each other: runs at once take turns.
TEST(ParallelRuns, InOneDirectoryTakeTurns) {
    testing::TempDir dir;
    constexpr int runsAtOnce = 8;
    constexpr int files = 5 * runsAtOnce;
    const auto nameOf = [](int i) { return std::to_string(i) + ".txt"; };
    const auto unixText = [](int i) { return std::to_string(i) + "\nline\n"; };
    const auto dosText = [](int i) { return std::to_string(i) + "\r\nline\r\n"; };
    std::set<std::string> originals;
    for (int i = 0; i < files; ++i) {
        const std::string text = i % 2 == 0 ? unixText(i) : dosText(i);
        writeFile(nameOf(i), text);
        originals.insert(text);
    }
    std::vector<ChildResult> results(files);
    std::vector<std::thread> runners;
    for (int first = 0; first < runsAtOnce; ++first) {
        runners.emplace_back([&, first] {
            for (int i = first; i < files; i += runsAtOnce) {
                results[i] = run(i % 2 == 0 ? cradd : crstrip, {nameOf(i)});
            }
        });
    }
    for (std::thread& runner : runners) {
        runner.join();
    }
    for (int i = 0; i < files; ++i) {
        EXPECT_EQ(results[i].output, "") << nameOf(i);
        EXPECT_EQ(readFile(nameOf(i)), i % 2 == 0 ? dosText(i) : unixText(i)) << nameOf(i);
    }
    EXPECT_FALSE(fs::exists("UXTEMP.$$$"));
    EXPECT_TRUE(originals.count(readFile("before.ux")));
}

}  // namespace
}  // namespace retrotext::endtoend
