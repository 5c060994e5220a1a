/*
 * Passes file and process operations on to the real ones, and makes chosen ones fail, come late or
 * meet a change made just before them. Nearly every operation goes through through(), which counts
 * the call, runs what is due before it, records it in calls_ and then either gives a scripted
 * error or does the real work. The scripting methods only store what is looked up later, so they
 * have to be called before the operation they are meant for. exitProcess() writes the recorded
 * calls to a file if one was named.
 */
#include "support/scripted_platform.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "io/temporary_names.h"
#include "support/child_process.h"
#include "support/system_numbers.h"

namespace retrotext::testing {

// The errors that each kind of call can really give.
std::vector<SystemError> failuresOf(Call call) {
    switch (call) {
        case Call::openExisting:
        case Call::openForReading:
            return {ENOENT, EACCES, EMFILE};
        case Call::resolveLink:
            return {ENOENT, ELOOP};
        case Call::create:
            return {EACCES, EEXIST, noSpace};
        case Call::readAt:
        case Call::read:
        case Call::size:
        case Call::close:
            return {ioError};
        case Call::sizeOf:
            return {ENOENT, ioError};
        case Call::writeAt:
            return {noSpace, ioError};
        case Call::erase:
            return {ENOENT, EACCES};
        case Call::rename:
            return {EXDEV, EEXIST, EACCES};
        case Call::link:
            return {EXDEV, EEXIST, EACCES, linksUnsupported};
        case Call::replace:
            return {EXDEV, EACCES};
        case Call::replaceIfStill:
            return {EXDEV, EACCES, nameTakenByAnother};
        case Call::lockCurrentDirectory:
            return {ENOLCK, EBADF};
        case Call::identify:
            return {ENOENT, ioError};
        case Call::confirmIdentity:
            return {ENOENT, EEXIST};
        case Call::copyAccess:
        case Call::copyAttributes:
            return {EPERM};
        case Call::kindOf:
            return {ENOENT, EACCES};
        case Call::listDirectory:
            return {EACCES, ioError};
        case Call::openDirectory:
            return {ENOENT, EACCES, EMFILE};
        case Call::stamp:
            return {ioError};
        case Call::createTemporaryBeside:
            return {EACCES, noSpace, EROFS};
        case Call::putTemporaryInPlace:
            return {noSpace, ioError, EXDEV, EACCES};
        case Call::discardTemporary:
            return {ioError};
        case Call::write:
            return {ioError, EPIPE};
        case Call::openStreamForWriting:
            return {ENXIO, EACCES, EEXIST};
        case Call::createTemporaryForNewFile:
            return {EACCES, noSpace, EROFS};
        case Call::setTimes:
            return {EPERM, ioError};
        // `count` is no kind of call and gives an empty list. With no default here, a compiler
        // that checks switches over enumerations can point to a kind that was left out.
        case Call::count:
            break;
    }
    return {};
}

void ScriptedPlatform::renameBefore(Call call, int nth, std::string from, std::string to) {
    doBefore(call, nth, [from = std::move(from), to = std::move(to)] {
        std::error_code ignored;
        std::filesystem::rename(from, to, ignored);
    });
}

void ScriptedPlatform::failCall(Call call, SystemError error, int nth) {
    // Entries add up, so one run can fail several calls; if two name the same call, the first one
    // added counts.
    failures_.push_back({call, nth, error});
}

void ScriptedPlatform::keepStandardOutput(bool asDevice) {
    keepOutput_ = true;
    outputIsDevice_ = asDevice;
}

SystemError ScriptedPlatform::scriptedFailure(Call call) const {
    // Both numbers count from 1 and include the call under way, which through() has recorded
    // already. After create and writeAt, a second writeAt makes calls_.size() 3: an nthFailure_ of
    // 3 hits it whatever its kind, and so does a failure set for the second writeAt. The position
    // among all calls is looked at first.
    if (static_cast<int>(calls_.size()) == nthFailure_.nth) {
        return nthFailure_.error;
    }
    for (const Failure& failure : failures_) {
        if (failure.call == call && failure.nth == callsOf(call)) {
            return failure.error;
        }
    }
    return 0;
}

SystemError ScriptedPlatform::through(Call call, const std::function<SystemError()>& realCall,
                                      const std::function<void()>& doneWhenFailing) {
    // Held through the real operation too, so calls from several threads run one after another.
    // Being recursive, the mutex lets an action or a break handler call the platform again on this
    // thread.
    const std::lock_guard<std::recursive_mutex> lock(oneAtATime_);
    ++counts_[static_cast<std::size_t>(call)];
    // The count went up first, so this call is already included when the moment is compared. The
    // action runs before the real operation, which therefore meets the changed file.
    if (isNow(doBefore_.moment, call) && doBefore_.action) {
        doBefore_.action();
    }
    if (isNow(breakBefore_, call)) {
        onBreak_();
    }
    calls_.push_back(call);
    // On a scripted error the real operation does not happen at all; `doneWhenFailing` does what
    // must happen even so, such as freeing a handle.
    SystemError error = scriptedFailure(call);
    if (error == 0) {
        error = realCall();
    } else if (doneWhenFailing) {
        doneWhenFailing();
    }
    // Checked last: the nth call has had its effect, or its scripted failure, when the process
    // dies, but its caller never sees the result.
    if (static_cast<int>(calls_.size()) == killAfter_) {
        killThisProcess();
    }
    return error;
}

SystemError ScriptedPlatform::resolveLink(const std::string& name, std::string& target) {
    return through(Call::resolveLink, [&] { return files_.resolveLink(name, target); });
}

SystemError ScriptedPlatform::openExisting(const FileName& name, FileHandle& handle) {
    return through(Call::openExisting, [&] { return files_.openExisting(name, handle); });
}

SystemError ScriptedPlatform::openForReading(const FileName& name, FileHandle& handle) {
    return through(Call::openForReading, [&] {
        const SystemError error = files_.openForReading(name, handle);
        // Only the first successful open of exactly this path is remembered. Once readAt() has
        // appended, the handle is -1 and not empty, so a later open does not start it again.
        if (error == 0 && name.path == appendOnRead_.path && !appendOnRead_.handle) {
            appendOnRead_.handle = handle.value;
        }
        return error;
    });
}

SystemError ScriptedPlatform::create(const FileName& name, FileHandle ownedLike,
                                     FileHandle& handle) {
    return through(Call::create, [&] { return files_.create(name, ownedLike, handle); });
}

SystemError ScriptedPlatform::readAt(FileHandle handle, std::uint64_t offset,
                                     std::span<std::uint8_t> into, std::size_t& got) {
    // Slept outside the lock, so a slow read does not hold up the calls of other threads.
    std::this_thread::sleep_for(readDelay_);
    return through(Call::readAt, [&] {
        if (appendOnRead_.handle == handle.value) {
            // The stream is a temporary, closed and so flushed at the end of the statement; the
            // read that follows can already find the new bytes.
            std::ofstream(appendOnRead_.path, std::ios::binary | std::ios::app)
                << appendOnRead_.text;
            appendOnRead_.handle = -1;  // no handle is
        }
        return files_.readAt(handle, offset, into, got);
    });
}

SystemError ScriptedPlatform::writeAt(FileHandle handle, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes, std::size_t& written) {
    return through(Call::writeAt, [&] {
        // Notes what was asked for, not what got written. A write that fails as scripted never
        // comes here and is not noted.
        fileWrites_.push_back({offset, bytes.size()});
        // Success with 0 bytes written: the file stays as it is, and the caller has to cope with
        // no progress.
        if (callsOf(Call::writeAt) == emptyWrite_) {
            written = 0;
            return SystemError{0};
        }
        return files_.writeAt(handle, offset, bytes, written);
    });
}

SystemError ScriptedPlatform::read(FileHandle handle, std::span<std::uint8_t> into,
                                   std::size_t& got) {
    return through(Call::read, [&] { return files_.read(handle, into, got); });
}

SystemError ScriptedPlatform::write(FileHandle handle, std::span<const std::uint8_t> bytes,
                                    std::size_t& written) {
    return through(Call::write, [&] {
        // Kept output is taken whole, one entry for each call, and does not reach the real
        // standard output. Other handles are written as usual.
        if (!keepOutput_ || !isStandardOutput(handle)) {
            return files_.write(handle, bytes, written);
        }
        outputWrites_.emplace_back(bytes.begin(), bytes.end());
        written = bytes.size();
        return SystemError{0};
    });
}

SystemError ScriptedPlatform::size(FileHandle handle, std::uint64_t& bytes) {
    return through(Call::size, [&] {
        const SystemError error = files_.size(handle, bytes);
        // A file of 100 bytes with an extraSize_ of 10 reports 110, more than can be read from it.
        // sizeOf() stays with the real size.
        bytes += extraSize_;
        return error;
    });
}

SystemError ScriptedPlatform::sizeOf(const FileName& name, std::uint64_t& bytes) {
    return through(Call::sizeOf, [&] { return files_.sizeOf(name, bytes); });
}

// Not a counted call: it goes round through(), so it can neither be scripted to fail nor shift the
// numbers of the others.
bool ScriptedPlatform::isCharacterDevice(FileHandle handle) {
    return keepOutput_ && isStandardOutput(handle) ? outputIsDevice_
                                                   : files_.isCharacterDevice(handle);
}

SystemError ScriptedPlatform::close(FileHandle handle) {
    // The handle is closed even when the failure is scripted; otherwise each such failure would
    // leave one open.
    return through(
        Call::close, [&] { return files_.close(handle); }, [&] { files_.close(handle); });
}

SystemError ScriptedPlatform::erase(const FileName& name) {
    return through(Call::erase, [&] { return files_.erase(name); });
}

SystemError ScriptedPlatform::rename(const std::string& from, const std::string& to) {
    return through(Call::rename, [&] { return files_.rename(from, to); });
}

SystemError ScriptedPlatform::link(const FileName& from, const FileName& to) {
    return through(Call::link, [&] { return files_.link(from, to); });
}

SystemError ScriptedPlatform::replace(const FileName& from, const FileName& to) {
    return through(Call::replace, [&] { return files_.replace(from, to); });
}

SystemError ScriptedPlatform::replaceIfStill(const FileName& from, const FileName& to,
                                             const FileIdentity& expected) {
    return through(Call::replaceIfStill, [&] { return files_.replaceIfStill(from, to, expected); });
}

SystemError ScriptedPlatform::identify(FileHandle handle, FileIdentity& identity) {
    return through(Call::identify, [&] { return files_.identify(handle, identity); });
}

SystemError ScriptedPlatform::identify(const FileName& name, FileIdentity& identity) {
    // Counts as the same kind as identify() for a handle, so the nth identify is numbered over
    // both.
    return through(Call::identify, [&] { return files_.identify(name, identity); });
}

SystemError ScriptedPlatform::confirmIdentity(const FileName& name, const FileIdentity& expected) {
    return through(Call::confirmIdentity, [&] { return files_.confirmIdentity(name, expected); });
}

SystemError ScriptedPlatform::copyAccess(FileHandle from, FileHandle to) {
    return through(Call::copyAccess, [&] { return files_.copyAccess(from, to); });
}

SystemError ScriptedPlatform::copyAttributes(const std::string& from, const std::string& to) {
    return through(Call::copyAttributes, [&] { return files_.copyAttributes(from, to); });
}

SystemError ScriptedPlatform::kindOf(const std::string& name, FileKind& kind) {
    return through(Call::kindOf, [&] { return files_.kindOf(name, kind); });
}

SystemError ScriptedPlatform::stamp(FileHandle handle, FileStamp& stamp) {
    return through(Call::stamp, [&] { return files_.stamp(handle, stamp); });
}

SystemError ScriptedPlatform::setTimes(FileHandle handle, const FileStamp& times) {
    return through(Call::setTimes, [&] { return files_.setTimes(handle, times); });
}

SystemError ScriptedPlatform::openDirectory(const FileName& name, Directory& directory) {
    return through(Call::openDirectory, [&] { return files_.openDirectory(name, directory); });
}

SystemError ScriptedPlatform::listDirectory(const Directory& directory,
                                            std::vector<DirectoryEntry>& entries) {
    return through(Call::listDirectory, [&] { return files_.listDirectory(directory, entries); });
}

// Named temporaries stand for a file system without unnamed files.
SystemError ScriptedPlatform::createTemporaryBeside(const FileName& file, FileHandle ownedLike,
                                                    TemporaryFile& temporary,
                                                    TemporaryNaming naming) {
    return through(Call::createTemporaryBeside, [&] {
        // No unnamed file is tried here: a caller that accepts no other gets unnamedUnsupported,
        // and the rest get a file with a name.
        if (nameTemporaries_) {
            return naming == TemporaryNaming::unnamedOnly
                       ? unnamedUnsupported
                       : createNamedTemporary(file, ownedLike, temporary);
        }
        return files_.createTemporaryBeside(file, ownedLike, temporary, naming);
    });
}

// Named, the temporary file for a new one is made as create() makes any,
// for its owner alone.
SystemError ScriptedPlatform::createTemporaryForNewFile(const FileName& file, FileHandle modeLike,
                                                        TemporaryFile& temporary) {
    return through(Call::createTemporaryForNewFile, [&] {
        return nameTemporaries_ ? createNamedTemporary(file, {}, temporary)
                                : files_.createTemporaryForNewFile(file, modeLike, temporary);
    });
}

SystemError ScriptedPlatform::createNamedTemporary(const FileName& file, FileHandle ownedLike,
                                                   TemporaryFile& temporary) {
    TemporaryFile named{{}, temporaryNameBeside(file)};
    // This is files_.create(), not create(), so only the temporary's own kind of call is counted.
    // `temporary` is set on success and stays untouched otherwise.
    const SystemError error = files_.create(named.name, ownedLike, named.handle);
    if (error == 0) {
        temporary = named;
    }
    return error;
}

SystemError ScriptedPlatform::openStreamForWriting(const std::string& name, FileHandle& handle) {
    return through(Call::openStreamForWriting,
                   [&] { return files_.openStreamForWriting(name, handle); });
}

// A failing one still closes and removes the temporary file, as a real
// one does.
SystemError ScriptedPlatform::putTemporaryInPlace(TemporaryFile& temporary, const FileName& name,
                                                  const std::optional<FileIdentity>& replacing) {
    // The removal goes to files_ directly and so does not count as a discardTemporary call.
    return through(
        Call::putTemporaryInPlace,
        [&] { return files_.putTemporaryInPlace(temporary, name, replacing); },
        [&] { files_.discardTemporary(temporary); });
}

SystemError ScriptedPlatform::discardTemporary(TemporaryFile& temporary) {
    return through(
        Call::discardTemporary, [&] { return files_.discardTemporary(temporary); },
        [&] { files_.discardTemporary(temporary); });
}

std::string ScriptedPlatform::argumentText() {
    // Without scripted arguments the real ones are used. Scripted ones are joined by one blank and
    // not quoted: "a" and "b c" give "a b c".
    if (!arguments_) {
        return process_.argumentText();
    }
    std::string text;
    for (std::size_t i = 0; i < arguments_->size(); ++i) {
        text += (i == 0 ? "" : " ") + (*arguments_)[i];
    }
    return text;
}

void ScriptedPlatform::takeOverBreakAndDeviceErrors(void (*onBreak)()) {
    // Kept for the scripted break in through(), and given to the real process too, so a break can
    // come from either.
    onBreak_ = onBreak;
    process_.takeOverBreakAndDeviceErrors(onBreak);
}

void ScriptedPlatform::giveBackBreakAndDeviceErrors() {
    process_.giveBackBreakAndDeviceErrors();
}

SystemError ScriptedPlatform::lockCurrentDirectory() {
    return through(Call::lockCurrentDirectory, [&] { return process_.lockCurrentDirectory(); });
}

void ScriptedPlatform::exitProcess(int status) {
    if (!callLog_.empty()) {
        // The numbers are those that the script options take as KIND. The log closes at the end of
        // this block, before the process exits; a process that killThisProcess() ended writes
        // none.
        std::ofstream log(callLog_);
        for (Call call : calls_) {
            log << static_cast<int>(call) << '\n';
        }
    }
    process_.exitProcess(status);
    std::abort();
}

}  // namespace retrotext::testing
