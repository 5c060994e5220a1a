#pragma once

// One file of every kind of binary file that detection knows by its
// signature, each laid out as its format's header says with plausible
// fields and a body of random bytes, and binary files that no signature
// tells: random and compressed-looking bytes and Z80 programs. All are made
// here, from a fixed seed, so that every run sees the same bytes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace retrotext::testing {

struct BinarySample {
    const char* name;
    std::string bytes;
    const char* reason;  // as detection words it; none where any reason will do
};

inline void PrintTo(const BinarySample& sample, std::ostream* out) {
    *out << sample.name;
}

namespace samples {

using namespace std::literals;

// Bytes put together field by field, numbers in either byte order.
class Layout {
public:
    Layout& bytes(std::initializer_list<unsigned> values) {
        for (unsigned value : values) {
            bytes_ += static_cast<char>(value);
        }
        return *this;
    }
    Layout& text(std::string_view text) {
        bytes_ += text;
        return *this;
    }
    Layout& le16(unsigned value) { return bytes({value & 0xFF, value >> 8 & 0xFF}); }
    Layout& le32(std::uint32_t value) { return le16(value & 0xFFFF).le16(value >> 16); }
    Layout& le64(std::uint64_t value) {
        return le32(static_cast<std::uint32_t>(value))
            .le32(static_cast<std::uint32_t>(value >> 32));
    }
    Layout& be16(unsigned value) { return bytes({value >> 8 & 0xFF, value & 0xFF}); }
    Layout& be32(std::uint32_t value) { return be16(value >> 16).be16(value & 0xFFFF); }
    Layout& fill(std::size_t n, char byte) {
        bytes_.append(n, byte);
        return *this;
    }
    Layout& padTo(std::size_t size, char byte) {
        return fill(size > bytes_.size() ? size - bytes_.size() : 0, byte);
    }
    Layout& random(std::mt19937& random, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            bytes_ += static_cast<char>(random() & 0xFF);
        }
        return *this;
    }

    std::size_t size() const { return bytes_.size(); }
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

inline std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
    }
    return ~crc;
}

inline std::string randomBytes(std::mt19937& random, std::size_t n) {
    return Layout().random(random, n).str();
}

// -- Pictures, sound, documents --------------------------------------------

// A chunk of its length, type, data and the CRC of type and data.
inline std::string pngChunk(std::string_view type, const std::string& data) {
    const std::string typed = std::string(type) + data;
    return Layout()
        .be32(static_cast<std::uint32_t>(data.size()))
        .text(typed)
        .be32(crc32(typed))
        .str();
}

inline std::string png(std::mt19937& random) {
    const std::string header = Layout().be32(64).be32(48).bytes({8, 2, 0, 0, 0}).str();
    return Layout()
        .bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})
        .text(pngChunk("IHDR", header))
        .text(pngChunk("IDAT", Layout().bytes({0x78, 0xDA}).random(random, 900).str()))
        .text(pngChunk("IEND", ""))
        .str();
}

inline std::string gif(std::mt19937& random) {
    return Layout()
        .text("GIF89a")
        .le16(40)
        .le16(30)
        .bytes({0xF7, 0, 0})      // a global colour table of 256
        .random(random, 256 * 3)  // the colours
        .bytes({0x2C})            // the image descriptor
        .le16(0)
        .le16(0)
        .le16(40)
        .le16(30)
        .bytes({0, 8, 0xFF})  // LZW codes of 8 bits, a sub-block of 255
        .random(random, 255)
        .bytes({0x20})
        .random(random, 32)
        .bytes({0, 0x3B})
        .str();
}

inline std::string jpeg(std::mt19937& random) {
    return Layout()
        .bytes({0xFF, 0xD8, 0xFF, 0xE0})
        .be16(16)
        .text("JFIF\0"sv)
        .bytes({1, 1, 0})
        .be16(72)
        .be16(72)
        .bytes({0, 0})
        .bytes({0xFF, 0xDB})  // a quantization table
        .be16(67)
        .bytes({0})
        .random(random, 64)
        .bytes({0xFF, 0xC0})  // the frame: 8 bits, 48 by 64, three components
        .be16(17)
        .bytes({8})
        .be16(48)
        .be16(64)
        .bytes({3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0})
        .bytes({0xFF, 0xDA})
        .be16(12)
        .bytes({3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0})
        .random(random, 1500)
        .bytes({0xFF, 0xD9})
        .str();
}

