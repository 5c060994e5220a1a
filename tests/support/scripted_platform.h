#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/platform.h"

namespace retrotext::testing {

// The platform calls that can fail, in the order of Platform's declarations.
enum class Call {
    openExisting,
    resolveLink,
    create,
    readAt,
    writeAt,
    size,
    close,
    erase,
    rename,
    link,
    replace,
    lockCurrentDirectory,
    identify,
    confirmIdentity,
    copyAccess,
    copyAttributes,
    writeStandardOutput,
    count
};

// A call's kind as scripted_tool takes it on its command line.
inline std::string numberOf(Call call) {
    return std::to_string(static_cast<int>(call));
}

// The real platform with a script on top: any call can be made to fail with
// any number, or the process killed right after it, and standard output can
// be kept instead of written.
class ScriptedPlatform final : public Platform {
public:
    explicit ScriptedPlatform(Platform& real) : real_(real) {}

    // The nth call of that kind (from 1) fails with number and does nothing
    // (a close still closes, as a real one does).
    void failCall(Call call, ErrorNumber number, int nth = 1);
    // The same for the nth call of any kind.
    void failNthCall(int nth, ErrorNumber number) { nthFailure_ = {nth, number}; }
    // Right after the nth call of any kind is done, the process is killed:
    // nothing written out, nothing cleaned up.
    void killAfterNthCall(int nth) { killAfter_ = nth; }
    // When the process exits, the kinds of all calls made go to this file,
    // one number a line.
    void logCallsTo(std::string path) { callLog_ = std::move(path); }
    // The nth call of writeAt succeeds but writes nothing.
    void writeNothingAt(int nth) { emptyWrite_ = nth; }
    // Sizes are reported this much larger than they are.
    void addToReportedSizes(std::uint64_t extra) { extraSize_ = extra; }
    // Right before the nth call of that kind, `from` is renamed to `to`, as
    // another program might do at that moment, or the user breaks in.
    void renameBefore(Call call, int nth, std::string from, std::string to) {
        renameBefore_ = {{call, nth}, std::move(from), std::move(to)};
    }
    void breakBefore(Call call, int nth) { breakBefore_ = {call, nth}; }
    // Standard output is kept in outputWrites, one entry per write, and
    // reported as a character device or not.
    void keepStandardOutput(bool asDevice);

    int callsOf(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
    const std::vector<std::string>& outputWrites() const { return outputWrites_; }
    // Where each file write began, and how many bytes it was given.
    struct FileWrite {
        std::uint64_t offset;
        std::size_t size;
    };
    const std::vector<FileWrite>& fileWrites() const { return fileWrites_; }

    std::string argumentText() override { return real_.argumentText(); }
    ErrorNumber openExisting(const std::string& name, FileHandle& handle) override;
    ErrorNumber resolveLink(const std::string& name, std::string& target) override;
    ErrorNumber create(const std::string& name, FileHandle ownedLike,
                       FileHandle& handle) override;
    ErrorNumber readAt(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> into,
                       std::size_t& got) override;
    ErrorNumber writeAt(FileHandle handle, std::uint64_t offset,
                        std::span<const std::uint8_t> bytes, std::size_t& written) override;
    ErrorNumber size(FileHandle handle, std::uint64_t& bytes) override;
    ErrorNumber close(FileHandle handle) override;
    ErrorNumber erase(const std::string& name) override;
    ErrorNumber rename(const std::string& from, const std::string& to) override;
    ErrorNumber link(const std::string& from, const std::string& to) override;
    ErrorNumber replace(const std::string& from, const std::string& to) override;
    ErrorNumber lockCurrentDirectory() override;
    ErrorNumber identify(FileHandle handle, FileIdentity& identity) override;
    ErrorNumber identify(const std::string& name, FileIdentity& identity) override;
    ErrorNumber confirmIdentity(const std::string& name, const FileIdentity& expected) override;
    ErrorNumber copyAccess(FileHandle from, FileHandle to) override;
    ErrorNumber copyAttributes(const std::string& from, const std::string& to) override;
    ErrorNumber writeStandardOutput(std::span<const std::uint8_t> bytes,
                                    std::size_t& written) override;
    bool standardOutputIsDevice() override;
    void takeOverBreakAndDeviceErrors(void (*onBreak)()) override;
    void giveBackBreakAndDeviceErrors() override;
    [[noreturn]] void exitProcess(int status) override;

private:
    struct Failure {
        Call call;
        int nth;
        ErrorNumber number;
    };
    struct Moment {
        Call call = Call::count;
        int nth = 0;
    };
    struct RenameBefore {
        Moment moment;
        std::string from;
        std::string to;
    };
    struct NthFailure {
        int nth = 0;
        ErrorNumber number = 0;
    };

    // Every call goes through here: counted and logged, failed if the script
    // says so, else made for real, and the process killed after it if the
    // script says so.
    ErrorNumber through(Call call, const std::function<ErrorNumber()>& realCall);
    ErrorNumber scriptedFailure(Call call) const;
    bool isNow(const Moment& moment, Call call) const {
        return moment.call == call && callsOf(call) == moment.nth;
    }

    Platform& real_;
    std::array<int, static_cast<std::size_t>(Call::count)> counts_{};
    std::vector<Call> calls_;
    std::vector<Failure> failures_;
    NthFailure nthFailure_;
    int killAfter_ = 0;
    std::string callLog_;
    int emptyWrite_ = 0;
    std::uint64_t extraSize_ = 0;
    RenameBefore renameBefore_;
    Moment breakBefore_;
    void (*onBreak_)() = nullptr;
    bool keepOutput_ = false;
    bool outputIsDevice_ = false;
    std::vector<std::string> outputWrites_;
    std::vector<FileWrite> fileWrites_;
};

}  // namespace retrotext::testing
