#include "formats/binary_signatures.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace retrotext {
namespace {

using Head = std::span<const std::uint8_t>;

bool holdsAt(Head head, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    return head.size() >= at + bytes.size() && std::equal(bytes.begin(), bytes.end(), &head[at]);
}

bool holdsAt(Head head, std::size_t at, std::string_view text) {
    return head.size() >= at + text.size() &&
           std::equal(text.begin(), text.end(), &head[at],
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Callers make sure the bytes are there.
unsigned littleEndian16(Head head, std::size_t at) {
    return head[at] | static_cast<unsigned>(head[at + 1]) << 8;
}

unsigned bigEndian16(Head head, std::size_t at) {
    return static_cast<unsigned>(head[at]) << 8 | head[at + 1];
}

std::uint32_t littleEndian32(Head head, std::size_t at) {
    return littleEndian16(head, at) | static_cast<std::uint32_t>(littleEndian16(head, at + 2))
                                          << 16;
}

bool isPlainAscii(std::uint8_t byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

bool inRange(unsigned value, unsigned low, unsigned high) {
    return value >= low && value <= high;
}

// -- Pictures, sound, documents --------------------------------------------

bool isBmp(Head head) {
    constexpr std::array<std::uint32_t, 8> infoHeaderSizes{12, 16, 40, 52, 56, 64, 108, 124};
    return holdsAt(head, 0, "BM") && head.size() >= 18 && littleEndian32(head, 6) == 0 &&
           std::find(infoHeaderSizes.begin(), infoHeaderSizes.end(), littleEndian32(head, 14)) !=
               infoHeaderSizes.end();
}

// 00 00, then 1 for an icon or 2 for a cursor, then how many pictures, each
// described by 16 bytes whose fourth is 0.
bool isIcon(Head head) {
    return (holdsAt(head, 0, {0, 0, 1, 0}) || holdsAt(head, 0, {0, 0, 2, 0})) &&
           head.size() >= 22 && littleEndian16(head, 4) > 0 && head[9] == 0;
}

// Whether a stored file name begins at `at`: printable bytes, ended within
// `longest` bytes by a 00h.
bool fileNameAt(Head head, std::size_t at, std::size_t longest) {
    std::size_t length = 0;
    for (; at + length < head.size() && length < longest; ++length) {
        const std::uint8_t byte = head[at + length];
        if (byte == 0) {
            return length > 0;
        }
        if (byte < 0x20 || byte >= 0x7F) {
            return false;
        }
    }
    return false;
}

// Whether head[from] up to head[to] holds a 00h: the high bytes of the sizes
// in a header, or its unused fields, which no text holds.
bool zeroWithin(Head head, std::size_t from, std::size_t to) {
    return head.size() >= to && std::find(&head[from], &head[to], 0) != &head[to];
}

// "RIFF", its size, the kind of data in four letters, and the first chunk:
// four letters, and its size, a 00h among the sizes' high bytes.
bool isRiff(Head head) {
    return holdsAt(head, 0, "RIFF") && zeroWithin(head, 4, 20) &&
           std::all_of(&head[8], &head[16], [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
}

bool isWav(Head head) {
    return isRiff(head) && holdsAt(head, 8, "WAVE");
}

// Whether the bytes after a header that a text could begin with as well are
// no plain text: compressed data or pixels.
bool notPlainAfter(Head head, std::size_t at) {
    const Head body = head.subspan(at, std::min<std::size_t>(head.size() - at, 64));
    return !std::all_of(body.begin(), body.end(), isPlainAscii);
}

// Netpbm's binary pictures: "P4", "P5" or "P6", then the picture's width and
// height (and but for P4 its largest value) in digits, with blanks, line
// ends or # comments before each, then one blank and the pixels.
bool isNetpbm(Head head) {
    if (head.size() < 3 || head[0] != 'P' || !inRange(head[1], '4', '6')) {
        return false;
    }
    const auto isBlank = [](std::uint8_t b) { return b == ' ' || (b >= '\t' && b <= '\r'); };
    std::size_t at = 2;
    for (int number = 0; number < (head[1] == '4' ? 2 : 3); ++number) {
        const std::size_t before = at;
        while (at < head.size() && (isBlank(head[at]) || head[at] == '#')) {
            if (head[at] == '#') {
                while (at < head.size() && head[at] != '\n') {
                    ++at;
                }
            } else {
                ++at;
            }
        }
        const std::size_t digits = at;
        while (at < head.size() && inRange(head[at], '0', '9')) {
            ++at;
        }
        if (digits == before || at == digits || at - digits > 5) {
            return false;
        }
    }
    return at < head.size() && isBlank(head[at]) && notPlainAfter(head, at + 1);
}

// -- Archives and compressed data -------------------------------------------

bool isBzip2(Head head) {
    return holdsAt(head, 0, "BZh") && head.size() >= 10 && inRange(head[3], '1', '9') &&
           (holdsAt(head, 4, {0x31, 0x41, 0x59, 0x26, 0x53, 0x59}) ||
            holdsAt(head, 4, {0x17, 0x72, 0x45, 0x38, 0x50, 0x90}));
}

bool isRar(Head head) {
    return holdsAt(head, 0, {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00}) ||
           holdsAt(head, 0, {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00});
}

// "-lh5-" and its kind at offset 2 (LArc's "-lz5-" too; PMarc, of MSX and
// CP/M, writes "-pm2-" there), then sizes, date, attribute, and at 20 the
// header's level, 0 to 3.
bool lzhMethodAt2(Head head, char family) {
    return head.size() >= 21 && head[2] == '-' && head[3] == family && head[6] == '-' &&
           head[20] <= 3;
}

bool isLha(Head head) {
    return lzhMethodAt2(head, 'l') && (head[4] == 'h' || head[4] == 'z');
}

bool isPmarc(Head head) {
    return lzhMethodAt2(head, 'p') && head[4] == 'm';
}

// An end mark, then the first member's method (1 to 1Fh; an end mark after
// an end mark is a CP/M text's padding), then its name in 13 bytes.
bool isArc(Head head) {
    return head.size() >= 2 && head[0] == 0x1A && inRange(head[1], 0x01, 0x1F) && head[1] != 0x1A &&
           fileNameAt(head, 2, 13);
}

// Two bytes that make a multiple of 31, deflate with a window of at most 32
// KiB, no preset dictionary, a first block of a known type; and then
// compressed bytes, not text, as "x^2" or "(Siehe" could begin a text. With
// the whole window (78h: git's objects, and zlib's by default) no byte in
// the body may be left out, however short it is: any byte from 80h up, or a
// control byte, tells compressed data. With a smaller one, which no text
// tool writes, only a control byte does, as a text in UTF-8 holds no such.
bool isZlib(Head head) {
    if (head.size() < 3) {
        return false;
    }
    const bool deflate = (head[0] & 0x0F) == 8 && (head[0] >> 4) <= 7;
    const bool checked = bigEndian16(head, 0) % 31 == 0;
    const bool noDictionary = (head[1] & 0x20) == 0;
    const bool knownBlockType = ((head[2] >> 1) & 3) != 3;
    const Head body = head.subspan(2, std::min<std::size_t>(head.size() - 2, 64));
    const bool wholeWindow = head[0] == 0x78;
    const bool compressed = wholeWindow ? !std::all_of(body.begin(), body.end(), isPlainAscii)
                                        : std::any_of(body.begin(), body.end(), [](std::uint8_t b) {
                                              return b < 0x20 && !isPlainAscii(b);
                                          });
    return deflate && checked && noDictionary && knownBlockType && compressed;
}

// CP/M's squeezed, crunched and LZH-crunched files: 76h, their kind, then
// the original file's name (after a checksum in a squeezed one), ended by a
// 00h.
template <std::uint8_t kind, std::size_t nameAt>
bool isCpmCompressed(Head head) {
    return holdsAt(head, 0, {0x76, kind}) && fileNameAt(head, nameAt, 40);
}

// -- Programs ---------------------------------------------------------------

// "MZ", the bytes in its last 512-byte page (fewer than 512), how many pages.
bool isDosExecutable(Head head) {
    return holdsAt(head, 0, "MZ") && head.size() >= 28 && littleEndian16(head, 2) < 512 &&
           littleEndian16(head, 4) > 0;
}

bool isMachO(Head head) {
    return holdsAt(head, 0, {0xFE, 0xED, 0xFA, 0xCE}) ||
           holdsAt(head, 0, {0xFE, 0xED, 0xFA, 0xCF}) ||
           holdsAt(head, 0, {0xCE, 0xFA, 0xED, 0xFE}) || holdsAt(head, 0, {0xCF, 0xFA, 0xED, 0xFE});
}

// CAFEBABE begins both; a class file's major version (45 or more) follows,
// where a universal Mach-O file says how many (few) programs it holds.
bool isJavaClass(Head head) {
    return holdsAt(head, 0, {0xCA, 0xFE, 0xBA, 0xBE}) && head.size() >= 8 &&
           bigEndian16(head, 6) >= 45;
}

bool isUniversalMachO(Head head) {
    return holdsAt(head, 0, {0xCA, 0xFE, 0xBA, 0xBE}) && head.size() >= 8 &&
           bigEndian16(head, 6) < 45;
}

// -- MSX --------------------------------------------------------------------

// FEh, then where it loads (start and end) and where it starts running: 0,
// or within what it loads. A text's letters make addresses below 8000h
// with no 00h, where BASIC's programs load above it and pictures at 0.
bool isMsxBload(Head head) {
    if (head.size() < 7 || head[0] != 0xFE) {
        return false;
    }
    const unsigned start = littleEndian16(head, 1);
    const unsigned end = littleEndian16(head, 3);
    const unsigned run = littleEndian16(head, 5);
    return start <= end && (run == 0 || inRange(run, start, end)) &&
           (end >= 0x8000 || zeroWithin(head, 1, 7));
}

// FFh, then the first line at 8001h: the address of the next line, whose
// byte before is the 00h that ends this one; or 0, for no program at all.
bool isMsxBasic(Head head) {
    if (head.size() < 3 || head[0] != 0xFF) {
        return false;
    }
    constexpr unsigned firstLine = 0x8001;
    const unsigned next = littleEndian16(head, 1);
    if (next == 0) {
        return head.size() == 3;
    }
    const std::size_t lineEnd = next - firstLine;  // where its 00h must be
    return next >= firstLine + 6 && lineEnd < head.size() && head[lineEnd] == 0;
}

// "AB", then the addresses to start at (INIT), of its BASIC statements, its
// device and its BASIC program (TEXT), each 0 or in the cartridge's pages
// 4000h to BFFFh, then six reserved bytes: the unused of them are 00h.
bool isMsxRom(Head head) {
    if (!holdsAt(head, 0, "AB") || head.size() < 16) {
        return false;
    }
    const auto noneOrInCartridge = [&](std::size_t at) {
        const unsigned address = littleEndian16(head, at);
        return address == 0 || inRange(address, 0x4000, 0xBFFF);
    };
    const bool startsSomewhere =
        littleEndian16(head, 2) != 0 || inRange(littleEndian16(head, 8), 0x8000, 0xBFFF);
    return startsSomewhere && noneOrInCartridge(2) && noneOrInCartridge(4) &&
           noneOrInCartridge(6) && noneOrInCartridge(8) && zeroWithin(head, 4, 16);
}

// -- Disks and wide text ----------------------------------------------------

bool isFatBootSector(Head head) {
    const bool jumps = (head.size() >= 3 && head[0] == 0xEB && head[2] == 0x90) ||
                       (!head.empty() && head[0] == 0xE9);
    return jumps && holdsAt(head, 510, {0x55, 0xAA});
}

// Without a byte-order mark: the head's units (at least four) are all
// characters of UTF-32, whose top bytes are 0 (at `zeros`, then `plane`).
bool isUtf32(Head head, std::size_t zeros, std::size_t plane) {
    const std::size_t units = head.size() / 4;
    if (units < 4) {
        return false;
    }
    for (std::size_t at = 0; at < units * 4; at += 4) {
        if (head[at + zeros] != 0 || head[at + plane] > 0x10 || littleEndian32(head, at) == 0) {
            return false;
        }
    }
    return true;
}

// Without a byte-order mark: no unit of the head (at least four) is 0, and
// three in four have a 0 high byte (at `high`), as Latin text has in UTF-16.
bool isUtf16(Head head, std::size_t high) {
    const std::size_t units = head.size() / 2;
    if (units < 4) {
        return false;
    }
    std::size_t others = 0;  // a text in one byte gives up within a few units
    for (std::size_t at = 0; at < units * 2 && others * 4 <= units; at += 2) {
        if (head[at] == 0 && head[at + 1] == 0) {
            return false;
        }
        others += head[at + high] == 0 ? 0 : 1;
    }
    return others * 4 <= units;
}

struct Signature {
    std::string_view kind;
    bool (*matches)(Head);
};

template <std::uint8_t... bytes>
bool startsWith(Head head) {
    return holdsAt(head, 0, {bytes...});
}

// In the order tried: before a byte-order mark, the MSX-BASIC program whose
// first line's end proves it, since both may begin FF FE.
constexpr Signature signatures[] = {
    {"PNG image", startsWith<0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A>},
    {"GIF image", [](Head h) { return holdsAt(h, 0, "GIF87a") || holdsAt(h, 0, "GIF89a"); }},
    {"JPEG image", startsWith<0xFF, 0xD8, 0xFF>},
    {"BMP image", isBmp},
    {"TIFF image",
     [](Head h) {
         return holdsAt(h, 0, {'I', 'I', '*', 0}) || holdsAt(h, 0, {'M', 'M', 0, '*'});
     }},
    {"icon", isIcon},
    {"WAV sound", isWav},
    {"RIFF data", isRiff},
    {"MIDI music", startsWith<'M', 'T', 'h', 'd', 0, 0, 0, 6>},
    {"Netpbm image", isNetpbm},
    {"PDF document", [](Head h) { return holdsAt(h, 0, "%PDF-"); }},
    {"ZIP archive",
     [](Head h) {
         return holdsAt(h, 0, {'P', 'K', 3, 4}) || holdsAt(h, 0, {'P', 'K', 5, 6}) ||
                holdsAt(h, 0, {'P', 'K', 7, 8});
     }},
    {"ar archive", [](Head h) { return holdsAt(h, 0, "!<arch>\n"); }},
    {"gzip data", startsWith<0x1F, 0x8B>},
    {"bzip2 data", isBzip2},
    {"xz data", startsWith<0xFD, '7', 'z', 'X', 'Z', 0x00>},
    {"Zstandard data", startsWith<0x28, 0xB5, 0x2F, 0xFD>},
    {"7z archive", startsWith<'7', 'z', 0xBC, 0xAF, 0x27, 0x1C>},
    {"RAR archive", isRar},
    {"LHA archive", isLha},
    {"PMarc archive", isPmarc},
    {"ARC archive", isArc},
    {"squeezed file", isCpmCompressed<0xFF, 4>},
    {"crunched file", isCpmCompressed<0xFE, 2>},
    {"LZH-crunched file", isCpmCompressed<0xFD, 2>},
    {"ELF program", startsWith<0x7F, 'E', 'L', 'F'>},
    {"DOS program (MZ)", isDosExecutable},
    {"Mach-O program", isMachO},
    {"Java class", isJavaClass},
    {"Mach-O program", isUniversalMachO},
    {"SQLite database",
     [](Head h) { return holdsAt(h, 0, std::string_view("SQLite format 3\0", 16)); }},
    {"zlib data", isZlib},
    {"MSX-BASIC program", isMsxBasic},
    {"UTF-32 text, big-endian", startsWith<0x00, 0x00, 0xFE, 0xFF>},
    {"UTF-32 text, little-endian", startsWith<0xFF, 0xFE, 0x00, 0x00>},
    {"UTF-16 text, big-endian", startsWith<0xFE, 0xFF>},
    {"UTF-16 text, little-endian", startsWith<0xFF, 0xFE>},
    {"MSX BLOAD program", isMsxBload},
    {"MSX ROM image", isMsxRom},
    {"FAT boot sector", isFatBootSector},
    {"UTF-32 text, big-endian", [](Head h) { return isUtf32(h, 0, 1); }},
    {"UTF-32 text, little-endian", [](Head h) { return isUtf32(h, 3, 2); }},
    {"UTF-16 text, big-endian", [](Head h) { return isUtf16(h, 0); }},
    {"UTF-16 text, little-endian", [](Head h) { return isUtf16(h, 1); }},
};

}  // namespace

std::optional<std::string_view> binarySignature(std::span<const std::uint8_t> head) {
    head = head.first(std::min(head.size(), signatureSpan));
    for (const Signature& signature : signatures) {
        if (signature.matches(head)) {
            return signature.kind;
        }
    }
    return std::nullopt;
}

}  // namespace retrotext