inline std::string bmp(std::mt19937& random) {
    constexpr std::uint32_t pixels = 32 * 3 * 16;
    return Layout()
        .text("BM")
        .le32(54 + pixels)
        .le32(0)
        .le32(54)
        .le32(40)  // BITMAPINFOHEADER
        .le32(32)
        .le32(16)
        .le16(1)
        .le16(24)
        .le32(0)
        .le32(pixels)
        .le32(2835)
        .le32(2835)
        .le32(0)
        .le32(0)
        .random(random, pixels)
        .str();
}

// One IFD of four entries (width, length, bits per sample, compression).
inline std::string tiff(std::mt19937& random, bool bigEndian) {
    Layout layout;
    const auto u16 = [&](unsigned v) -> Layout& {
        return bigEndian ? layout.be16(v) : layout.le16(v);
    };
    const auto u32 = [&](std::uint32_t v) -> Layout& {
        return bigEndian ? layout.be32(v) : layout.le32(v);
    };
    layout.text(bigEndian ? "MM" : "II");
    u16(42);
    u32(8);
    u16(4);
    constexpr unsigned entries[][2] = {{256, 64}, {257, 48}, {258, 8}, {259, 1}};
    for (const auto& [tag, value] : entries) {
        u16(tag);
        u16(3);  // SHORT
        u32(1);
        u16(value);
        u16(0);
    }
    u32(0);
    return layout.random(random, 64 * 48).str();
}

inline std::string icon(std::mt19937& random) {
    constexpr std::uint32_t bitmap = 40 + 16 * 16 * 4 + 16 * 4;
    return Layout()
        .bytes({0, 0, 1, 0})
        .le16(1)
        .bytes({16, 16, 0, 0})
        .le16(1)
        .le16(32)
        .le32(bitmap)
        .le32(22)
        .le32(40)
        .le32(16)
        .le32(32)
        .le16(1)
        .le16(32)
        .le32(0)
        .le32(bitmap - 40)
        .fill(16, '\0')
        .random(random, bitmap - 40)
        .str();
}

inline std::string wav(std::mt19937& random) {
    constexpr std::uint32_t data = 2000;
    return Layout()
        .text("RIFF")
        .le32(36 + data)
        .text("WAVEfmt ")
        .le32(16)
        .le16(1)  // PCM
        .le16(2)
        .le32(44100)
        .le32(44100 * 4)
        .le16(4)
        .le16(16)
        .text("data")
        .le32(data)
        .random(random, data)
        .str();
}

inline std::string midi(std::mt19937& random) {
    Layout layout;
    layout.text("MThd").be32(6).be16(1).be16(2).be16(480);
    for (int track = 0; track < 2; ++track) {
        layout.text("MTrk").be32(404).bytes({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20});
        layout.random(random, 393).bytes({0, 0xFF, 0x2F, 0});
    }
    return layout.str();
}

inline std::string pdf(std::mt19937& random) {
    const std::string stream = randomBytes(random, 1200);
    return Layout()
        .text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")
        .text("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n")
        .text("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n")
        .text("3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>\nendobj\n")
        .text("4 0 obj\n<< /Length 1200 /Filter /FlateDecode >>\nstream\n")
        .text(stream)
        .text("\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")
        .str();
}

// -- Archives and compressed data -------------------------------------------

