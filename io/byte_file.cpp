#include "io/byte_file.h"

#include <span>

#include "io/error_numbers.h"
#include "io/program.h"

namespace retrotext {

ByteFile::~ByteFile() {
    // Only reached in tests: a program ends without unwinding. Bytes not yet
    // handed on are not written from here, where nobody could hear a failure.
    if (open_) {
        platform().close(handle_);
    }
}

bool ByteFile::failed(ErrorNumber number) {
    if (number != 0) {
        recordFailure(number);
    }
    return number != 0;
}

void ByteFile::assign(std::string name) {
    name_ = std::move(name);
}

void ByteFile::openExisting() {
    openWith(&Platform::openExisting);
}

void ByteFile::create() {
    openWith(&Platform::create);
}

void ByteFile::openWith(ErrorNumber (Platform::*open)(const std::string&, FileHandle&)) {
    if (open_) {
        close();
    }
    open_ = !failed((platform().*open)(name_, handle_));
    if (open_ && !buffer_) {
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize);
    }
    bufferOffset_ = 0;
    next_ = 0;
    filled_ = 0;
    writeRoom_ = 0;
}

void ByteFile::emptyBufferAtPosition() {
    bufferOffset_ += next_;
    next_ = 0;
    filled_ = 0;
    writeRoom_ = 0;
}

std::uint8_t ByteFile::readByteSlowly() {
    if (!open_) {
        recordFailure(fileNotOpen);
        return 0;
    }
    flush();
    emptyBufferAtPosition();
    std::size_t got = 0;
    if (failed(platform().readAt(handle_, bufferOffset_, {buffer_.get(), bufferSize}, got))) {
        return 0;
    }
    if (got == 0) {
        recordFailure(noByteToRead);
        return 0;
    }
    filled_ = got;
    next_ = 1;
    return buffer_[0];
}

void ByteFile::writeByteSlowly(std::uint8_t byte) {
    if (!open_) {
        recordFailure(fileNotOpen);
        return;
    }
    if (writeRoom_ == 0) {
        emptyBufferAtPosition();  // bytes read ahead are not written back
        writeRoom_ = bufferSize;
    } else {
        flush();  // the buffer is full
    }
    buffer_[next_++] = byte;
}

bool ByteFile::atEndSlowly() {
    if (!open_) {
        recordFailure(fileNotOpen);
        return false;
    }
    std::uint64_t size = 0;
    if (platform().size(handle_, size) != 0) {
        return false;
    }
    return bufferOffset_ + next_ >= size;
}

void ByteFile::flush() {
    if (!open_) {
        recordFailure(fileNotOpen);
        return;
    }
    if (writeRoom_ == 0) {
        return;  // nothing written
    }
    std::span<const std::uint8_t> rest(buffer_.get(), next_);
    next_ = 0;
    while (!rest.empty()) {
        std::size_t written = 0;
        if (failed(platform().writeAt(handle_, bufferOffset_, rest, written))) {
            return;
        }
        if (written == 0) {
            recordFailure(diskFull);
            return;
        }
        bufferOffset_ += written;
        rest = rest.subspan(written);
    }
}

void ByteFile::close() {
    if (!open_) {
        recordFailure(fileNotOpen);
        return;
    }
    flush();
    failed(platform().close(handle_));
    open_ = false;
}

void ByteFile::erase() {
    failed(platform().erase(name_));
}

void ByteFile::rename(const std::string& newName) {
    if (!failed(platform().rename(name_, newName))) {
        name_ = newName;
    }
}

bool ByteFile::isSameFileAs(const std::string& otherName) const {
    FileIdentity mine;
    FileIdentity other;
    return open_ && platform().identify(handle_, mine) == 0 &&
           platform().identify(otherName, other) == 0 && mine == other;
}

void ByteFile::takeOwnerAndModeOf(const ByteFile& model) const {
    if (open_ && model.open_) {
        platform().copyOwnerAndMode(model.handle_, handle_);
    }
}

}  // namespace retrotext
