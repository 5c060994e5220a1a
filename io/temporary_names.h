#pragma once

#include <string>
#include <string_view>

#include "io/file_name.h"

namespace retrotext {

// The name for a temporary file beside `file`: in its directory,
// ".NAME.retrotext-" and the letters (NAME cut short where the whole would
// be too long for a name).
std::string temporaryNameBeside(const std::string& file, std::string_view letters);
// The same with new letters (temporaryLetters()), in the same open directory
// where the file's name is in one.
FileName temporaryNameBeside(const FileName& file);

// How often a temporary name is tried again under new letters while it is
// taken: a name cannot be taken a hundred times in a row but on purpose.
inline constexpr int namingAttempts = 100;

// Six letters and digits, new at each call, for a temporary name.
std::string temporaryLetters();

// Whether a file's name (without its directory's) is that of a temporary file
// beside another, as a run that was killed may leave it.
bool isTemporaryName(std::string_view name);

}  // namespace retrotext