// A local header, deflated data, the central directory's entry and its end.
inline std::string zip(std::mt19937& random, std::string_view firstName,
                       std::string_view extra = {}) {
    const std::string data = randomBytes(random, 1500);
    const std::uint32_t crc = crc32(data);
    const auto entryFields = [&](Layout& layout) {
        layout.le16(20).le16(0).le16(8).le16(0x6C21).le16(0x5A4E).le32(crc);
        layout.le32(static_cast<std::uint32_t>(data.size())).le32(4096);
        layout.le16(static_cast<unsigned>(firstName.size()))
            .le16(static_cast<unsigned>(extra.size()));
    };
    Layout layout;
    layout.bytes({'P', 'K', 3, 4});
    entryFields(layout);
    layout.text(firstName).text(extra).text(data);
    const std::size_t central = layout.size();
    layout.bytes({'P', 'K', 1, 2}).le16(20);
    entryFields(layout);
    layout.le16(0).le16(0).le16(0).le32(0).le32(0).text(firstName).text(extra);
    const std::size_t centralSize = layout.size() - central;
    layout.bytes({'P', 'K', 5, 6}).le16(0).le16(0).le16(1).le16(1);
    layout.le32(static_cast<std::uint32_t>(centralSize))
        .le32(static_cast<std::uint32_t>(central))
        .le16(0);
    return layout.str();
}

inline std::string gzip(std::mt19937& random) {
    const std::string deflated = randomBytes(random, 1800);
    return Layout()
        .bytes({0x1F, 0x8B, 8, 0x08})  // deflate, with the original name
        .le32(1700000000)
        .bytes({0, 3})
        .text("notes.txt\0"sv)
        .text(deflated)
        .le32(crc32(deflated))
        .le32(5000)
        .str();
}

inline std::string bzip2(std::mt19937& random) {
    return Layout()
        .text("BZh9")
        .bytes({0x31, 0x41, 0x59, 0x26, 0x53, 0x59})
        .random(random, 1600)
        .bytes({0x17, 0x72, 0x45, 0x38, 0x50, 0x90})
        .random(random, 4)
        .str();
}

inline std::string xz(std::mt19937& random) {
    const std::string flags("\x00\x04", 2);  // CRC64
    return Layout()
        .bytes({0xFD, '7', 'z', 'X', 'Z', 0})
        .text(flags)
        .le32(crc32(flags))
        .bytes({0x02, 0x00, 0x21, 0x01, 0x16, 0x00, 0x00, 0x00})  // a block of LZMA2
        .random(random, 1600)
        .random(random, 12)
        .text(flags)
        .text("YZ")
        .str();
}

inline std::string zstd(std::mt19937& random) {
    return Layout()
        .bytes({0x28, 0xB5, 0x2F, 0xFD, 0x24, 0x88})
        .le16(0x1C11)
        .random(random, 1500)
        .str();
}

inline std::string sevenZip(std::mt19937& random) {
    return Layout()
        .bytes({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4})
        .random(random, 4)  // the start header's CRC
        .le64(1500)
        .le64(40)
        .random(random, 4)
        .random(random, 1540)
        .str();
}

inline std::string rar4(std::mt19937& random) {
    return Layout()
        .bytes({'R', 'a', 'r', '!', 0x1A, 0x07, 0x00})
        .le16(0x90CF)
        .bytes({0x73})
        .le16(0)
        .le16(13)
        .fill(6, '\0')
        .random(random, 2)
        .bytes({0x74})
        .le16(0x8000)
        .le16(43)
        .le32(1400)
        .le32(3000)
        .bytes({2})
        .random(random, 4)
        .le32(0x5A4E6C21)
        .bytes({29, 0x33})
        .le16(10)
        .le32(0x20)
        .text("README.TXT")
        .random(random, 1400)
        .str();
}

