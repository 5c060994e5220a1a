#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/platform.h"

namespace retrotext::testing {

enum class Call {
    openExisting,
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
    copyOwnerAndMode,
    writeStandardOutput,
    count
};

// The real platform with a script on top: any call can be made to fail with
// any number, and standard output can be kept instead of written.
class ScriptedPlatform final : public Platform {
public:
    explicit ScriptedPlatform(Platform& real) : real_(real) {}

    // The nth call of that kind (from 1) fails with number and does nothing.
    void failCall(Call call, ErrorNumber number, int nth = 1);
    // The nth call of writeAt succeeds but writes nothing.
    void writeNothingAt(int nth);
    // Sizes are reported this much larger than they are.
    void addToReportedSizes(std::uint64_t extra) { extraSize_ = extra; }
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
    ErrorNumber create(const std::string& name, FileHandle& handle) override;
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
    ErrorNumber copyOwnerAndMode(FileHandle from, FileHandle to) override;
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

    // Counts the call; the number it is to fail with, or 0.
    ErrorNumber scripted(Call call);
    // The scripted number, or else what the real call gives.
    ErrorNumber unlessScripted(Call call, const std::function<ErrorNumber()>& realCall);

    Platform& real_;
    std::array<int, static_cast<std::size_t>(Call::count)> counts_{};
    std::vector<Failure> failures_;
    int emptyWrite_ = 0;
    std::uint64_t extraSize_ = 0;
    bool keepOutput_ = false;
    bool outputIsDevice_ = false;
    std::vector<std::string> outputWrites_;
    std::vector<FileWrite> fileWrites_;
};

}  // namespace retrotext::testing
