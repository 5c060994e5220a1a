#include "driver/run_conversion.h"

#include <cassert>
#include <initializer_list>
#include <memory>
#include <string>

#include "dos_runtime/console.h"
#include "dos_runtime/io_status.h"
#include "dos_runtime/program.h"
#include "driver/parameter.h"
#include "io/byte_file.h"

namespace retrotext {
namespace {

constexpr std::string_view credit = "by the RetroText project";

// Where each checked use lies, in the order a run passes them.
constexpr CheckPlace afterUsageTitle{0x002E};
constexpr CheckPlace afterUsageCommand{0x004C};
constexpr CheckPlace afterUsageDescription{0x006A};
constexpr CheckPlace afterOpenFailureLine{0x0094};
constexpr CheckPlace afterRefusalLine{0x00B7};
constexpr CheckPlace afterEndOfInputTest{0x0112};
constexpr CheckPlace afterInputRead{0x0131};
constexpr CheckPlace afterConvertedByteWrite{0x0158};
constexpr CheckPlace afterTrailerByteWrite{0x0183};
constexpr CheckPlace afterTemporaryFlush{0x019F};
constexpr CheckPlace afterInputClose{0x01B4};
constexpr CheckPlace afterTemporaryClose{0x01C9};
constexpr CheckPlace afterBackupLink{0x01DE};
constexpr CheckPlace afterInputToBackup{0x01F3};
constexpr CheckPlace afterTemporaryToInput{0x0208};
constexpr CheckPlace afterConfirmingTheInputsName{0x021D};

void writeCheckedLine(std::initializer_list<std::string_view> parts, CheckPlace place) {
    for (std::string_view part : parts) {
        writeText(part);
    }
    writeLine();
    checkIo(place);
}

[[noreturn]] void showUsage(const ToolProfile& profile) {
    writeCheckedLine({profile.toolName, " V1.0 ", credit}, afterUsageTitle);
    writeCheckedLine({"Commandline ", profile.toolName, " <filename>"}, afterUsageCommand);
    writeCheckedLine({profile.description}, afterUsageDescription);
    endProgram(0);
}

// Converting the tool's own temporary or backup file would lose its text:
// the steps below would empty or replace it before it is read.
bool isOwnWorkFile(const ByteFile& input, const ToolProfile& profile) {
    return input.isSameFileAs(std::string(profile.tempName)) ||
           input.isSameFileAs(std::string(profile.backupName));
}

// Reads until the input ends or the filter says stop, a block at a time, from
// the input's buffer straight into the output's. The checks come in the order
// that a byte at a time gives them, the end test first, so a stop takes effect
// only after one more end test. Each block is as much of the input's buffer
// as the output's room holds at the filter's growth.
// The tools' filters write at most two bytes for each byte in (CRADD's CR LF
// for an LF), at which the least room holds a whole buffer's worth: each read
// goes through in one block, one set of checks for each buffer.
constexpr std::size_t toolGrowth = 2;
static_assert(largestBlockFor(ByteFile::minRoom, toolGrowth) >= ByteFile::bufferSize);

void pumpThroughFilter(ByteFile& input, TextFilter& filter, ByteFile& output) {
    assert(filter.growth() <= toolGrowth);
    bool stop = false;
    for (;;) {
        const bool atEnd = input.atEnd();
        checkIo(afterEndOfInputTest);
        if (atEnd || stop) {
            return;
        }
        const std::span<const std::uint8_t> ahead = input.bytesAhead();
        checkIo(afterInputRead);
        const std::span<std::uint8_t> room = output.roomToWrite();
        checkIo(afterConvertedByteWrite);
        const std::span<const std::uint8_t> taken =
            blockFitting(ahead, room.size(), filter.growth());
        const BlockResult block = filter.convertBlock(taken, room.data());
        if (block.unchanged) {
            output.writeBlock(taken.first(block.produced));
            checkIo(afterConvertedByteWrite);
        } else {
            output.commit(block.produced);
        }
        input.skip(block.consumed);
        stop = block.stop;
    }
}

void writeTrailer(const FilterTrailer& trailer, ByteFile& output) {
    for (std::size_t i = 0; i < trailer.count; ++i) {
        output.writeByte(trailer.bytes[i]);
        checkIo(afterTrailerByteWrite);
    }
}

// Another program (an editor saving by rename) may have put a new version
// under the input's name while the old one was converted; the name is then
// left to it.
void confirmStillNamed(ByteFile& original) {
    original.confirmStillNamed();
    checkIo(afterConfirmingTheInputsName);
}

// The original gets the backup name and the converted text the original's
// name. With a hard link the original keeps its name until one rename puts the
// converted text there, so that the name holds the one or the other at every
// moment, and only while it holds the original. Where the file system has no
// links, the original moves to the backup name first, and is put back should
// the converted text not follow; a keyboard break waits until the name is
// filled again.
void putInPlace(ByteFile& original, ByteFile& converted, const std::string& backupName) {
    const std::string fileName = original.name();
    ByteFile oldBackup(programFiles(), pendingIoStatus());
    oldBackup.assign(backupName);
    oldBackup.erase();
    takeIoStatus();  // no earlier backup is the ordinary case

    if (original.link(backupName)) {
        checkIo(afterBackupLink);
        confirmStillNamed(original);
        converted.replaceFileOf(original);
        checkIo(afterTemporaryToInput);
        return;
    }
    confirmStillNamed(original);
    holdBreak();
    original.rename(backupName);
    checkIo(afterInputToBackup);
    converted.rename(fileName);
    if (const ErrorNumber number = takeIoStatus(); number != 0) {
        original.rename(fileName);
        failStop(number, afterTemporaryToInput);
    }
    releaseBreak();
}

}  // namespace

void runConversion(const ToolProfile& profile, std::string_view argumentText) {
    const std::string fileName = firstParameter(argumentText);
    if (fileName.empty()) {
        showUsage(profile);
    }

    takeTurnInCurrentDirectory();
    ByteFile input(programFiles(), pendingIoStatus());
    input.assign(fileName);
    input.openExisting();
    if (takeIoStatus() != 0) {
        writeCheckedLine({"Error opening file ", fileName}, afterOpenFailureLine);
        endProgram(0);
    }
    if (isOwnWorkFile(input, profile)) {
        writeCheckedLine({"Cannot convert own temporary or backup file ", fileName},
                         afterRefusalLine);
        endProgram(0);
    }

    ByteFile temp(programFiles(), pendingIoStatus());
    temp.assign(std::string(profile.tempName));
    temp.createOwnedLike(input);  // a failure stays pending until the first check, the end test
    const std::unique_ptr<TextFilter> filter = makeFilter(profile.filter);
    filter->start();
    pumpThroughFilter(input, *filter, temp);
    writeTrailer(filter->finish(), temp);
    // Every byte is in the temporary file, its failure reported, before the
    // input is let go.
    temp.flush();
    checkIo(afterTemporaryFlush);
    temp.takeAccessOf(input);
    input.close();
    checkIo(afterInputClose);

    temp.close();
    checkIo(afterTemporaryClose);
    const std::string backupName(profile.backupName);
    putInPlace(input, temp, backupName);
    temp.takeAttributesOf(backupName);
    endProgram(0);
}

}  // namespace retrotext
