/*
 * Reads and writes a file or stream through one large buffer, and carries out the steps by which a
 * finished temporary takes another file's place. The current position is bufferOffset_ + next_,
 * and the buffer holds either bytes read ahead or, while writeRoom_ is not zero, bytes waiting to
 * be written. The open functions pass through openWith(), which closes what was open and starts
 * again at position 0. Errors are recorded in failures_ rather than thrown, so a caller can run a
 * chain of calls and look afterwards. Buffers outlive their files in a pool shared by the
 * process's threads.
 */
#include "io/byte_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <span>

namespace retrotext {
namespace {

// The buffers the process keeps from files it is done with: as many as the
// jobs of a run have open at once (each file's conversion up to four: its
// input, its result, a copy for the backup, a reading of its own). They are
// the process's, not each thread's, since a thread's own objects cannot be
// trusted to outlive it cleanly on every system (with mingw-w64 their
// storage is freed before their destructors run).
class SpareBuffers {
public:
    SpareBuffers() = default;
    SpareBuffers(const SpareBuffers&) = delete;
    SpareBuffers& operator=(const SpareBuffers&) = delete;
    ~SpareBuffers() {
        for (std::size_t i = 0; i < count_; ++i) {
            ::operator delete[](spares_[i], ByteFile::bufferAlignment);
        }
    }

