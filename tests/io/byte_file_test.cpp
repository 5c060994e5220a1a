/*
 * Checks buffered byte files against real files in a temporary directory, through a platform that
 * counts calls, records writes and can be told to fail. Each ByteFile gets its name by assign(),
 * is opened or created, and reports failures into the one pending number, which takeIoStatus()
 * reads and clears. As the first failure stays there through later successes, a test takes the
 * number at the point where it wants to know. Further tests cover block access, sizes and ends,
 * renames and adopted streams.
 */
#include "io/byte_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "dos_runtime/dos_numbers.h"
#include "dos_runtime/io_status.h"
#include "support/scripted_platform.h"
#include "support/system_numbers.h"
#include "support/temp_dir.h"

namespace retrotext {
namespace {

using testing::readFile;
using testing::writeFile;

// Byte files as the four tools use them: recording into the one pending
// number, in the tools' numbers.
class ByteFileTest : public ::testing::Test {
protected:
    // The pending number outlives a test, so one left by an earlier test is taken here before it
    // can pass for this one's.
    void SetUp() override { takeIoStatus(); }

    testing::TempDir dir;
    testing::ScriptedPlatform platform{nativePlatform(0, nullptr)};
    // The same sink that takeIoStatus() empties, so what a ByteFile records here is what the tests
    // take.
    FailureSink& failures = pendingIoStatus();
};

// Needs an open file: atEnd() is false on a closed one, so the loop would not end.
std::string readAll(ByteFile& file) {
    std::string bytes;
    while (!file.atEnd()) {
        bytes += static_cast<char>(file.readByte());
    }
    return bytes;
}

// ENOENT from the failed open must outlast the create, write and close of another file. The first
// take returns it and clears it, so the second finds 0.
TEST_F(ByteFileTest, PendingNumberStaysThroughSuccessesUntilTaken) {
    ByteFile file(platform, failures);
    file.assign("missing");
    file.openExisting();
    ByteFile other(platform, failures);
    other.assign("made");
    other.create();
    other.writeByte('x');
    other.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(takeIoStatus(), ENOENT);
    EXPECT_EQ(takeIoStatus(), 0);
}

TEST_F(ByteFileTest, ReadsBackEveryByteWrittenAcrossBufferBoundaries) {
    std::string bytes;
    // Two full buffers and three bytes more, which go out only at close(). The values repeat every
    // 251 bytes, so a page of 4096 put in the wrong place shifts the pattern by 80 places and
    // shows.
    for (std::size_t i = 0; i < 2 * ByteFile::bufferSize + 3; ++i) {
        bytes += static_cast<char>(i * 7 % 251);
    }
    ByteFile file(platform, failures);
    file.assign("data");
    file.create();
    for (char c : bytes) {
        file.writeByte(static_cast<std::uint8_t>(c));
    }
    file.close();
    ASSERT_EQ(readFile("data"), bytes);

    file.openExisting();
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_EQ(takeIoStatus(), 0);
}

TEST_F(ByteFileTest, BlocksReadAndWriteTheSameBytesAsSingleBytes) {
    std::string bytes;
    // As 13 is odd, i * 13 % 256 runs through all 256 byte values, line ends and end marks among
    // them.
    for (std::size_t i = 0; i < 3 * ByteFile::bufferSize + 99; ++i) {
        bytes += static_cast<char>(i * 13 % 256);
    }
    writeFile("in", bytes);
    ByteFile in(platform, failures);
    in.assign("in");
    in.openExisting();
    ByteFile out(platform, failures);
    out.assign("out");
    out.create();
    // Steps of every kind and odd sizes, so that they meet every boundary.
    for (std::size_t step = 0; !in.atEnd(); ++step) {
        const std::span<const std::uint8_t> ahead = in.bytesAhead();
        // At least 1, so the loop moves on: step 0 gives 1, step 1 gives 4100, step 18 gives 73782
        // - 70001 + 1 = 3782. The min() keeps n within the bytes ahead.
        const std::size_t n = std::min(ahead.size(), step * 4099 % 70001 + 1);
        switch (step % 3) {
            case 0: {
                const std::span<std::uint8_t> room = out.roomToWrite();
                ASSERT_GE(room.size(), ByteFile::minRoom);
                std::copy_n(ahead.begin(), n, room.begin());
                // Bytes put into the room count as written only once they are committed.
                out.commit(n);
                break;
            }
            case 1:
                out.writeBlock(ahead.first(n));
                break;
            default:
                for (std::size_t i = 0; i < n; ++i) {
                    out.writeByte(ahead[i]);
                }
        }
        // bytesAhead() consumes nothing; without this skip the same bytes would come again.
        in.skip(n);
    }
    out.close();
    EXPECT_EQ(takeIoStatus(), 0);
    EXPECT_EQ(readFile("out"), bytes);
    // Every write but the last starts on a page and hands on whole pages.
    const auto& writes = platform.fileWrites();
    // Makes sure the loop below has writes to check. It leaves out the last one, which carries the
    // odd 99 bytes.
    ASSERT_GT(writes.size(), 2u);
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
        EXPECT_EQ(writes[i].offset % 4096, 0u);
        EXPECT_EQ(writes[i].size % 4096, 0u);
    }
}

TEST_F(ByteFileTest, BlockWrittenWithNothingWaitingGoesStraightToTheFile) {
    const std::string block(2 * 4096 + 10, 'b');
    ByteFile out(platform, failures);
    out.assign("out");
    out.create();
    out.writeBlock({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()});
    ASSERT_EQ(platform.fileWrites().size(), 1u);
    EXPECT_EQ(platform.fileWrites()[0].size, 2 * 4096u);  // the rest waits for more
    out.writeByte('x');
    // Eleven bytes wait by now, the block's last ten and the x. Sending this block straight out
    // would put it ahead of them, so all 8213 bytes wait for close().
    out.writeBlock({reinterpret_cast<const std::uint8_t*>(block.data()), block.size()});
    EXPECT_EQ(platform.fileWrites().size(), 1u);  // waits behind the byte
    out.close();
    EXPECT_EQ(readFile("out"), block + "x" + block);
}

TEST_F(ByteFileTest, EmptyFileIsAtItsEndAndAReadThereLeaves100) {
    writeFile("empty", "");
    ByteFile file(platform, failures);
    file.assign("empty");
    file.openExisting();
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(takeIoStatus(), 0);
    file.readByte();
    EXPECT_EQ(takeIoStatus(), noByteToRead);
}

// The number is taken after each call: one left pending would stand in for the next call's and
// hide a call that records nothing.
TEST_F(ByteFileTest, EveryOperationOnAClosedFileLeaves103) {
    ByteFile file(platform, failures);
    file.assign("never-opened");
    file.readByte();
    EXPECT_EQ(takeIoStatus(), fileNotOpen);
    file.writeByte('x');
    EXPECT_EQ(takeIoStatus(), fileNotOpen);
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(takeIoStatus(), fileNotOpen);
    file.flush();
    EXPECT_EQ(takeIoStatus(), fileNotOpen);
    EXPECT_TRUE(file.bytesAhead().empty());
    EXPECT_EQ(takeIoStatus(), fileNotOpen);
    EXPECT_TRUE(file.roomToWrite().empty());
    EXPECT_EQ(takeIoStatus(), fileNotOpen);
    file.close();
    EXPECT_EQ(takeIoStatus(), fileNotOpen);
    EXPECT_FALSE(file.isOpen());
}

// A write that takes no byte brings no system error to pass on, so the file itself must turn it
// into diskFull. The byte waits in the buffer until flush() tries to write it.
TEST_F(ByteFileTest, WriteThatTakesNothingLeaves101) {
    platform.writeNothingAt(1);
    ByteFile file(platform, failures);
    file.assign("out");
    file.create();
    file.writeByte('x');
    file.flush();
    EXPECT_EQ(takeIoStatus(), diskFull);
}

TEST_F(ByteFileTest, FailedEraseDoesNotStopTheRenameAfterIt) {
    writeFile("old", "text");
    ByteFile file(platform, failures);
    file.assign("missing");
    file.erase();
    // ioStatus() looks without taking, so the number is still pending for the last check.
    EXPECT_NE(ioStatus(), 0);
    file.assign("old");
    file.rename("new");
    EXPECT_EQ(file.name(), "new");
    EXPECT_EQ(readFile("new"), "text");
    EXPECT_EQ(takeIoStatus(), ENOENT);  // still the erase's
}

// After a refused rename the object keeps the name "from", which is still the file's.
TEST_F(ByteFileTest, RenameNeverReplacesAFile) {
    writeFile("from", "moving");
    writeFile("to", "staying");
    ByteFile file(platform, failures);
    file.assign("from");
    file.rename("to");
    EXPECT_EQ(takeIoStatus(), testing::nameTaken);
    EXPECT_EQ(file.name(), "from");
    EXPECT_EQ(readFile("from"), "moving");
    EXPECT_EQ(readFile("to"), "staying");
}

TEST_F(ByteFileTest, SizesBeyond4GiBAreNotCutShort) {
    writeFile("huge", "ab");
    // The size becomes 2^32 + 2. Cut to 32 bits that is 2, just the count of bytes read below, and
    // the end would seem reached.
    platform.addToReportedSizes(std::uint64_t{1} << 32);
    ByteFile file(platform, failures);
    file.assign("huge");
    file.openExisting();
    file.readByte();
    file.readByte();
    EXPECT_FALSE(file.atEnd());  // 2 of 4 GiB + 2, not 2 of 2
}

// With the size unknown, even an empty file is not said to be at its end, and the failed question
// itself leaves no number.
TEST_F(ByteFileTest, SizeThatCannotBeHadIsNotTheEnd) {
    writeFile("empty", "");
    platform.failCall(testing::Call::size, EIO);
    ByteFile file(platform, failures);
    file.assign("empty");
    file.openExisting();
    EXPECT_FALSE(file.atEnd());
    EXPECT_EQ(takeIoStatus(), 0);
}

// The end test costs no system call per block. A file that turns out shorter
// than it was measured ends where a read finds nothing, with 100.
TEST_F(ByteFileTest, AsksForTheSizeOnceAndAReadThatFindsNothingEndsTheInput) {
    const std::string bytes(3 * ByteFile::bufferSize + 5, 'b');
    writeFile("data", bytes);
    // After the last real byte atEnd() still expects one more, so it takes a read that finds
    // nothing to learn the truth.
    platform.addToReportedSizes(1);
    ByteFile file(platform, failures);
    file.assign("data");
    file.openExisting();
    std::size_t read = 0;
    while (!file.atEnd()) {
        const std::span<const std::uint8_t> ahead = file.bytesAhead();
        if (ahead.empty()) {
            break;
        }
        read += ahead.size();
        file.skip(ahead.size());
    }
    EXPECT_EQ(read, bytes.size());
    EXPECT_EQ(takeIoStatus(), noByteToRead);
    EXPECT_TRUE(file.atEnd());
    // atEnd() was asked in every round, yet the size was fetched once.
    EXPECT_EQ(platform.callsOf(testing::Call::size), 1);
}

// "other" holds the same text, so equal contents do not make it the same file; a missing name
// simply answers false.
TEST_F(ByteFileTest, KnowsItsOwnFileUnderAnotherSpellingOrLink) {
    writeFile("file", "x");
    std::filesystem::create_hard_link("file", "link");
    writeFile("other", "x");
    ByteFile file(platform, failures);
    file.assign("file");
    file.openExisting();
    EXPECT_TRUE(file.isSameFileAs("./file"));
    EXPECT_TRUE(file.isSameFileAs("link"));
    EXPECT_FALSE(file.isSameFileAs("other"));
    EXPECT_FALSE(file.isSameFileAs("missing"));
}

// A stream read as it comes (a terminal) ends at the first read that brings
// nothing, however much came before, where one read in whole blocks reads
// on to fill the block: so a person types one Ctrl-D, not two.
TEST_F(ByteFileTest, StreamReadAsItComesEndsAtItsFirstEmptyRead) {
    writeFile("stream", "abc");
    struct Case {
        ByteFile::Reading reading;
        // As it comes: one read brings abc, one brings nothing. In whole blocks: one brings abc,
        // one tries to fill the block, and atEnd() makes a third.
        int readsToTheEnd;
    };
    for (const Case& reading :
         {Case{ByteFile::Reading::asItComes, 2}, Case{ByteFile::Reading::wholeBlocks, 3}}) {
        FileHandle handle;
        ASSERT_EQ(platform.openForReading("stream", handle), 0);
        // The platform counts over both cases, so only the difference belongs to this one.
        const int readsBefore = platform.callsOf(testing::Call::read);
        ByteFile stream(platform, failures);
        stream.adoptStream(handle, reading.reading);
        EXPECT_EQ(stream.bytesAhead().size(), 3U);
        stream.skip(3);
        EXPECT_TRUE(stream.atEnd());
        // Asked again, since an end once found must cost no further read.
        EXPECT_TRUE(stream.atEnd());
        EXPECT_EQ(platform.callsOf(testing::Call::read) - readsBefore, reading.readsToTheEnd);
        EXPECT_EQ(takeIoStatus(), 0);
        EXPECT_EQ(platform.close(handle), 0);
    }
}

// A stream adopted is the process's (standard input or output): whether
// the job is done with it by close() or by its end, it stays open for the
// next job.
TEST_F(ByteFileTest, AdoptedStreamStaysOpenWhenClosedOrDestroyed) {
    writeFile("stream", "abc");
    FileHandle closedOne;
    FileHandle destroyedOne;
    ASSERT_EQ(platform.openForReading("stream", closedOne), 0);
    ASSERT_EQ(platform.openForReading("stream", destroyedOne), 0);
    {
        ByteFile closed(platform, failures);
        closed.adoptStream(closedOne);
        EXPECT_EQ(closed.readByte(), 'a');
        closed.close();
        EXPECT_FALSE(closed.isOpen());
        // Left open on purpose, so that its destructor is what ends it.
        ByteFile destroyed(platform, failures);
        destroyed.adoptStream(destroyedOne);
        EXPECT_EQ(destroyed.readByte(), 'a');
    }
    EXPECT_EQ(takeIoStatus(), 0);
    for (const FileHandle stream : {closedOne, destroyedOne}) {
        std::uint8_t byte = 0;
        std::size_t got = 0;
        // Offset 2 is the c however far the stream was read before, and a closed handle would give
        // an error.
        EXPECT_EQ(platform.readAt(stream, 2, {&byte, 1}, got), 0);
        EXPECT_EQ(byte, 'c');
        EXPECT_EQ(platform.close(stream), 0);
    }
}

}  // namespace
}  // namespace retrotext
