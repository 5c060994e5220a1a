#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "io/platform.h"

namespace retrotext::testing {

// The calls of the platform that can fail, file calls and process calls.
enum class Call {
    resolveLink,
    openExisting,
    openForReading,
    create,
    readAt,
    writeAt,
    read,
    write,
    size,
    sizeOf,
    close,
    erase,
    rename,
    link,
    replace,
    identify,
    confirmIdentity,
    copyAccess,
    copyAttributes,
    kindOf,
    listDirectory,
    openDirectory,
    stamp,
    createTemporaryBeside,
    putTemporaryInPlace,
    discardTemporary,
    lockCurrentDirectory,
    openStreamForWriting,
    createTemporaryForNewFile,
    setTimes,
    replaceIfStill,
    count
};

// The errors that a call of that kind can really give, for the sweeps that
// make each call fail in turn.
std::vector<SystemError> failuresOf(Call call);

// A call's kind as scripted_tool takes it on its command line.
inline std::string numberOf(Call call) {
    return std::to_string(static_cast<int>(call));
}

// The real platform with a script on top: any call can be made to fail with
// any error, or the process killed right after it, and standard output can
// be kept instead of written.
class ScriptedPlatform final : public FileSystem, public Process {
public:
    explicit ScriptedPlatform(const Platform& real) : files_(real.files), process_(real.process) {}

    Platform platform() { return {*this, *this}; }

    // The nth call of that kind (from 1) fails with error and does nothing
    // (but what a real one does all the same: a close still closes).
    void failCall(Call call, SystemError error, int nth = 1);
    // The same for the nth call of any kind.
    void failNthCall(int nth, SystemError error) { nthFailure_ = {nth, error}; }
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
    // Right before the nth call of that kind, `action` is done, as another
    // program might do it at that moment: `from` renamed to `to`, say; or
    // the user breaks in.
    void doBefore(Call call, int nth, std::function<void()> action) {
        doBefore_ = {{call, nth}, std::move(action)};
    }
    void renameBefore(Call call, int nth, std::string from, std::string to);
    // The first time the file of that path is read from, `text` is added
    // to its end right before: another program writing to it while it is
    // converted, whichever job converts it.
    void appendOnFirstRead(std::string path, std::string text) {
        appendOnRead_ = {std::move(path), std::move(text), std::nullopt};
    }
    void breakBefore(Call call, int nth) { breakBefore_ = {call, nth}; }
    // The program sees these arguments instead of the process's own, as if
    // its command line held them alone.
    void giveArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    // Temporary files get a name from the start, as on a file system without
    // unnamed files (or on Windows), so that one can be left behind.
    void nameTemporaryFiles() { nameTemporaries_ = true; }
    // Standard output is kept in outputWrites, one entry per write, and
    // reported as a character device or not.
    void keepStandardOutput(bool asDevice);
    // The same, reported as a terminal, which is a character device.
    void keepStandardOutputOnTerminal() {
        keepStandardOutput(true);
        outputIsTerminal_ = true;
    }
    // Each read of a file at an offset waits this long first, as from a
    // slow disk, so that a run lasts long enough to show what only a long
    // one shows.
    void slowReads(std::chrono::milliseconds each) { readDelay_ = each; }

