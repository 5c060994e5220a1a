#include "support/scripted_platform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/child_process.h"

namespace retrotext::testing {

void ScriptedPlatform::failCall(Call call, ErrorNumber number, int nth) {
    failures_.push_back({call, nth, number});
}

void ScriptedPlatform::keepStandardOutput(bool asDevice) {
    keepOutput_ = true;
    outputIsDevice_ = asDevice;
}

ErrorNumber ScriptedPlatform::scriptedFailure(Call call) const {
    if (static_cast<int>(calls_.size()) == nthFailure_.nth) {
        return nthFailure_.number;
    }
    for (const Failure& failure : failures_) {
        if (failure.call == call && failure.nth == callsOf(call)) {
            return failure.number;
        }
    }
    return 0;
}

ErrorNumber ScriptedPlatform::through(Call call, const std::function<ErrorNumber()>& realCall) {
    ++counts_[static_cast<std::size_t>(call)];
    if (isNow(renameBefore_.moment, call)) {
        std::error_code ignored;
        std::filesystem::rename(renameBefore_.from, renameBefore_.to, ignored);
    }
    if (isNow(breakBefore_, call)) {
        onBreak_();
    }
    calls_.push_back(call);
    ErrorNumber number = scriptedFailure(call);
    if (number == 0) {
        number = realCall();
    } else if (call == Call::close) {
        realCall();
    }
    if (static_cast<int>(calls_.size()) == killAfter_) {
        killThisProcess();
    }
    return number;
}

ErrorNumber ScriptedPlatform::openExisting(const std::string& name, FileHandle& handle) {
    return through(Call::openExisting, [&] { return real_.openExisting(name, handle); });
}

ErrorNumber ScriptedPlatform::resolveLink(const std::string& name, std::string& target) {
    return through(Call::resolveLink, [&] { return real_.resolveLink(name, target); });
}

ErrorNumber ScriptedPlatform::create(const std::string& name, FileHandle ownedLike,
                                    FileHandle& handle) {
    return through(Call::create, [&] { return real_.create(name, ownedLike, handle); });
}

ErrorNumber ScriptedPlatform::readAt(FileHandle handle, std::uint64_t offset,
                                     std::span<std::uint8_t> into, std::size_t& got) {
    return through(Call::readAt, [&] { return real_.readAt(handle, offset, into, got); });
}

ErrorNumber ScriptedPlatform::writeAt(FileHandle handle, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes, std::size_t& written) {
    return through(Call::writeAt, [&] {
        fileWrites_.push_back({offset, bytes.size()});
        if (callsOf(Call::writeAt) == emptyWrite_) {
            written = 0;
            return ErrorNumber{0};
        }
        return real_.writeAt(handle, offset, bytes, written);
    });
}

ErrorNumber ScriptedPlatform::size(FileHandle handle, std::uint64_t& bytes) {
    return through(Call::size, [&] {
        const ErrorNumber number = real_.size(handle, bytes);
        bytes += extraSize_;
        return number;
    });
}

ErrorNumber ScriptedPlatform::close(FileHandle handle) {
    return through(Call::close, [&] { return real_.close(handle); });
}

ErrorNumber ScriptedPlatform::erase(const std::string& name) {
    return through(Call::erase, [&] { return real_.erase(name); });
}

ErrorNumber ScriptedPlatform::rename(const std::string& from, const std::string& to) {
    return through(Call::rename, [&] { return real_.rename(from, to); });
}

ErrorNumber ScriptedPlatform::link(const std::string& from, const std::string& to) {
    return through(Call::link, [&] { return real_.link(from, to); });
}

ErrorNumber ScriptedPlatform::replace(const std::string& from, const std::string& to) {
    return through(Call::replace, [&] { return real_.replace(from, to); });
}

ErrorNumber ScriptedPlatform::lockCurrentDirectory() {
    return through(Call::lockCurrentDirectory, [&] { return real_.lockCurrentDirectory(); });
}

ErrorNumber ScriptedPlatform::identify(FileHandle handle, FileIdentity& identity) {
    return through(Call::identify, [&] { return real_.identify(handle, identity); });
}

ErrorNumber ScriptedPlatform::identify(const std::string& name, FileIdentity& identity) {
    return through(Call::identify, [&] { return real_.identify(name, identity); });
}

ErrorNumber ScriptedPlatform::confirmIdentity(const std::string& name,
                                              const FileIdentity& expected) {
    return through(Call::confirmIdentity, [&] { return real_.confirmIdentity(name, expected); });
}

ErrorNumber ScriptedPlatform::copyAccess(FileHandle from, FileHandle to) {
    return through(Call::copyAccess, [&] { return real_.copyAccess(from, to); });
}

ErrorNumber ScriptedPlatform::copyAttributes(const std::string& from, const std::string& to) {
    return through(Call::copyAttributes, [&] { return real_.copyAttributes(from, to); });
}

ErrorNumber ScriptedPlatform::writeStandardOutput(std::span<const std::uint8_t> bytes,
                                                  std::size_t& written) {
    return through(Call::writeStandardOutput, [&] {
        if (!keepOutput_) {
            return real_.writeStandardOutput(bytes, written);
        }
        outputWrites_.emplace_back(bytes.begin(), bytes.end());
        written = bytes.size();
        return ErrorNumber{0};
    });
}

bool ScriptedPlatform::standardOutputIsDevice() {
    return keepOutput_ ? outputIsDevice_ : real_.standardOutputIsDevice();
}

void ScriptedPlatform::takeOverBreakAndDeviceErrors(void (*onBreak)()) {
    onBreak_ = onBreak;
    real_.takeOverBreakAndDeviceErrors(onBreak);
}

void ScriptedPlatform::giveBackBreakAndDeviceErrors() {
    real_.giveBackBreakAndDeviceErrors();
}

void ScriptedPlatform::exitProcess(int status) {
    if (!callLog_.empty()) {
        std::ofstream log(callLog_);
        for (Call call : calls_) {
            log << static_cast<int>(call) << '\n';
        }
    }
    real_.exitProcess(status);
    std::abort();
}

}  // namespace retrotext::testing
