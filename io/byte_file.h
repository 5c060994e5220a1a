#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "io/file_system.h"
#include "io/io_failure.h"

namespace retrotext {

// One file seen as a sequence of single bytes, read or written at a current
// position, on the file system it is given:
// - every operation reports failure only by recording it where it is told
//   to; none returns an error of its own, and none skips its work because
//   something failed before;
// - bytes pass through a buffer, so that a byte costs no system call, and
//   are written out in whole pages (every write but the last starts on a
//   page boundary of the file) once a buffer's worth waits, and on flush()
//   and close();
// - what reaches the file, and which operation records which failure, is as
//   if every byte went straight to the system, except that a failed write-out
//   is recorded by the operation that set it off;
// - besides single bytes, a file can be read and written a block at a time,
//   straight in its buffer.
class ByteFile {
public:
    static constexpr std::size_t bufferSize = 256 * 1024;
    // The least room that roomToWrite() gives: enough for a whole buffer's
    // worth of bytes to come out twice as long.
    static constexpr std::size_t minRoom = 2 * bufferSize + 64;

    // A byte file's buffer, bufferSize + minRoom bytes, page-aligned: the
    // kernel copies to and from such a buffer much faster, and writes to a
    // file faster in whole pages. It is most of a megabyte, which the C
    // library maps and unmaps for each allocation, and whose pages each new
    // mapping faults in again: so the buffers of a few files that are done
    // with are kept for the next files opened, as a run over many small
    // files does. Also lent out as room for a block's result that goes
    // nowhere yet.
    static constexpr std::size_t bufferCapacity = bufferSize + minRoom;
    static constexpr std::size_t pageSize = 4096;
    static constexpr std::align_val_t bufferAlignment{pageSize};
    struct BufferRelease {
        void operator()(std::uint8_t* p) const;
    };
    using Buffer = std::unique_ptr<std::uint8_t[], BufferRelease>;
    static Buffer takeBuffer();

    ByteFile(FileSystem& files, FailureSink& failures) : files_(files), failures_(failures) {}
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile();

    // Names a closed file; touches nothing.
    void assign(FileName name);
    // What messages call it.
    const std::string& name() const { return name_.path; }
    const FileName& fileName() const { return name_; }
    bool isOpen() const { return open_; }

    // Each closes the file first if it is open. A failure leaves it closed.
    // A symbolic link at a path is followed to the file it leads to, which
    // then is the stored name, so that the file is changed where it lies; a
    // name in an open directory is never followed.
    void openExisting();
    void openForReading();
    // A new file that only its owner may use, never one that is there
    // already; owned like `model` (its owner and group), as far as the
    // process may set that.
    void create();
    void createOwnedLike(const ByteFile& model);
    // How a stream is read: a whole buffer's worth at a time (less only at
    // its end), so that a block holds the same bytes however the writer's
    // pieces come; or as it comes, what each read brings, which is a line
    // from a terminal, a read that brings nothing its end however much came
    // before, as a person at a keyboard ends it with one Ctrl-D.
    enum class Reading { wholeBlocks, asItComes };
    // A stream that is open already (standard input or output, a pipe),
    // which has no positions and is read and written where it stands. It
    // stays the process's: close() and the destructor only stop using it, so
    // that no job closes a standard stream that other jobs, or a reused
    // descriptor, would then meet.
    void adoptStream(FileHandle stream, Reading reading = Reading::wholeBlocks);
    bool readsAsItComes() const { return asItComes_; }
    // A reading of its own of `file`, which is open, from its start: the
    // same open file, whatever becomes of its name, read at positions of
    // its own; closing it leaves `file` open.
    void readAlongside(const ByteFile& file);

