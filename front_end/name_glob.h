#pragma once

#include <string>
#include <string_view>

namespace retrotext {

// Whether letters of another case count as the same in a name.
enum class LetterCase { sensitive, ignored };

// As the platform's file names take letters: Windows' ignore their case (in
// ASCII, as its file systems do for the names that DOS-era files have).
#if defined(_WIN32)
inline constexpr LetterCase namesLetterCase = LetterCase::ignored;
#else
inline constexpr LetterCase namesLetterCase = LetterCase::sensitive;
#endif

// Whether `name` matches `glob` whole, as a shell matches a file's name:
// - '*' stands for any run of characters, none too, '/' too;
// - '?' for any one character;
// - "[...]" for any one of the characters it holds, "a-z" for any from a to
//   z, and "[!...]" or "[^...]" for any not among them; a ']' first, or
//   right after the '!' or '^', is one of them, and so is a '-' first or
//   last; a '[' never closed stands for itself;
// - '\' makes the character after it stand for itself, in a set too; one
//   at the end stands for itself;
// - any other character stands for itself.
// A character is a UTF-8 sequence, or a byte that starts none, so that '?'
// takes "é" whole; a range compares characters by their code points.
// Nothing here calls the system, which on Windows has no fnmatch.
bool globMatches(std::string_view glob, std::string_view name,
                 LetterCase letterCase = namesLetterCase);

// A glob that takes files (--include) or leaves them out (--exclude).
struct FileGlob {
    bool include = false;
    std::string glob;

    bool operator==(const FileGlob&) const = default;
};

}  // namespace retrotext