    // Gives back the buffer kept last, or null when none is left, in which case takeBuffer()
    // allocates one.
    std::uint8_t* take() {
        const std::lock_guard<std::mutex> lock(guard_);
        return count_ == 0 ? nullptr : spares_[--count_];
    }
    // Takes ownership of the buffer only when it returns true. With 32 already kept, the next is
    // refused and the caller must free it.
    bool keep(std::uint8_t* buffer) {
        const std::lock_guard<std::mutex> lock(guard_);
        if (count_ == spares_.size()) {
            return false;
        }
        spares_[count_++] = buffer;
        return true;
    }

private:
    std::mutex guard_;
    std::array<std::uint8_t*, 32> spares_{};
    std::size_t count_ = 0;
};

SpareBuffers& spareBuffers() {
    static SpareBuffers spares;
    return spares;
}

}  // namespace

// The contents are not cleared: a new buffer is uninitialized and a spare one still holds an
// earlier file's bytes. Just the part bounded by filled_ or next_ means anything.
ByteFile::Buffer ByteFile::takeBuffer() {
    if (std::uint8_t* spare = spareBuffers().take()) {
        return Buffer(spare);
    }
    return Buffer(new (bufferAlignment) std::uint8_t[bufferCapacity]);
}

void ByteFile::BufferRelease::operator()(std::uint8_t* p) const {
    if (!spareBuffers().keep(p)) {
        ::operator delete[](p, bufferAlignment);
    }
}

ByteFile::~ByteFile() {
    // Only reached in tests: a program ends without unwinding. Bytes not yet
    // written out are not written from here, where nobody could hear a failure.
    if (open_ && !adopted_) {
        files_.close(handle_);
    }
}

// Records a nonzero error and tells whether there was one. Callers that have nothing left to skip
// ignore the result and call it for the recording alone.
bool ByteFile::failed(SystemError error) {
    if (error != 0) {
        failures_.record({IoFailure::Kind::system, error});
    }
    return error != 0;
}

void ByteFile::assign(FileName name) {
    name_ = std::move(name);
}

void ByteFile::openExisting() {
    openFollowingLinks(&FileSystem::openExisting);
}

void ByteFile::openForReading() {
    openFollowingLinks(&FileSystem::openForReading);
}

// Replaces name_ by the link's target before opening, so that later steps that go by name, such as
// putInPlaceOf(), act on the file itself and not on the link. A name that is in a directory is
// opened as it stands.
void ByteFile::openFollowingLinks(SystemError (FileSystem::*open)(const FileName&, FileHandle&)) {
    if (open_) {
        // Closed here rather than left to openWith(), because a failing resolveLink() returns
        // before openWith() and would leave the earlier file open.
        close();
    }
    if (!name_.isInDirectory()) {
        std::string target;
        if (failed(files_.resolveLink(name_.path, target))) {
            return;
        }
        name_ = std::move(target);
    }
    openWith([&](FileHandle& handle) { return (files_.*open)(name_, handle); });
    openedAs_ = {};
    // An identification error is held back, not recorded, since the file can be read without an
    // identity. It surfaces in the calls that depend on one: putInPlaceOf(), replaceFileOf(),
    // isTheFile() and confirmNamed().
    unidentified_ = open_ ? files_.identify(handle_, openedAs_) : 0;
}

void ByteFile::adoptStream(FileHandle stream, Reading reading) {
    openWith([&](FileHandle& handle) {
        handle = stream;
        return SystemError{0};
    });
    // These flags are set after openWith(), which resets all three. An adopted handle stays its
    // owner's: close() writes out what is pending but leaves the handle open.
    stream_ = true;
    adopted_ = true;
    asItComes_ = reading == Reading::asItComes;
}

// Shares the other file's handle but has a buffer and position of its own, reading at explicit
// offsets. The other file must stay open meanwhile, and bytes still waiting in its buffer are not
// seen here.
void ByteFile::readAlongside(const ByteFile& file) {
    if (!file.open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
        return;
    }
    name_ = file.name_;
    openWith([&](FileHandle& handle) {
        handle = file.handle_;
        return SystemError{0};
    });
    adopted_ = true;
}

void ByteFile::createTemporaryBeside(const FileName& file, const ByteFile& model,
                                     TemporaryNaming naming) {
    const FileHandle owner = model.handleIfOpen();
    openTemporary([&](TemporaryFile& temporary) {
        return files_.createTemporaryBeside(file, owner, temporary, naming);
    });
}

void ByteFile::createTemporaryForNewFile(const FileName& file, const ByteFile* modeModel) {
    const FileHandle model = modeModel != nullptr ? modeModel->handleIfOpen() : FileHandle{};
    openTemporary([&](TemporaryFile& temporary) {
        return files_.createTemporaryForNewFile(file, model, temporary);
    });
}

// The maker runs inside openWith(), after any earlier file is closed, and supplies both handle and
// name; hence name_ is set last.
void ByteFile::openTemporary(const std::function<SystemError(TemporaryFile&)>& make) {
    TemporaryFile temporary;
    openWith([&](FileHandle& handle) {
        const SystemError error = make(temporary);
        handle = temporary.handle;
        return error;
    });
    name_ = temporary.name;
}

void ByteFile::openStreamForWriting() {
    openWith([&](FileHandle& handle) { return files_.openStreamForWriting(name_.path, handle); });
    stream_ = true;
}

void ByteFile::putInPlace(const FileName& name) {
    putTemporaryInPlace(name, std::nullopt);
}

void ByteFile::putInPlaceOf(const ByteFile& original) {
    // Without the original's identity nobody could tell whether its name still leads to the same
    // file, so the temporary is thrown away and the original left alone.
    if (failed(original.unidentified_)) {
        discard();
        return;
    }
    putTemporaryInPlace(original.name_, original.openedAs_);
}

// Nothing is flushed here: flush() must come first, or bytes still in the buffer will be missing
// from the file put in place.
void ByteFile::putTemporaryInPlace(const FileName& name,
                                   const std::optional<FileIdentity>& replacing) {
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
        return;
    }
    TemporaryFile temporary{handle_, name_};
    // The handle passes to files_ with this call, so open_ is cleared beforehand, whatever the
    // outcome, and neither close() nor the destructor touches it again.
    open_ = false;
    if (failed(files_.putTemporaryInPlace(temporary, name, replacing))) {
        return;
    }
    name_ = name;
}