    // A temporary file beside `file`, for text that is to take its place,
    // owned like `model` where that is open, named as `naming` allows (see
    // FileSystem::createTemporaryBeside).
    void createTemporaryBeside(const FileName& file, const ByteFile& model,
                               TemporaryNaming naming = TemporaryNaming::unnamedWherePossible);
    // One for a file that is not there yet, with the owner and access rights
    // of any new file there, its mode asked for as `modeModel`'s where that
    // is given and open (see FileSystem::createTemporaryForNewFile).
    void createTemporaryForNewFile(const FileName& file, const ByteFile* modeModel);
    // The FIFO, device or socket of the stored name, opened to be written
    // as a stream where it stands (see FileSystem::openStreamForWriting);
    // unlike an adopted stream, closed by close().
    void openStreamForWriting();
    // Puts the temporary file, written out with flush(), under `name`,
    // replacing the file there in one step; closed afterwards whatever fails.
    void putInPlace(const FileName& name);
    // The same under the name of `original`, only while that name holds the
    // file that `original` opened (see FileSystem::replaceIfStill). Where
    // that file could not be identified as it was opened, what kept it from
    // it is the failure, and the temporary file is dropped.
    void putInPlaceOf(const ByteFile& original);
    // Closes the temporary file and removes it.
    void discard();

    // Records noByteToRead when no byte could be read, fileNotOpen when the
    // file is not open.
    std::uint8_t readByte() {
        if (next_ < filled_) {
            return buffer_[next_++];
        }
        return readByteSlowly();
    }

    // The bytes from the position on that the buffer holds, fetched when it
    // holds none; empty, with the number recorded as readByte() would, when
    // none can be had. skip() then moves the position past some of them.
    std::span<const std::uint8_t> bytesAhead() {
        if (next_ < filled_) {
            return {&buffer_[next_], filled_ - next_};
        }
        return fetchAhead();
    }
    void skip(std::size_t count) { next_ += count; }

    // Records nothingWritten when the byte could not be written (a full
    // disk), fileNotOpen when the file is not open.
    void writeByte(std::uint8_t byte) {
        if (next_ < writeRoom_) {
            buffer_[next_++] = byte;
            return;
        }
        writeByteSlowly(byte);
    }

    // Room in the buffer for at least minRoom bytes at the position, writing
    // out a full buffer first (with its failure recorded as writeByte() would);
    // commit() then says how many bytes were written there. Empty, with
    // fileNotOpen recorded, when the file is not open.
    std::span<std::uint8_t> roomToWrite();
    void commit(std::size_t count) { next_ += count; }

    // Writes many bytes at once: their whole pages straight from where they
    // are when no written byte waits in the buffer, the rest through it.
    void writeBlock(std::span<const std::uint8_t> bytes);
    // Writes the first `count` bytes of `source`'s file, read from its start
    // whatever its position.
    void writeStartOf(const ByteFile& source, std::uint64_t count);

    // The file's size as the system tells it now, which atEnd() then goes
    // by; 0, with the failure recorded, where it cannot be had.
    std::uint64_t size();

    // Whether the position is at or past the file's size, as measured once,
    // by size() or else here (a read that finds no byte also marks the end,
    // and the size is not asked for again); on a stream, whether a
    // read brings no more (a failed one ends it too). Records nothing but
    // fileNotOpen, and a stream's failed read, for a closed file; a size that
    // cannot be had counts as "not yet".
    bool atEnd() {
        if (next_ < filled_) {
            return false;
        }
        return atEndSlowly();
    }

    // Hands on the bytes written so far.
    void flush();
    // The file is closed afterwards even when the system reports a failure;
    // an adopted stream is written out and no longer used, but stays open.
    void close();
    // These work on the stored name whether or not the file is open. rename()
    // never replaces a file of the new name; replace() does, in one step; link()
    // gives the file a further name and keeps the stored one, and answers
    // false, recording nothing, where the file system has no such links.
    void erase();
    void rename(const std::string& newName);
    void replace(const FileName& existingName);
    // replace(), onto the name of `original`, only while that name holds the
    // file that `original` opened, as putInPlaceOf() goes by.
    void replaceFileOf(const ByteFile& original);
    bool link(const FileName& furtherName);

