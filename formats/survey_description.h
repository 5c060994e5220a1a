#pragma once

#include <string>

#include "formats/text_survey.h"

namespace retrotext {

// What a check line shows after "NAME: FORMAT, ", in plain English: the
// line ends of each kind there is, the tabs, the first NUL where the text
// holds one, the end mark, and the size. Bytes are numbered from 1. Such as
// (each on one line):
//   120 CR LF and 3 LF line ends, 12 tabs, no end mark, 4321 bytes,
//     not whole 128-byte records
//   311 CR LF line ends, no tabs, end mark at byte 9876 with 108 bytes
//     after it, 9984 bytes in 78 whole 128-byte records
//   no line ends, no tabs, first NUL at byte 5, no end mark, 40 bytes,
//     not whole 128-byte records
std::string describeSurvey(const TextSurvey& survey);

}  // namespace retrotext