void ByteFile::discard() {
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
        return;
    }
    TemporaryFile temporary{handle_, name_};
    open_ = false;
    failed(files_.discardTemporary(temporary));
}

void ByteFile::create() {
    openWith([&](FileHandle& handle) { return files_.create(name_, {}, handle); });
}

void ByteFile::createOwnedLike(const ByteFile& model) {
    const FileHandle owner = model.handleIfOpen();
    openWith([&](FileHandle& handle) { return files_.create(name_, owner, handle); });
}

void ByteFile::openWith(const std::function<SystemError(FileHandle&)>& open) {
    if (open_) {
        close();
    }
    // Reset only after close(), which still needs stream_ to write out pending bytes and adopted_
    // to know whose handle it is.
    stream_ = false;
    adopted_ = false;
    asItComes_ = false;
    open_ = !failed(open(handle_));
    if (open_ && !buffer_) {
        buffer_ = takeBuffer();
    }
    bufferOffset_ = 0;
    next_ = 0;
    filled_ = 0;
    writeRoom_ = 0;
    sizeKnown_ = false;
}

// Moves the buffer's start to the current position without changing that position: offset 8192
// with next_ 100 becomes offset 8292 with next_ 0. Whatever the buffer held is forgotten, so
// written bytes must have gone out before.
void ByteFile::emptyBufferAtPosition() {
    bufferOffset_ += next_;
    next_ = 0;
    filled_ = 0;
    writeRoom_ = 0;
}

std::uint8_t ByteFile::readByteSlowly() {
    const std::span<const std::uint8_t> ahead = fetchAhead();
    if (ahead.empty()) {
        return 0;
    }
    next_ = 1;
    return ahead[0];
}

// Returns all the bytes just read without moving the position; readByteSlowly() then counts the
// first as consumed. An empty span means a failure was recorded, reading past the end included.
std::span<const std::uint8_t> ByteFile::fetchAhead() {
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
        return {};
    }
    const Fill fill = fillFromPosition();
    if (fill == Fill::ended) {
        recordFailure(IoFailure::Kind::noByteToRead);
    }
    return fill == Fill::filled ? std::span<const std::uint8_t>{buffer_.get(), filled_}
                                : std::span<const std::uint8_t>{};
}

// Call this on a stream only when the bytes read ahead are used up: the rest are dropped, and a
// stream, unlike a file, cannot read them again.
ByteFile::Fill ByteFile::fillFromPosition() {
    flush();
    emptyBufferAtPosition();
    std::size_t got = 0;
    if (failed(readInto({buffer_.get(), bufferSize}, got))) {
        return Fill::failed;
    }
    if (got == 0) {
        knownSize_ = bufferOffset_;
        sizeKnown_ = true;
        return Fill::ended;
    }
    filled_ = got;
    return Fill::filled;
}

void ByteFile::writeByteSlowly(std::uint8_t byte) {
    if (readyForWriting()) {
        buffer_[next_++] = byte;
    }
}

std::span<std::uint8_t> ByteFile::roomToWrite() {
    if (!readyForWriting()) {
        return {};
    }
    return {&buffer_[next_], bufferCapacity - next_};
}

bool ByteFile::readyForWriting() {
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
        return false;
    }
    // A zero writeRoom_ means the buffer is not in use for writing. Setting it marks the change
    // from reading, and flush() relies on that mark to tell written bytes from bytes read.
    if (writeRoom_ == 0) {
        emptyBufferAtPosition();  // bytes read ahead are not written back
        writeRoom_ = bufferSize;
    }
    if (next_ >= bufferSize) {
        // Writes whole pages and keeps the remainder for later. With pages of 4096 bytes and next_
        // at 10000, 8192 bytes go out and 1808 move to the front.
        writeOutFirst(next_ - next_ % pageSize);
    }
    return true;
}

