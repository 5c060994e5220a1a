#pragma once

#include <string>

namespace retrotext::testing {

// A WordStar document, its hard line ends CR LF: bit 7 set on word ends and
// on the CRs of soft line ends, soft hyphens (1Eh, 1Fh), print controls
// (02h bold, 13h underline, 14h superscript), a binding space (0Fh) and a
// dot command.
inline const std::string wordStarSample =
    ".pa\r\n"
    "\x02Hell\xEF\x02 ther\xE5, \x13worl\xE4\x13 of soft\x1Ehyphen\xF3 an\xE4 hy\x1F\x8D\n"
    "phen\xF3 that\x0F"
    "bin\xE4 Mr.\x0FSmit\xE8\x14\xB2\x14 t\xEF the\x8D\n"
    "las\xF4 word\xAE\r\n";
// Its plain text, as a conversion to unix writes it.
inline const std::string wordStarSamplePlainText =
    ".pa\n"
    "Hello there, world of softhyphens and hy-\n"
    "phens that bind Mr. Smith2 to the\n"
    "last word.\n";

}  // namespace retrotext::testing
