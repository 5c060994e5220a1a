#include "support/scripted_platform.h"

#include <cstdlib>

namespace retrotext::testing {

void ScriptedPlatform::failCall(Call call, ErrorNumber number, int nth) {
    failures_.push_back({call, nth, number});
}

void ScriptedPlatform::writeNothingAt(int nth) {
    emptyWrite_ = nth;
}

void ScriptedPlatform::keepStandardOutput(bool asDevice) {
    keepOutput_ = true;
    outputIsDevice_ = asDevice;
}

ErrorNumber ScriptedPlatform::unlessScripted(Call call,
                                             const std::function<ErrorNumber()>& realCall) {
    const ErrorNumber number = scripted(call);
    return number != 0 ? number : realCall();
}

ErrorNumber ScriptedPlatform::scripted(Call call) {
    const int count = ++counts_[static_cast<std::size_t>(call)];
    for (const Failure& failure : failures_) {
        if (failure.call == call && failure.nth == count) {
            return failure.number;
        }
    }
    return 0;
}

ErrorNumber ScriptedPlatform::openExisting(const std::string& name, FileHandle& handle) {
    return unlessScripted(Call::openExisting, [&] { return real_.openExisting(name, handle); });
}

ErrorNumber ScriptedPlatform::create(const std::string& name, FileHandle& handle) {
    return unlessScripted(Call::create, [&] { return real_.create(name, handle); });
}

ErrorNumber ScriptedPlatform::readAt(FileHandle handle, std::uint64_t offset,
                                     std::span<std::uint8_t> into, std::size_t& got) {
    return unlessScripted(Call::readAt, [&] { return real_.readAt(handle, offset, into, got); });
}

ErrorNumber ScriptedPlatform::writeAt(FileHandle handle, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes, std::size_t& written) {
    if (ErrorNumber number = scripted(Call::writeAt)) {
        return number;
    }
    fileWrites_.push_back({offset, bytes.size()});
    if (callsOf(Call::writeAt) == emptyWrite_) {
        written = 0;
        return 0;
    }
    return real_.writeAt(handle, offset, bytes, written);
}

ErrorNumber ScriptedPlatform::size(FileHandle handle, std::uint64_t& bytes) {
    if (ErrorNumber number = scripted(Call::size)) {
        return number;
    }
    const ErrorNumber number = real_.size(handle, bytes);
    bytes += extraSize_;
    return number;
}

ErrorNumber ScriptedPlatform::close(FileHandle handle) {
    // Closed for real even when reported as failed, as a real close does.
    const ErrorNumber number = scripted(Call::close);
    const ErrorNumber real = real_.close(handle);
    return number != 0 ? number : real;
}

ErrorNumber ScriptedPlatform::erase(const std::string& name) {
    return unlessScripted(Call::erase, [&] { return real_.erase(name); });
}

ErrorNumber ScriptedPlatform::rename(const std::string& from, const std::string& to) {
    return unlessScripted(Call::rename, [&] { return real_.rename(from, to); });
}

ErrorNumber ScriptedPlatform::link(const std::string& from, const std::string& to) {
    return unlessScripted(Call::link, [&] { return real_.link(from, to); });
}

ErrorNumber ScriptedPlatform::replace(const std::string& from, const std::string& to) {
    return unlessScripted(Call::replace, [&] { return real_.replace(from, to); });
}

ErrorNumber ScriptedPlatform::lockCurrentDirectory() {
    return unlessScripted(Call::lockCurrentDirectory, [&] { return real_.lockCurrentDirectory(); });
}

ErrorNumber ScriptedPlatform::identify(FileHandle handle, FileIdentity& identity) {
    return unlessScripted(Call::identify, [&] { return real_.identify(handle, identity); });
}

ErrorNumber ScriptedPlatform::identify(const std::string& name, FileIdentity& identity) {
    return unlessScripted(Call::identify, [&] { return real_.identify(name, identity); });
}

ErrorNumber ScriptedPlatform::copyOwnerAndMode(FileHandle from, FileHandle to) {
    return unlessScripted(Call::copyOwnerAndMode, [&] { return real_.copyOwnerAndMode(from, to); });
}

ErrorNumber ScriptedPlatform::writeStandardOutput(std::span<const std::uint8_t> bytes,
                                                  std::size_t& written) {
    if (ErrorNumber number = scripted(Call::writeStandardOutput)) {
        return number;
    }
    if (!keepOutput_) {
        return real_.writeStandardOutput(bytes, written);
    }
    outputWrites_.emplace_back(bytes.begin(), bytes.end());
    written = bytes.size();
    return 0;
}

bool ScriptedPlatform::standardOutputIsDevice() {
    return keepOutput_ ? outputIsDevice_ : real_.standardOutputIsDevice();
}

void ScriptedPlatform::takeOverBreakAndDeviceErrors(void (*onBreak)()) {
    real_.takeOverBreakAndDeviceErrors(onBreak);
}

void ScriptedPlatform::giveBackBreakAndDeviceErrors() {
    real_.giveBackBreakAndDeviceErrors();
}

void ScriptedPlatform::exitProcess(int status) {
    real_.exitProcess(status);
    std::abort();
}

}  // namespace retrotext::testing