    int callsOf(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
    const std::vector<std::string>& outputWrites() const { return outputWrites_; }
    // Where each file write began, and how many bytes it was given.
    struct FileWrite {
        std::uint64_t offset;
        std::size_t size;
    };
    const std::vector<FileWrite>& fileWrites() const { return fileWrites_; }

    SystemError resolveLink(const std::string& name, std::string& target) override;
    SystemError openExisting(const FileName& name, FileHandle& handle) override;
    SystemError openForReading(const FileName& name, FileHandle& handle) override;
    SystemError create(const FileName& name, FileHandle ownedLike, FileHandle& handle) override;
    SystemError readAt(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> into,
                       std::size_t& got) override;
    SystemError writeAt(FileHandle handle, std::uint64_t offset,
                        std::span<const std::uint8_t> bytes, std::size_t& written) override;
    SystemError read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) override;
    SystemError write(FileHandle handle, std::span<const std::uint8_t> bytes,
                      std::size_t& written) override;
    SystemError size(FileHandle handle, std::uint64_t& bytes) override;
    SystemError sizeOf(const FileName& name, std::uint64_t& bytes) override;
    bool isCharacterDevice(FileHandle handle) override;
    SystemError close(FileHandle handle) override;
    SystemError erase(const FileName& name) override;
    SystemError rename(const std::string& from, const std::string& to) override;
    SystemError link(const FileName& from, const FileName& to) override;
    SystemError replace(const FileName& from, const FileName& to) override;
    SystemError replaceIfStill(const FileName& from, const FileName& to,
                               const FileIdentity& expected) override;
    SystemError identify(FileHandle handle, FileIdentity& identity) override;
    SystemError identify(const FileName& name, FileIdentity& identity) override;
    SystemError confirmIdentity(const FileName& name, const FileIdentity& expected) override;
    SystemError copyAccess(FileHandle from, FileHandle to) override;
    SystemError copyAttributes(const std::string& from, const std::string& to) override;
    SystemError kindOf(const std::string& name, FileKind& kind) override;
    SystemError stamp(FileHandle handle, FileStamp& stamp) override;
    SystemError setTimes(FileHandle handle, const FileStamp& times) override;
    SystemError openDirectory(const FileName& name, Directory& directory) override;
    SystemError listDirectory(const Directory& directory,
                              std::vector<DirectoryEntry>& entries) override;
    bool isTerminal(FileHandle handle) override {
        return keepOutput_ && isStandardOutput(handle) ? outputIsTerminal_
                                                       : files_.isTerminal(handle);
    }
    SystemError createTemporaryBeside(const FileName& file, FileHandle ownedLike,
                                      TemporaryFile& temporary, TemporaryNaming naming) override;
    SystemError putTemporaryInPlace(TemporaryFile& temporary, const FileName& name,
                                    const std::optional<FileIdentity>& replacing) override;
    SystemError discardTemporary(TemporaryFile& temporary) override;
    std::string describe(SystemError error) override { return files_.describe(error); }
    SystemError openStreamForWriting(const std::string& name, FileHandle& handle) override;
    SystemError createTemporaryForNewFile(const FileName& file, FileHandle modeLike,
                                          TemporaryFile& temporary) override;
    bool ownedAlike(FileHandle file, FileHandle model) override {
        return files_.ownedAlike(file, model);
    }

    std::string argumentText() override;
    std::vector<std::string> arguments() override {
        return arguments_ ? *arguments_ : process_.arguments();
    }
    bool characterSetIsUtf8() override { return process_.characterSetIsUtf8(); }
    FileHandle standardStream(StandardStream stream) override {
        return process_.standardStream(stream);
    }
    SystemError closedAtStart(StandardStream stream) override {
        return process_.closedAtStart(stream);
    }
    void takeOverBreakAndDeviceErrors(void (*onBreak)()) override;
    void giveBackBreakAndDeviceErrors() override;
    void failWritesPastTheFileSizeLimit() override { process_.failWritesPastTheFileSizeLimit(); }
    [[noreturn]] void exitProcess(int status) override;
    SystemError lockCurrentDirectory() override;

private:
    struct Failure {
        Call call;
        int nth;
        SystemError error;
    };
    struct NthFailure {
        int nth = 0;
        SystemError error = 0;
    };
    struct Moment {
        Call call = Call::count;
        int nth = 0;
    };
    struct DoBefore {
        Moment moment;
        std::function<void()> action;
    };

    // Every call goes through here, one at a time where a program has
    // several threads: counted and logged, failed if the script says so
    // (with what a real one does even when it fails still done), else made
    // for real, and the process killed after it if the script says so.
    SystemError through(Call call, const std::function<SystemError()>& realCall,
                        const std::function<void()>& doneWhenFailing = {});
    SystemError scriptedFailure(Call call) const;
    // A temporary file with a name from the start, as where the file system
    // has no unnamed files.
    SystemError createNamedTemporary(const FileName& file, FileHandle ownedLike,
                                     TemporaryFile& temporary);
    bool isNow(const Moment& moment, Call call) const {
        return moment.call == call && callsOf(call) == moment.nth;
    }
    bool isStandardOutput(FileHandle handle) {
        return handle.value == process_.standardStream(StandardStream::output).value;
    }

    FileSystem& files_;
    Process& process_;
    std::recursive_mutex oneAtATime_;
    std::array<int, static_cast<std::size_t>(Call::count)> counts_{};
    std::vector<Call> calls_;
    std::vector<Failure> failures_;
    NthFailure nthFailure_;
    int killAfter_ = 0;
    std::string callLog_;
    int emptyWrite_ = 0;
    std::uint64_t extraSize_ = 0;
    DoBefore doBefore_;
    struct AppendOnRead {
        std::string path;
        std::string text;
        std::optional<std::intptr_t> handle;  // once the file is opened
    };
    AppendOnRead appendOnRead_;
    Moment breakBefore_;
    void (*onBreak_)() = nullptr;
    std::optional<std::vector<std::string>> arguments_;
    bool nameTemporaries_ = false;
    bool keepOutput_ = false;
    bool outputIsDevice_ = false;
    bool outputIsTerminal_ = false;
    std::chrono::milliseconds readDelay_{0};
    std::vector<std::string> outputWrites_;
    std::vector<FileWrite> fileWrites_;
};

}  // namespace retrotext::testing