// Writes the first `count` written bytes (whole pages, or all at the end)
// and moves any after them to the buffer's start; on failure the bytes not
// written are dropped.
void ByteFile::writeOutFirst(std::size_t count) {
    writeOut({buffer_.get(), count});
    std::memmove(buffer_.get(), &buffer_[count], next_ - count);
    // writeOut() has moved bufferOffset_ forward by the same count, so the current position stays
    // the same.
    next_ -= count;
}

void ByteFile::writeOut(std::span<const std::uint8_t> bytes) {
    std::span<const std::uint8_t> rest = bytes;
    while (!rest.empty()) {
        std::size_t written = 0;
        if (failed(writeFrom(rest, written))) {
            break;
        }
        if (written == 0) {
            // A write that reports success but takes nothing would otherwise repeat forever.
            recordFailure(IoFailure::Kind::nothingWritten);
            break;
        }
        bufferOffset_ += written;
        rest = rest.subspan(written);
    }
    // Counts the dropped bytes as passed, so later bytes keep their offsets. If 3000 of 8192 bytes
    // go out before a failure, the offset still advances by 3000 + 5192 = 8192.
    bufferOffset_ += rest.size();
}

// A stream's read gives what has come so far, in the writer's pieces; it is
// read on until `into` is full or the stream ends, so that a block holds the
// same bytes however they came, unless it is read as it comes.
SystemError ByteFile::readInto(std::span<std::uint8_t> into, std::size_t& got) {
    if (!stream_) {
        return files_.readAt(handle_, bufferOffset_, into, got);
    }
    if (asItComes_) {
        return files_.read(handle_, into, got);
    }
    got = 0;
    while (got < into.size()) {
        std::size_t more = 0;
        if (const SystemError error = files_.read(handle_, into.subspan(got), more); error != 0) {
            return error;
        }
        if (more == 0) {
            break;
        }
        got += more;
    }
    return 0;
}

SystemError ByteFile::writeFrom(std::span<const std::uint8_t> bytes, std::size_t& written) {
    return stream_ ? files_.write(handle_, bytes, written)
                   : files_.writeAt(handle_, bufferOffset_, bytes, written);
}

// Reads straight into this file's write buffer at explicit offsets, leaving the source's position
// alone. A source shorter than `count` is recorded as a failure, with the bytes before its end
// already taken over.
void ByteFile::writeStartOf(const ByteFile& source, std::uint64_t count) {
    for (std::uint64_t offset = 0; offset < count;) {
        const std::span<std::uint8_t> room = roomToWrite();
        if (room.empty()) {
            return;
        }
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(count - offset, std::min(room.size(), bufferSize)));
        std::size_t got = 0;
        if (failed(source.files_.readAt(source.handle_, offset, room.first(wanted), got))) {
            return;
        }
        if (got == 0) {
            recordFailure(IoFailure::Kind::noByteToRead);
            return;
        }
        commit(got);
        offset += got;
    }
}

// Asks the system, so written bytes still in the buffer are not counted. A stream's answer is not
// kept in knownSize_, because atEndSlowly() takes sizeKnown_ on a stream to mean that its end was
// reached.
std::uint64_t ByteFile::size() {
    std::uint64_t bytes = 0;
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
    } else if (failed(files_.size(handle_, bytes))) {
        bytes = 0;
    } else if (!stream_) {
        knownSize_ = bytes;
        sizeKnown_ = true;
    }
    return bytes;
}

void ByteFile::writeBlock(std::span<const std::uint8_t> bytes) {
    if (!readyForWriting()) {
        return;
    }
    // With nothing waiting, whole pages skip the copy through the buffer: of 10000 bytes, with
    // 4096-byte pages, 8192 are written directly and 1808 are buffered.
    if (next_ == 0) {
        const std::size_t wholePages = bytes.size() - bytes.size() % pageSize;
        writeOut(bytes.first(wholePages));
        bytes = bytes.subspan(wholePages);
    }
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), bufferCapacity - next_);
        std::memcpy(&buffer_[next_], bytes.data(), taken);
        next_ += taken;
        bytes = bytes.subspan(taken);
        if (!bytes.empty()) {
            writeOutFirst(next_ - next_ % pageSize);
        }
    }
}

