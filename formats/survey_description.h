#pragma once

#include <string>

#include "filters/text_filter.h"
#include "formats/conversion_plan.h"
#include "formats/text_format.h"
#include "formats/text_survey.h"

namespace retrotext {

// What a check line shows after "NAME: FORMAT, ", in plain English:
// "WordStar document" first where its marks say so (FormatEvidence's
// WordStarMarks), the line ends of each kind there is, the tabs, the text's
// characters where it holds bytes above 7Fh (by the survey's characters(),
// where it has them), the first NUL where the text holds one, the end mark,
// and the size. Bytes are numbered from 1. Such as (each on one line):
//   120 CR LF and 3 LF line ends, 12 tabs, no end mark, 4321 bytes,
//     not whole 128-byte records
//   311 CR LF line ends, no tabs, end mark at byte 9876 with 108 bytes
//     after it, 9984 bytes in 78 whole 128-byte records
//   no line ends, no tabs, first NUL at byte 5, no end mark, 40 bytes,
//     not whole 128-byte records
//   12 LF line ends, no tabs, UTF-8 byte-order mark, 57 bytes above 7Fh,
//     valid UTF-8, no end mark, 400 bytes, not whole 128-byte records
//   12 CR LF line ends, no tabs, 9 bytes above 7Fh, not UTF-8 at byte 33,
//     no end mark, 400 bytes, not whole 128-byte records
std::string describeSurvey(const TextSurvey& survey);

// What a check or a conversion tells of a file that is in its target
// format: "already unix".
std::string alreadyIn(TextFormat target);

// What converting a file of the format `source` (given or detected) as the
// request says does to its bytes, by the survey of all of it (made with
// SurveyReach::wholeFile), in the words of a check line after "NAME: ". The
// counts are those of the bytes the filters change: the text, and the bytes
// after it too where no filter cuts the file at its end mark. Such as:
//   cpm -> unix: 120 CR LF to LF, end mark and 61 bytes after it dropped
//   unix -> cpm: 40 LF to CR LF, 12 tabs to blanks, end mark and padding to
//     whole 128-byte records added
//   mac -> dos: 52 CR to CR LF
//   already dos
//   dos -> unix: 120 CR LF to LF, decoded from cp437
//   unix -> dos: encoded into msx, 12 LF to CR LF, 3 characters
//     substituted, byte-order mark dropped
// where `notes` are what its filters told besides their bytes. Going to cpm, where tabs are
// expanded the growth of the text cannot be told from the survey, so that padding already whole is
// said to be redone.
std::string describeChanges(const TextSurvey& survey, TextFormat source,
                            const ConversionRequest& request, const FilterNotes& notes = {});

// What describeChanges() says after the formats ("823 tabs to blanks"), for a
// caller that names the formats in words of its own; empty where nothing
// changes.
std::string changesMade(const TextSurvey& survey, TextFormat source,
                        const ConversionRequest& request, const FilterNotes& notes = {});

}  // namespace retrotext
