/*
 * Builds the names of temporary files that stand beside another file, and recognises them again.
 * Both ways of naming share one builder and differ only in whether the caller supplies the letters
 * or new ones are drawn. The check relies on the same mark, letter count and alphabet, so a change
 * to the layout must suit both.
 */
#include "io/temporary_names.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace retrotext {
namespace {

constexpr std::string_view mark = ".retrotext-";
constexpr std::size_t letterCount = 6;
// A name's longest on the usual file systems is 255 bytes.
constexpr std::size_t longestKept = 255 - 1 - mark.size() - letterCount;

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ".NAME.retrotext-" and the letters, for the file of that path.
std::string temporaryNameFor(const std::string& path, std::string_view letters) {
    return "." + lastNameOf(path).substr(0, longestKept) + std::string(mark) + std::string(letters);
}

}  // namespace

std::string temporaryNameBeside(const std::string& file, std::string_view letters) {
    return FileName(file).beside(temporaryNameFor(file, letters)).path;
}

FileName temporaryNameBeside(const FileName& file) {
    return file.beside(temporaryNameFor(file.path, temporaryLetters()));
}

std::string temporaryLetters() {
    static constexpr std::string_view alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mutex guard;
    static std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    // The generator is shared by all callers and drawing changes its state, so the lock is held
    // for all six draws.
    const std::lock_guard<std::mutex> lock(guard);
    std::string letters;
    for (std::size_t i = 0; i < letterCount; ++i) {
        letters += alphabet[pick(random)];
    }
    return letters;
}

bool isTemporaryName(std::string_view name) {
    // At least 19 bytes, with one for NAME; this also keeps the subtractions below from wrapping.
    if (name.size() < 1 + 1 + mark.size() + letterCount || name.front() != '.') {
        return false;
    }
    const std::string_view letters = name.substr(name.size() - letterCount);
    const std::string_view before = name.substr(0, name.size() - letterCount);
    return before.ends_with(mark) && std::all_of(letters.begin(), letters.end(), isLetterOrDigit);
}

}  // namespace retrotext