bool ByteFile::atEndSlowly() {
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
        return false;
    }
    if (stream_) {
        // A stream tells its end only by a read that brings nothing.
        return sizeKnown_ || fillFromPosition() != Fill::filled;
    }
    if (!sizeKnown_) {
        // This error is not recorded; the answer is "not at the end", which leaves it to the next
        // read to meet the trouble.
        if (files_.size(handle_, knownSize_) != 0) {
            return false;
        }
        sizeKnown_ = true;
    }
    return bufferOffset_ + next_ >= knownSize_;
}

void ByteFile::flush() {
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
        return;
    }
    if (writeRoom_ != 0) {
        writeOutFirst(next_);
    }
}

// The handle is closed even when flushing failed, and the file counts as closed even when closing
// it failed; both errors are recorded.
void ByteFile::close() {
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
        return;
    }
    flush();
    if (!adopted_) {
        failed(files_.close(handle_));
    }
    open_ = false;
}

void ByteFile::erase() {
    failed(files_.erase(name_));
}

void ByteFile::rename(const std::string& newName) {
    if (!failed(files_.rename(name_.path, newName))) {
        name_ = newName;
    }
}

void ByteFile::replace(const FileName& existingName) {
    if (!failed(files_.replace(name_, existingName))) {
        name_ = existingName;
    }
}

void ByteFile::replaceFileOf(const ByteFile& original) {
    if (failed(original.unidentified_) ||
        failed(files_.replaceIfStill(name_, original.name_, original.openedAs_))) {
        return;
    }
    name_ = original.name_;
}

// False means just that links are unsupported here, which is not recorded, so the caller can go
// another way. True does not promise a link: any other error is recorded and also returns true.
bool ByteFile::link(const FileName& furtherName) {
    const SystemError error = files_.link(name_, furtherName);
    if (error == linksUnsupported) {
        return false;
    }
    failed(error);
    return true;
}

bool ByteFile::isSameFileAs(const FileName& otherName) const {
    FileIdentity other;
    // An empty identity is ruled out first, so that a file never identified matches nothing.
    // Failing to identify the other name gives false and records nothing.
    return openedAs_ != FileIdentity{} && files_.identify(otherName, other) == 0 &&
           openedAs_ == other;
}

bool ByteFile::isTheFile(const FileIdentity& listed) {
    return !failed(unidentified_) && openedAs_ == listed;
}

FileStamp ByteFile::stamp() {
    FileStamp now;
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
    } else {
        failed(files_.stamp(handle_, now));
    }
    return now;
}

// Flush before this: bytes written out afterwards would change the modification time again.
void ByteFile::takeTimes(const FileStamp& times) {
    if (!open_) {
        recordFailure(IoFailure::Kind::fileNotOpen);
    } else {
        failed(files_.setTimes(handle_, times));
    }
}

void ByteFile::confirmStillNamed() {
    confirmNamed(name_);
}

void ByteFile::confirmNamed(const FileName& name) {
    failed(unidentified_ != 0 ? unidentified_ : files_.confirmIdentity(name, openedAs_));
}

// Does nothing when either file is not open, and records no failure.
void ByteFile::takeAccessOf(const ByteFile& model) const {
    if (open_ && model.open_) {
        files_.copyAccess(model.handle_, handle_);
    }
}

bool ByteFile::isOwnedLike(const ByteFile& model) const {
    return open_ && model.open_ && files_.ownedAlike(handle_, model.handle_);
}

void ByteFile::takeAttributesOf(const std::string& model) const {
    files_.copyAttributes(model, name_.path);
}

}  // namespace retrotext