inline std::string rar5(std::mt19937& random) {
    return Layout()
        .bytes({'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00})
        .random(random, 4)
        .bytes({0x05, 0x01, 0x00, 0x00, 0x00})  // the main archive header
        .random(random, 1500)
        .str();
}

// LHA's level-0 header, which PMarc writes too: its size, a checksum of it,
// the method, sizes, a DOS time, attribute, level, name and CRC.
inline std::string lzhArchive(std::mt19937& random, std::string_view method) {
    const std::string data = randomBytes(random, 1400);
    const std::string_view name = "MANUAL.DOC";
    Layout header;
    header.text(method)
        .le32(static_cast<std::uint32_t>(data.size()))
        .le32(3600)
        .le32(0x5A4E6C21)
        .bytes({0x20, 0})
        .bytes({static_cast<unsigned>(name.size())})
        .text(name)
        .le16(0x3C9A);
    unsigned sum = 0;
    for (char c : header.str()) {
        sum += static_cast<std::uint8_t>(c);
    }
    return Layout()
        .bytes({static_cast<unsigned>(header.size()), sum & 0xFF})
        .text(header.str())
        .text(data)
        .bytes({0})
        .str();
}

// An archive of SEA's ARC: the end mark, a method (8: crunched), the name
// in 13 bytes, sizes, DOS date and time, CRC; at its end 1Ah 00h.
inline std::string arc(std::mt19937& random) {
    const std::string data = randomBytes(random, 1300);
    return Layout()
        .bytes({0x1A, 0x08})
        .text("README.DOC\0\0\0"sv)
        .le32(static_cast<std::uint32_t>(data.size()))
        .le16(0x1A4E)
        .le16(0x6C21)
        .le16(0x3C9A)
        .le32(3100)
        .text(data)
        .bytes({0x1A, 0x00})
        .str();
}

// 76h, the kind (FFh squeezed, FEh crunched, FDh LZH-crunched), then the
// name in full 8.3, ended by 00h (after a checksum in a squeezed file).
inline std::string cpmCompressed(std::mt19937& random, unsigned kind) {
    Layout layout;
    layout.bytes({0x76, kind});
    if (kind == 0xFF) {
        layout.le16(0x4B3E).text("CHAPTER1.TXT\0"sv).le16(96).random(random, 96 * 4);
    } else {
        layout.text("CHAPTER1.TXT\0"sv).bytes({0x20, 0x20, 0x01, 0x00});
    }
    return layout.random(random, 1500).str();
}

// A zlib stream of a deflate block: its first three bits say final, and
// fixed (01) or dynamic (10) codes.
inline std::string zlib(std::mt19937& random, unsigned level, bool dynamic) {
    std::string body = randomBytes(random, 1200);
    body[0] = static_cast<char>((static_cast<std::uint8_t>(body[0]) & 0xF8) | (dynamic ? 5 : 3));
    return Layout().bytes({0x78, level}).text(body).random(random, 4).str();
}

// -- Programs ---------------------------------------------------------------

// Z80 machine code as a CP/M or MSX program holds it, loaded at `origin`:
// common instructions with operands (addresses within the program), calls
// of BDOS (CALL 0005h with the function in C), and tables of messages,
// addresses and small numbers.
inline std::string z80Code(std::mt19937& random, std::size_t size, unsigned origin) {
    enum Operand { none, byte, word, relative };
    struct Instruction {
        std::string_view code;
        Operand operand;
    };
    static constexpr Instruction instructions[] = {
        {"\x01", word},     {"\x11", word},     {"\x21", word},     {"\x31", word},
        {"\x3E", byte},     {"\x06", byte},     {"\x0E", byte},     {"\x16", byte},
        {"\x1E", byte},     {"\x7E", none},     {"\x77", none},     {"\x78", none},
        {"\x79", none},     {"\x47", none},     {"\x4F", none},     {"\x5F", none},
        {"\x57", none},     {"\x7D", none},     {"\x7C", none},     {"\x6F", none},
        {"\x1A", none},     {"\x12", none},     {"\x3A", word},     {"\x32", word},
        {"\x2A", word},     {"\x22", word},     {"\x23", none},     {"\x13", none},
        {"\x03", none},     {"\x2B", none},     {"\x1B", none},     {"\x0B", none},
        {"\x3C", none},     {"\x3D", none},     {"\x04", none},     {"\x05", none},
        {"\x19", none},     {"\x09", none},     {"\x29", none},     {"\xB7", none},
        {"\xAF", none},     {"\xA7", none},     {"\xFE", byte},     {"\xE6", byte},
        {"\xF6", byte},     {"\xC6", byte},     {"\xD6", byte},     {"\xC3", word},
        {"\xCA", word},     {"\xC2", word},     {"\xDA", word},     {"\xCD", word},
        {"\xC4", word},     {"\xCC", word},     {"\x18", relative}, {"\x20", relative},
        {"\x28", relative}, {"\x38", relative}, {"\x30", relative}, {"\x10", relative},
        {"\xC9", none},     {"\xC8", none},     {"\xC0", none},     {"\xD8", none},
        {"\xC5", none},     {"\xD5", none},     {"\xE5", none},     {"\xF5", none},
        {"\xC1", none},     {"\xD1", none},     {"\xE1", none},     {"\xF1", none},
        {"\xEB", none},     {"\xE3", none},     {"\xED\xB0", none}, {"\xED\x52", none},
        {"\xED\x5B", word}, {"\xED\x53", word}, {"\xCB\x3F", none}, {"\xCB\x27", none},
        {"\xDD\x21", word}, {"\xDD\x7E", byte}, {"\xDD\x77", byte}, {"\x07", none},
        {"\x0F", none},     {"\x17", none},     {"\x1F", none},     {"\x2F", none},
        {"\x37", none},     {"\xD3", byte},     {"\xDB", byte},     {"\xF3", none},
        {"\xFB", none},     {"\x00"sv, none},
    };
    static constexpr std::string_view messages[] = {
        "Disk full\r\n$", "File not found\r\n$", "Press any key $", "A>$", "Error in line $",
    };
    static constexpr unsigned bdosFunctions[] = {1, 2, 9, 10, 14, 15, 16, 20, 21, 22, 26};
    const auto below = [&](std::size_t n) { return static_cast<unsigned>(random() % n); };
    const auto address = [&] { return origin + below(size); };
    Layout code;
    code.bytes({0xC3}).le16(origin + 0x40);
    while (code.size() < size) {
        const unsigned roll = below(100);
        if (roll < 8) {
            const unsigned function = bdosFunctions[below(std::size(bdosFunctions))];
            code.bytes({0x0E, function, 0x11}).le16(address()).bytes({0xCD, 0x05, 0x00});
        } else if (roll < 10) {
            code.text(messages[below(std::size(messages))]);
        } else if (roll < 12) {
            for (int entry = 0; entry < 8; ++entry) {
                code.le16(address());
            }
        } else if (roll < 14) {
            for (int entry = 0; entry < 16; ++entry) {
                code.bytes({below(16)});
            }
        } else {
            const Instruction& instruction = instructions[below(std::size(instructions))];
            code.text(instruction.code);
            if (instruction.operand == byte) {
                code.bytes({below(256)});
            } else if (instruction.operand == word) {
                code.le16(address());
            } else if (instruction.operand == relative) {
                code.bytes({(below(40) - 20) & 0xFF});  // -20 to +19
            }
        }
    }
    return code.str();
}

inline std::string elf(std::mt19937& random) {
    return Layout()
        .bytes({0x7F, 'E', 'L', 'F', 2, 1, 1, 0})
        .fill(8, '\0')
        .le16(2)     // an executable
        .le16(0x3E)  // x86-64
        .le32(1)
        .le64(0x401000)
        .le64(64)
        .le64(0)
        .le32(0)
        .le16(64)
        .le16(56)
        .le16(1)
        .le16(64)
        .le16(0)
        .le16(0)
        .le32(1)  // PT_LOAD, readable and executable
        .le32(5)
        .le64(0)
        .le64(0x400000)
        .le64(0x400000)
        .le64(2000)
        .le64(2000)
        .le64(0x1000)
        .random(random, 2000 - 120)
        .str();
}

// Three 512-byte pages, the last holding 144 bytes; a header of four
// paragraphs, with two relocations right after its fixed fields.
inline std::string dosExecutable(std::mt19937& random) {
    return Layout()
        .text("MZ")
        .le16(144)
        .le16(3)
        .le16(2)
        .le16(4)
        .le16(0x10)
        .le16(0xFFFF)
        .le16(0x0050)
        .le16(0x00B8)
        .le16(0)
        .le16(0)
        .le16(0)
        .le16(0x1C)
        .le16(0)
        .le32(0x00000012)
        .le32(0x0000002C)
        .padTo(64, '\0')
        .random(random, 2 * 512 + 144 - 64)
        .str();
}

inline std::string machO(std::mt19937& random) {
    return Layout()
        .bytes({0xCF, 0xFA, 0xED, 0xFE})
        .le32(0x01000007)  // x86-64
        .le32(3)
        .le32(2)  // an executable
        .le32(1)
        .le32(72)
        .le32(0x00200085)
        .le32(0)
        .le32(0x19)  // LC_SEGMENT_64
        .le32(72)
        .text("__PAGEZERO\0\0\0\0\0\0"sv)
        .le64(0)
        .le64(0x100000000)
        .fill(24, '\0')
        .random(random, 2000)
        .str();
}

inline std::string javaClass(std::mt19937& random) {
    return Layout()
        .bytes({0xCA, 0xFE, 0xBA, 0xBE})
        .be16(0)
        .be16(52)  // Java 8
        .be16(29)
        .bytes({0x0A})  // a method reference
        .be16(6)
        .be16(15)
        .bytes({0x01})
        .be16(6)
        .text("<init>")
        .random(random, 900)
        .str();
}

inline std::string sqlite(std::mt19937& random) {
    return Layout()
        .text("SQLite format 3\0"sv)
        .be16(4096)
        .bytes({1, 1, 0, 64, 32, 32})
        .be32(3)
        .be32(2)
        .fill(8, '\0')
        .be32(1)
        .be32(4)
        .be32(0)
        .be32(0)
        .be32(1)
        .fill(40, '\0')
        .bytes({0x0D, 0, 0, 0, 1, 0x0F, 0x80, 0})  // a leaf page of tables
        .random(random, 4096 - 108)
        .random(random, 4096)
        .str();
}

// -- MSX --------------------------------------------------------------------

// FEh, where it loads (start and end) and where it starts.
inline std::string msxBload(std::mt19937& random) {
    const std::string code = z80Code(random, 1500, 0xC000);
    const unsigned end = 0xC000 + static_cast<unsigned>(code.size()) - 1;
    return Layout().bytes({0xFE}).le16(0xC000).le16(end).le16(0xC000).text(code).str();
}

// FFh, then lines from 8001h, each the address of the next, its number,
// its tokens and 00h; a link of 0 ends the program.
inline std::string msxBasic(std::mt19937& random) {
    static constexpr std::string_view statements[] = {
        "\x9F",                          // CLS
        "\x82I\xEF\x12 \xD9\x0F\x0A",    // FOR I=1 TO 10
        "\x91\"HELLO, WORLD\";I",        // PRINT "HELLO, WORLD";I
        "\x83I",                         // NEXT I
        "A\xEF\x41\xF1\x13",             // A=A+2
        "\x8FTHE MAIN LOOP",             // REM THE MAIN LOOP
        "\x8B\x41\xEE\x0F\x64\xDA\x81",  // IF A>100 THEN END
        "\x8E",                          // RETURN
    };
    Layout program;
    program.bytes({0xFF});
    unsigned address = 0x8001;
    for (unsigned line = 10; line <= 600; line += 10) {
        std::string statement(statements[random() % std::size(statements)]);
        if (line % 70 == 0) {
            statement = Layout().bytes({0x89, 0x0E}).le16(line - 50).str();  // GOTO
        }
        address += 4 + static_cast<unsigned>(statement.size()) + 1;
        program.le16(address).le16(line).text(statement).bytes({0});
    }
    return program.le16(0).str();
}

// "AB", INIT, then STATEMENT, DEVICE and TEXT none, six reserved bytes, and
// the code from 4010h; 8 KiB in all.
inline std::string msxRom(std::mt19937& random) {
    return Layout()
        .text("AB")
        .le16(0x4010)
        .padTo(16, '\0')
        .text(z80Code(random, 5000, 0x4010))
        .padTo(8192, '\xFF')
        .str();
}

// -- Disks and wide text ----------------------------------------------------

// A 1.44 MB floppy's boot sector with its BIOS parameter block, then the
// first sectors of its two FATs and of its root directory.
inline std::string fatImage(std::mt19937& random) {
    Layout image;
    image.bytes({0xEB, 0x3C, 0x90}).text("MSDOS5.0").le16(512).bytes({1}).le16(1).bytes({2});
    image.le16(224).le16(2880).bytes({0xF0}).le16(9).le16(18).le16(2).le32(0).le32(0);
    image.bytes({0, 0, 0x29}).le32(0x1C3A5E7F).text("NO NAME    ").text("FAT12   ");
    image.random(random, 448).bytes({0x55, 0xAA});
    for (int fat = 0; fat < 2; ++fat) {
        image.bytes({0xF0, 0xFF, 0xFF}).padTo(512 * (2 + fat), '\0');
    }
    image.text("README  TXT").bytes({0x20}).fill(10, '\0').le16(0x6C21).le16(0x5A4E).le16(2);
    image.le32(1234);
    return image.padTo(512 * 4, '\0').str();
}

// Latin-1 text as UTF-16 or UTF-32, its characters' code points being its
// bytes, with or without a byte-order mark.
inline std::string wideText(std::size_t unitSize, bool bigEndian, bool withMark) {
    std::string latin1;
    for (int line = 0; line < 12; ++line) {
        latin1 += "K\xF6ln gr\xFC\xDFt Paris, line " + std::to_string(line) +
                  ": \xC9t\xE9 \xE0 20\xB0, sonnig\r\n";
    }
    const auto unit = [&](std::uint32_t codePoint) {
        std::string bytes;
        for (std::size_t at = 0; at < unitSize; ++at) {
            bytes += static_cast<char>(codePoint >> (8 * at) & 0xFF);
        }
        return bigEndian ? std::string(bytes.rbegin(), bytes.rend()) : bytes;
    };
    std::string wide = withMark ? unit(0xFEFF) : "";
    for (char c : latin1) {
        wide += unit(static_cast<std::uint8_t>(c));
    }
    return wide;
}

}  // namespace samples

// A Netpbm colour picture whose pixels are all bright: bytes 80h and up,
// after a header in plain ASCII, with neither a NUL nor a control byte.
inline std::string brightNetpbm(std::mt19937& random) {
    std::string pixels = samples::randomBytes(random, 64 * 64 * 3);
    for (char& c : pixels) {
        c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    }
    return "P6\n# made by hand\n64 64\n255\n" + pixels;
}

// A Unix archive of two texts: its headers and members are all ASCII text.
inline std::string arOfTexts() {
    const std::string member = "line one\nline two\n";
    const auto header = [&](const std::string& name) {
        std::string line = name + "/";
        line.resize(16, ' ');
        line += "0           0     0     100644  " + std::to_string(member.size());
        line.resize(58, ' ');
        return line + "`\n";
    };
    return "!<arch>\n" + header("a.txt") + member + header("b.txt") + member;
}

inline std::vector<BinarySample> binarySamples() {
    using namespace samples;
    std::mt19937 random(41);
    // A CP/M program whose first end mark comes early: LD HL,(0106h); EX
    // DE,HL; LD A,(DE) ends its text at byte 5.
    const std::string earlyEndMark = "\x2A\x06\x01\xEB\x1A" + z80Code(random, 3000, 0x0105);
    std::string highEntropy = randomBytes(random, 4096);
    for (char& c : highEntropy) {
        c = c == '\0' || c == '\x1A' ? '\xA5' : c;  // so that only its control bytes tell
    }
    return {
        {"Png", png(random), "PNG image"},
        {"Gif", gif(random), "GIF image"},
        {"Jpeg", jpeg(random), "JPEG image"},
        {"Bmp", bmp(random), "BMP image"},
        {"TiffLittleEndian", tiff(random, false), "TIFF image"},
        {"TiffBigEndian", tiff(random, true), "TIFF image"},
        {"Icon", icon(random), "icon"},
        {"Wav", wav(random), "WAV sound"},
        {"Midi", midi(random), "MIDI music"},
        {"NetpbmBright", brightNetpbm(random), "Netpbm image"},
        {"ArOfTexts", arOfTexts(), "ar archive"},
        {"Zip", zip(random, "readme.txt"), "ZIP archive"},
        {"Jar", zip(random, "META-INF/MANIFEST.MF", "\xFE\xCA\x00\x00"sv), "ZIP archive"},
        {"Docx", zip(random, "[Content_Types].xml"), "ZIP archive"},
        {"ZipHeaderOnly", "PK\x03\x04\x1A\x00\x00"s, "ZIP archive"},
        {"Gzip", gzip(random), "gzip data"},
        {"Bzip2", bzip2(random), "bzip2 data"},
        {"Xz", xz(random), "xz data"},
        {"Zstandard", zstd(random), "Zstandard data"},
        {"SevenZip", sevenZip(random), "7z archive"},
        {"Rar4", rar4(random), "RAR archive"},
        {"Rar5", rar5(random), "RAR archive"},
        {"Lha", lzhArchive(random, "-lh5-"), "LHA archive"},
        {"Pmarc", lzhArchive(random, "-pm2-"), "PMarc archive"},
        {"Arc", arc(random), "ARC archive"},
        {"Squeezed", cpmCompressed(random, 0xFF), "squeezed file"},
        {"Crunched", cpmCompressed(random, 0xFE), "crunched file"},
        {"LzhCrunched", cpmCompressed(random, 0xFD), "LZH-crunched file"},
        {"Pdf", pdf(random), "PDF document"},
        {"Elf", elf(random), "ELF program"},
        {"DosExecutable", dosExecutable(random), "DOS program (MZ)"},
        {"MachO", machO(random), "Mach-O program"},
        {"JavaClass", javaClass(random), "Java class"},
        {"Sqlite", sqlite(random), "SQLite database"},
        {"ZlibFastest", zlib(random, 0x01, false), "zlib data"},
        {"ZlibDefault", zlib(random, 0x9C, true), "zlib data"},
        {"ZlibBest", zlib(random, 0xDA, true), "zlib data"},
        {"MsxBload", msxBload(random), "MSX BLOAD program"},
        {"MsxBasic", msxBasic(random), "MSX-BASIC program"},
        {"MsxRom", msxRom(random), "MSX ROM image"},
        {"FatImage", fatImage(random), "FAT boot sector"},
        {"Utf16LittleEndianWithMark", wideText(2, false, true), "UTF-16 text, little-endian"},
        {"Utf16BigEndianWithMark", wideText(2, true, true), "UTF-16 text, big-endian"},
        {"Utf16LittleEndian", wideText(2, false, false), "UTF-16 text, little-endian"},
        {"Utf16BigEndian", wideText(2, true, false), "UTF-16 text, big-endian"},
        {"Utf32LittleEndianWithMark", wideText(4, false, true), "UTF-32 text, little-endian"},
        {"Utf32BigEndianWithMark", wideText(4, true, true), "UTF-32 text, big-endian"},
        {"Utf32LittleEndian", wideText(4, false, false), "UTF-32 text, little-endian"},
        {"Utf32BigEndian", wideText(4, true, false), "UTF-32 text, big-endian"},
        {"Random64", randomBytes(random, 64), nullptr},
        {"Random300", randomBytes(random, 300), nullptr},
        {"Random4096", randomBytes(random, 4096), nullptr},
        {"Random65536", randomBytes(random, 65536), nullptr},
        {"HighEntropyWithoutNul", highEntropy, nullptr},
        {"CpmProgram", z80Code(random, 3000, 0x0100), nullptr},
        {"CpmProgramWithEarlyEndMark", earlyEndMark, nullptr},
    };
}

}  // namespace retrotext::testing