    // Whether `otherName` is the file that was opened, under any name; false
    // when that cannot be told.
    bool isSameFileAs(const FileName& otherName) const;
    // Whether the open file is `listed`; false where that cannot be told,
    // with what kept its identity from being had recorded.
    bool isTheFile(const FileIdentity& listed);
    // The open file's size and time of writing, which tell whether it is
    // written to meanwhile; {} with the failure recorded where they cannot be
    // had.
    FileStamp stamp();
    // Gives the open file the times of last reading and writing in `times`,
    // with the failure recorded.
    void takeTimes(const FileStamp& times);
    // Records a failure unless the stored name still holds the file that
    // openExisting() opened: another program may have put a new one there.
    // Where that file could not be identified as it was opened, what kept it
    // from it is the failure, as nothing can be confirmed.
    void confirmStillNamed();
    // The same of a further name of the file, such as a hard link just made.
    void confirmNamed(const FileName& name);
    // Gives this open file the access rights of `model` (permission bits,
    // ACL, extended attributes), as far as the process may; failures are not
    // recorded.
    void takeAccessOf(const ByteFile& model) const;
    // Whether this open file has the owner and group of the open `model`.
    bool isOwnedLike(const ByteFile& model) const;
    // Gives the file of the stored name the attributes of the file named
    // `model` that some systems keep beside the access rights; failures are
    // not recorded.
    void takeAttributesOf(const std::string& model) const;

private:
    // None where the file is not open.
    FileHandle handleIfOpen() const { return open_ ? handle_ : FileHandle{}; }
    std::uint8_t readByteSlowly();
    std::span<const std::uint8_t> fetchAhead();
    enum class Fill { filled, ended, failed };
    // Reads the bytes from the position on into the buffer; a failure is
    // recorded, the end is not.
    Fill fillFromPosition();
    void writeByteSlowly(std::uint8_t byte);
    // Readies the buffer for writing: it holds no bytes read ahead and less
    // than a whole buffer of written ones. False when the file is not open.
    bool readyForWriting();
    void writeOutFirst(std::size_t count);
    // Writes bytes at the buffer's place in the file and moves that place on,
    // past the bytes that failed too.
    void writeOut(std::span<const std::uint8_t> bytes);
    bool atEndSlowly();
    void openWith(const std::function<SystemError(FileHandle&)>& open);
    // Opens the temporary file that `make` creates, and takes its name.
    void openTemporary(const std::function<SystemError(TemporaryFile&)>& make);
    void putTemporaryInPlace(const FileName& name, const std::optional<FileIdentity>& replacing);
    void openFollowingLinks(SystemError (FileSystem::*open)(const FileName&, FileHandle&));
    // Where the buffer's bytes lie: at its offset, or on a stream, next.
    SystemError readInto(std::span<std::uint8_t> into, std::size_t& got);
    SystemError writeFrom(std::span<const std::uint8_t> bytes, std::size_t& written);
    void emptyBufferAtPosition();
    // Records `error` if it is one; answers whether it was.
    bool failed(SystemError error);
    void recordFailure(IoFailure::Kind kind) { failures_.record({kind, 0}); }

    FileSystem& files_;
    FailureSink& failures_;
    FileName name_{std::string{}};
    bool open_ = false;
    bool stream_ = false;
    bool adopted_ = false;  // the handle is the process's, not this file's to close
    bool asItComes_ = false;
    FileHandle handle_;
    FileIdentity openedAs_;         // none ({}) when it could not be had
    SystemError unidentified_ = 0;  // why it could not be had

    // The buffer holds either bytes read ahead (next_ up to filled_ are still
    // to be read) or bytes written (up to next_, to be written out), never both;
    // writeRoom_ is bufferSize while writing and 0 otherwise, so each fast path
    // needs one comparison. Written bytes may run past bufferSize into the
    // room that roomToWrite() gives; a write-out takes whole pages.
    Buffer buffer_;
    std::uint64_t bufferOffset_ = 0;  // where buffer_[0] lies in the file
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::size_t writeRoom_ = 0;
    // The file's size, asked once per opening rather than once per block.
    bool sizeKnown_ = false;
    std::uint64_t knownSize_ = 0;
};

}  // namespace retrotext
