#pragma once

#include <string_view>

#include "io/platform.h"

namespace retrotext {

// The whole run of retrotext on `platform`, from its command line to its
// exit status:
// - 0 when every file was converted, was in its format already, or was
//   skipped as binary (with a note);
// - 1 when some file could not be converted or was skipped for another
//   reason, or with --check --to, when converting some file would change it,
//   or when what goes to standard output (check lines, --help) could not be
//   written there;
// - 2 for a usage error.
// Each file's error goes to standard error as "retrotext: NAME: reason" and
// does not stop the others; --check lines go to standard output. In both, a
// name that could forge a line or garble the terminal is quoted, as
// quotedName() shows it in the locale's character set. Files are converted
// several at once, but what is printed comes in the order of the files.
int runRetrotext(const Platform& platform, std::string_view version);

}  // namespace retrotext
