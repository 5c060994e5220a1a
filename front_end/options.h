#pragma once

// The command line of retrotext, the Unix-style front end:
//
//   retrotext --to=FORMAT [OPTION]... [FILE]...
//   retrotext --check [--to=FORMAT] [OPTION]... [FILE]...
//
// The parser makes no call to the system, so it reads a command line the same
// way on every platform. It follows the GNU conventions of getopt_long without
// using it, as C libraries differ in it and Microsoft's has none:
// - short options bundle (-qr), and a short option's value is the rest of its
//   argument or else the next argument (-tunix, -t unix);
// - a long option's value follows "=" or is the next argument (--to=dos,
//   --to dos); a value taken from the next argument is a value even when it
//   starts with "-" (-o -x writes to a file named "-x");
// - a long option may be shortened to any prefix that names only it (--rec);
//   an ambiguous one is an error, like getopt_long's;
// - options and files mix in any order; files keep theirs;
// - "--" ends the options: every argument after it is a file, "-x" too;
// - "-" alone is a file, standard input (as the value of --output, standard
//   output).
// A long option given with one dash ("-to=unix", which reads as -t with the
// value "o=unix") is read as the short options it spells, as getopt_long
// reads it; where that fails and the letters before any "=" are a long
// option's whole name, the error hints at the option with two dashes.
// Unlike getopt_long, POSIXLY_CORRECT stops nothing (the parser reads no
// environment), and "--=x" is an unrecognized option, where getopt_long calls
// it a prefix of every long option.
//
// A repeated option takes its last value. -q and -v set one level, so the last
// of them wins, as with head and tail; so do --progress and --no-progress.
//
// --help (-h) and --version are answered as soon as they are met, as coreutils'
// tools do: what stands before them must be valid, what follows is not read.
// Apart from those, the parser reads the whole line and then checks these
// rules, in this order; the first one broken is the error:
// - "missing --to (or --check)": a conversion needs its target format;
// - "options --check and --output are mutually exclusive": a check writes no
//   text;
// - "options --check and --backup are mutually exclusive": a check replaces no
//   file, so none has a backup; --suffix implies --backup, as with cp;
// - "options --check and --keep-date are mutually exclusive": a check
//   writes no file, so none has a date to keep;
// - "options --backup and --output are mutually exclusive": with --output the
//   input stays as it is, so there is nothing to back up;
// - "options --output and --recursive are mutually exclusive": a tree of files
//   does not go into one;
// - "--from works only with --to", "--force works only with --to",
//   "--tabs works only with --to", and so on for every conversion setting
//   (formats/conversion_settings.h) but --to, in the order of their table:
//   with --check alone nothing is converted, and a check reports the format
//   it detects whatever --from says;
// - "--exclude-dir works only with --recursive": a directory named is
//   never left out, so without a walk there is no folder for it to leave out;
// - "--output works with exactly one input" (none named is one: standard
//   input);
// - "--recursive needs a directory, not standard input": where grep -r would
//   walk the current directory, retrotext, which changes files, asks for one.
// - "standard input ('-') named more than once": a stream can be read only
//   once, and its text would be cut up between the jobs reading it.
// The conversion settings' values are read as their table says. A value
// that may be left out (--substitute) follows "=" in a long option, as with
// getopt_long: "--substitute x" is the option without one and the file x. A
// setting given with --check alone that leaves the request as it is
// (--from=auto, --charset=none) breaks no rule. The backup suffix may be
// neither empty (the backup would be the file itself) nor hold '/' or '\'
// (which separate directories on Windows, and would on Linux put the backup
// under the file's name as if it were a directory). A glob of --exclude-dir loses
// its trailing '/'s, as grep's does, so that "build/" names the folder.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/conversion_plan.h"
#include "formats/conversion_settings.h"
#include "formats/text_format.h"
#include "front_end/name_glob.h"

namespace retrotext {

// The values that options take where the command line gives none. --help
// and the manual page show them as the option table names them.
inline constexpr unsigned defaultJobs = 8;
inline constexpr std::string_view defaultBackupSuffix = "~";

// How much the program tells besides errors.
enum class Verbosity {
    quiet,    // -q: no notes about skipped binary files
    normal,   // those notes only
    verbose,  // -v: also one line per file converted
};

struct Options {
    // --to, with the conversion settings given besides (--from, --tabs,
    // --force, --charset, --substitute); none only with --check.
    std::optional<ConversionRequest> conversion{};
    bool check = false;                             // --check: change nothing, report formats
    bool backup = false;                            // --backup, or --suffix
    std::string backupSuffix{defaultBackupSuffix};  // --suffix
    std::optional<std::string> output{};            // --output; "-" is standard output
    bool recursive = false;                         // --recursive
    unsigned jobs = defaultJobs;                    // --jobs, at least 1
    Verbosity verbosity = Verbosity::normal;
    // --progress, --no-progress; none: on a terminal only (see progress_line.h).
    std::optional<bool> progress{};

    bool keepDate = false;  // --keep-date
    // --include and --exclude, in their order; --exclude-dir.
    std::vector<FileGlob> fileGlobs{};
    std::vector<std::string> excludedFolders{};
    // The FILE arguments in their order; never empty, as with none given
    // the input is standard input, "-".
    std::vector<std::string> inputs{"-"};

    bool operator==(const Options&) const = default;
};

// --help or --version, which the program answers instead of running.
enum class InfoRequest { help, version };

// Why the command line cannot run: the text that follows "retrotext: ",
// and what it likely meant, where that can be told ("did you mean ...?"),
// which follows "retrotext: " on a line of its own.
struct UsageError {
    std::string message;
    std::string hint{};

    bool operator==(const UsageError&) const = default;
};

using ParseResult = std::variant<Options, InfoRequest, UsageError>;

// The command line's arguments, without the program's name.
ParseResult parseOptions(const std::vector<std::string>& arguments);

// The answer to --help: lines of at most 79 columns, each ending in "\n".
std::string helpText();

// What --help and the manual page say of the values of one option of the
// table: the only ones it takes (none where it takes any value of its kind)
// and the one it takes where it is not given (empty: none).
struct OptionValues {
    std::string_view longName;
    std::span<const std::string_view> choices;
    std::string byDefault;
};

// The options that have choices or a default, in the order of --help.
std::vector<OptionValues> documentedValues();

// The answer to --version, for the version the build gives.
std::string versionText(std::string_view version);

}  // namespace retrotext
