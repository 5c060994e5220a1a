/*
 * Runs the command-line parser on tables of argument lists and compares its result with the
 * expected one: filled-in options, a usage error, or a request for help or version. One
 * parameterized test body serves the tables, so a new case is a new row. A row names only the
 * fields its arguments change and relies on the defaults for the rest; its designated initializers
 * must keep the order in which the members are declared. The printers serve failure messages only.
 * The last tests check the layout of the help text and hand the option names found in it back to
 * the parser.
 */
#include "front_end/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/text_lines.h"

namespace retrotext {

// So that a failed case shows the fields, not the bytes.
void PrintTo(const Options& options, std::ostream* out) {
    // An empty choice is what a command line without --from and one with --from=auto both give, so
    // "none" here means that no source format was fixed.
    const auto format = [](const std::optional<TextFormat>& choice) {
        return choice ? std::string(formatName(*choice)) : std::string("none");
    };
    *out << "{to ";
    // The conversion is empty when --check is given without --to, which is a valid command line,
    // so it has to be tested before its fields are read.
    if (options.conversion) {
        const ConversionRequest& conversion = *options.conversion;
        // The default rule only makes mode and width readable without a test. It never reaches the
        // output, because the text below prints "none" when no tabs were asked for;
        // --tabs=expand=4 prints the mode's number, then "/4".
        const TabRule tabs = conversion.tabs.value_or(TabRule{});
        *out << formatName(conversion.target) << ", from " << format(conversion.source)
             << ", force " << conversion.force << ", tabs "
             << (conversion.tabs ? std::to_string(static_cast<int>(tabs.mode)) + "/" +
                                       std::to_string(tabs.width)
                                 : "none")
             << ", charset " << static_cast<int>(conversion.charset) << ", substitute "
             << (conversion.substitute ? std::to_string(*conversion.substitute) : "none");
    } else {
        *out << "none";
    }
    *out << ", check " << options.check << ", backup " << options.backup << " '"
         << options.backupSuffix << "', output '" << options.output.value_or("(none)")
         << "', recursive " << options.recursive << ", jobs " << options.jobs << ", verbosity "
         << static_cast<int>(options.verbosity) << ", progress "
         << (options.progress ? std::to_string(*options.progress) : "none") << ", keep date "
         << options.keepDate << ", globs";
    // The order is printed as stored, since it decides between globs. The row
    // FileGlobsInTheirOrder gives -'*.bak' +'*.PAS' -'', where the quotes keep the empty glob
    // visible.
    for (const FileGlob& glob : options.fileGlobs) {
        *out << (glob.include ? " +'" : " -'") << glob.glob << "'";
    }
    *out << ", folders";
    for (const std::string& folder : options.excludedFolders) {
        *out << " '" << folder << "'";
    }
    *out << ", inputs";
    // Quotes show where a name begins and ends, so a file called "-v" or one holding a blank can
    // be told from its neighbours.
    for (const std::string& input : options.inputs) {
        *out << " '" << input << "'";
    }
    *out << "}";
}

// GoogleTest finds a PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// its type: this one and that of Options in retrotext, that of Case in the unnamed namespace
// beside Case. Moved elsewhere it would still compile, but failures would show raw bytes. The hint
// is printed even when empty, so that two errors which differ only there can be told apart.
void PrintTo(const UsageError& error, std::ostream* out) {
    *out << "UsageError \"" << error.message << "\", hint \"" << error.hint << "\"";
}

namespace {

// This name needs a compiler mode that does not predefine "unix" as a macro. GCC and Clang do so
// on Unix systems in their GNU dialects (-std=gnu++...), where the line would no longer compile;
// the strict -std=c++... modes leave the name free.
constexpr auto unix = TextFormat::unixText;
constexpr auto dos = TextFormat::dosText;
// There is no constant for msx, because -tmsx and -fmsx give this same format.
constexpr auto cpm = TextFormat::cpmText;

// One row of a table. Its name becomes part of a test's name, for which GoogleTest wants letters,
// digits and underscores only, and no name twice in one table.
struct Case {
    const char* name;
    // What follows the program's name, which is left out. Being std::string and not C strings, the
    // arguments can hold a NUL, which the row NulIsNoShortName needs.
    std::vector<std::string> arguments;
    // A variant: the type written in the row, Options, UsageError or InfoRequest, picks the
    // alternative, and the parser has to return that same one.
    ParseResult expected;
};

// A failed case shows its command line, not its bytes.
void PrintTo(const Case& testCase, std::ostream* out) {
    *out << "retrotext";
    // The quotes make an empty argument and a leading blank visible, as in the rows EmptyValue
    // ('') and JobsWithBlank (' 2').
    for (const std::string& argument : testCase.arguments) {
        *out << " '" << argument << "'";
    }
}

// What --to alone asks for.
ConversionRequest conversionTo(TextFormat target) {
    // The other members keep their defaults: no source, no force, no tab rule and no substitute.
    // Rows that need one of these spell out a ConversionRequest instead.
    return {.target = target};
}

// Without a second argument the hint is empty, and that is an expectation too: the rows
// NoHintForAPrefix and NoHintForAShortName would fail if the parser offered one.
UsageError error(std::string message, std::string hint = {}) {
    return UsageError{std::move(message), std::move(hint)};
}

// Holds no state, so rows cannot influence each other. Each INSTANTIATE_TEST_SUITE_P below adds a
// table under its own prefix, which lets a test filter run one group, such as ParseOptions tests
// of Tabs, alone.
class ParseOptions : public ::testing::TestWithParam<Case> {};

TEST_P(ParseOptions, GivesWhatTheCommandLineSays) {
    // Variants are equal only when they hold the same alternative with equal values, so an error
    // where options were expected is an ordinary failure and throws nothing. The wording of
    // messages is compared exactly; changing a message in the parser means changing the rows that
    // quote it.
    EXPECT_EQ(parseOptions(GetParam().arguments), GetParam().expected);
}

// The GNU ways of writing options and files.
INSTANTIATE_TEST_SUITE_P(
    Conventions, ParseOptions,
    ::testing::Values(
        Case{"LongValueAfterEquals",
             {"--to=dos", "a"},
             Options{.conversion = conversionTo(dos), .inputs = {"a"}}},
        Case{"LongValueSeparate",
             {"--to", "dos", "a"},
             Options{.conversion = conversionTo(dos), .inputs = {"a"}}},
        Case{"ShortValueAttached",
             {"-tdos", "a"},
             Options{.conversion = conversionTo(dos), .inputs = {"a"}}},
        Case{"ShortValueSeparate",
             {"-t", "dos", "a"},
             Options{.conversion = conversionTo(dos), .inputs = {"a"}}},
        Case{"Bundle",
             {"-qrb", "-tdos", "d"},
             Options{.conversion = conversionTo(dos),
                     .backup = true,
                     .recursive = true,
                     .verbosity = Verbosity::quiet,
                     .inputs = {"d"}}},
        Case{"BundleEndsInAValue",
             {"-rbS.old", "-tdos", "d"},
             Options{.conversion = conversionTo(dos),
                     .backup = true,
                     .backupSuffix = ".old",
                     .recursive = true,
                     .inputs = {"d"}}},
        // -tr is "to r", not -t and -r.
        Case{"ValueTakesTheRestOfTheBundle",
             {"-tr", "d"},
             error("invalid format 'r' for --to (unix, dos, cpm, msx or mac)")},
        Case{"BundleValueFromTheNextArgument",
             {"-rt", "dos", "d"},
             Options{.conversion = conversionTo(dos), .recursive = true, .inputs = {"d"}}},
        Case{"SeparateValueMayLookLikeAnOption",
             {"-tdos", "-o", "-v", "a"},
             Options{.conversion = conversionTo(dos), .output = "-v", .inputs = {"a"}}},
        Case{"SeparateLongValueMayLookLikeAnOption",
             {"-tdos", "--output", "--check", "a"},
             Options{.conversion = conversionTo(dos), .output = "--check", .inputs = {"a"}}},
        Case{"DoubleDashAsAValueEndsNothing",
             {"-tdos", "-o", "--", "-v", "a"},
             Options{.conversion = conversionTo(dos),
                     .output = "--",
                     .verbosity = Verbosity::verbose,
                     .inputs = {"a"}}},
        Case{"EmptyValue",
             {"-tdos", "-o", "", "a"},
             Options{.conversion = conversionTo(dos), .output = "", .inputs = {"a"}}},
        Case{"Prefixes",
             {"--to=dos", "--rec", "--verb", "--fo", "--fr", "unix", "--ta=keep", "d"},
             Options{.conversion = ConversionRequest{.target = dos,
                                                     .source = unix,
                                                     .force = true,
                                                     .tabs = TabRule{TabMode::keep}},
                     .recursive = true,
                     .verbosity = Verbosity::verbose,
                     .inputs = {"d"}}},
        Case{"PrefixOfToAndTabs",
             {"--t=dos"},
             error("option '--t=dos' is ambiguous; possibilities: '--to' '--tabs'")},
        Case{
            "OptionsAmongFilesKeepTheFilesInOrder",
            {"c", "-r", "a", "--to", "dos", "b"},
            Options{.conversion = conversionTo(dos), .recursive = true, .inputs = {"c", "a", "b"}}},
        Case{
            "DoubleDashEndsOptions",
            {"-tdos", "a", "--", "-v", "--check", "--", "-x"},
            Options{.conversion = conversionTo(dos), .inputs = {"a", "-v", "--check", "--", "-x"}}},
        Case{"LoneDashIsAFile",
             {"-", "-tdos", "a"},
             Options{.conversion = conversionTo(dos), .inputs = {"-", "a"}}},
        Case{"NoFileIsStandardInput",
             {"--to=dos"},
             Options{.conversion = conversionTo(dos), .inputs = {"-"}}},
        Case{"LastValueWins",
             {"--to=dos", "-tunix", "a"},
             Options{.conversion = conversionTo(unix), .inputs = {"a"}}},
        Case{
            "VerboseAfterQuietWins",
            {"-tdos", "-qv", "a"},
            Options{
                .conversion = conversionTo(dos), .verbosity = Verbosity::verbose, .inputs = {"a"}}},
        Case{"QuietAfterVerboseWins",
             {"-tdos", "--verbose", "--quiet", "a"},
             Options{
                 .conversion = conversionTo(dos), .verbosity = Verbosity::quiet, .inputs = {"a"}}}),
    testing::CaseName());

// Format names are taken in any letter case. "auto" stands for no source at all, so it withdraws
// an earlier -fdos and is allowed beside --check alone, where -fdos is refused. A suffix turns
// backup on by itself. Job counts are decimal even with a leading zero: "016" is 16, not octal 14;
// 4294967295 is the largest unsigned 32-bit number. Rows without a file leave .inputs out, while
// NoFileIsStandardInput spells out {"-"} for such a command line, so the default of that member
// has to be the lone dash.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseOptions,
    ::testing::Values(
        Case{"ToUnix", {"-tunix"}, Options{.conversion = conversionTo(unix)}},
        Case{"ToCpm", {"-tcpm"}, Options{.conversion = conversionTo(cpm)}},
        Case{"ToMsxIsCpm", {"-tmsx"}, Options{.conversion = conversionTo(cpm)}},
        Case{"FromDos",
             {"-tunix", "-fdos"},
             Options{.conversion = ConversionRequest{.target = unix, .source = dos}}},
        Case{"FromMsxIsCpm",
             {"-tunix", "-fmsx"},
             Options{.conversion = ConversionRequest{.target = unix, .source = cpm}}},
        Case{"FormatInCapitals", {"-tDOS"}, Options{.conversion = conversionTo(dos)}},
        Case{"FormatInMixedCase",
             {"--to=Unix", "--from=mSx"},
             Options{.conversion = ConversionRequest{.target = unix, .source = cpm}}},
        Case{"AutoInCapitals",
             {"-tunix", "-fdos", "-fAUTO"},
             Options{.conversion = conversionTo(unix)}},
        Case{"FromAutoUndoesAnEarlierFrom",
             {"-tunix", "-fdos", "--from=auto"},
             Options{.conversion = conversionTo(unix)}},
        Case{"CheckAlone", {"--check", "a"}, Options{.check = true, .inputs = {"a"}}},
        Case{"CheckWithTo",
             {"-c", "-tcpm", "--force", "-fdos", "a"},
             Options{.conversion = ConversionRequest{.target = cpm, .source = dos, .force = true},
                     .check = true,
                     .inputs = {"a"}}},
        Case{"CheckWithFromAuto", {"-c", "-fauto", "a"}, Options{.check = true, .inputs = {"a"}}},
        Case{"BackupWithTheUsualSuffix",
             {"-tdos", "-b"},
             Options{.conversion = conversionTo(dos), .backup = true}},
        Case{"SuffixImpliesBackup",
             {"-tdos", "--suffix=.orig"},
             Options{.conversion = conversionTo(dos), .backup = true, .backupSuffix = ".orig"}},
        Case{"OutputToStandardOutput",
             {"-tdos", "-o-", "a"},
             Options{.conversion = conversionTo(dos), .output = "-", .inputs = {"a"}}},
        Case{"OneJob", {"-tdos", "-j1"}, Options{.conversion = conversionTo(dos), .jobs = 1}},
        Case{"JobsWithLeadingZero",
             {"-tdos", "--jobs", "016"},
             Options{.conversion = conversionTo(dos), .jobs = 16}},
        Case{"MostJobs",
             {"-tdos", "-j4294967295"},
             Options{.conversion = conversionTo(dos), .jobs = 4294967295U}},
        Case{"RecursiveWithStandardInputToo",
             {"-tdos", "-r", "-", "d"},
             Options{.conversion = conversionTo(dos), .recursive = true, .inputs = {"-", "d"}}},
        Case{"OutputFromStandardInput",
             {"-tdos", "-o", "out"},
             Options{.conversion = conversionTo(dos), .output = "out"}},
        Case{"OutputFromStandardInputNamed",
             {"-tdos", "-o", "out", "-"},
             Options{.conversion = conversionTo(dos), .output = "out"}}),
    testing::CaseName());

// The wording is that of GNU getopt_long. An unknown or ambiguous option is quoted as typed, value
// included ('--f=dos'), but once a prefix is resolved the message gives the full name: "--suf" is
// reported as '--suffix'. The possibilities come in a fixed order that is not alphabetical,
// '--from' before '--force'. Reading stops at the first error, so "-x" hides "--frob", and in
// "-qxv" the "x" is reported after "q" was accepted. The NUL argument needs its explicit length 2;
// without it the string would end after the dash and name standard input.
INSTANTIATE_TEST_SUITE_P(
    SyntaxErrors, ParseOptions,
    ::testing::Values(
        Case{"UnrecognizedLong",
             {"-tdos", "--frobnicate"},
             error("unrecognized option '--frobnicate'")},
        Case{"UnrecognizedLongWithValue", {"--frob=3"}, error("unrecognized option '--frob=3'")},
        Case{"LongerThanAName", {"--tox=dos"}, error("unrecognized option '--tox=dos'")},
        Case{"EmptyLongName", {"--=dos"}, error("unrecognized option '--=dos'")},
        Case{"ThreeDashes", {"---to=dos"}, error("unrecognized option '---to=dos'")},
        Case{"InvalidShort", {"-tdos", "-x"}, error("invalid option -- 'x'")},
        // A command line from elsewhere than argv may hold one.
        Case{"NulIsNoShortName",
             {std::string("-\0", 2)},
             error("invalid option -- '" + std::string(1, '\0') + "'")},
        Case{"InvalidShortInABundle", {"-tdos", "-qxv"}, error("invalid option -- 'x'")},
        Case{"ShortWithoutItsValue", {"-t"}, error("option requires an argument -- 't'")},
        Case{"BundleEndsWithoutAValue", {"a", "-rt"}, error("option requires an argument -- 't'")},
        Case{"LongWithoutItsValue",
             {"-tdos", "--output"},
             error("option '--output' requires an argument")},
        Case{"PrefixWithoutItsValue",
             {"-tdos", "--suf"},
             error("option '--suffix' requires an argument")},
        Case{"FlagWithAValue",
             {"-tdos", "--check=yes"},
             error("option '--check' doesn't allow an argument")},
        Case{"PrefixOfAFlagWithAValue",
             {"-tdos", "--rec=1"},
             error("option '--recursive' doesn't allow an argument")},
        Case{"Ambiguous",
             {"--ver"},
             error("option '--ver' is ambiguous; possibilities: '--verbose' '--version'")},
        Case{"AmbiguousWithAValue",
             {"--f=dos"},
             error("option '--f=dos' is ambiguous; possibilities: '--from' '--force'")},
        Case{"TheFirstErrorCounts", {"-x", "--frob"}, error("invalid option -- 'x'")}),
    testing::CaseName());

// Options may be shortened, but values may not: "do" is no format, and a rejected value is quoted
// in the case it was typed in. A job count is digits only and at least 1. 4294967296 is one more
// than the largest accepted and would wrap to 0 in 32 bits, so overflow has to be noticed.
// Trailing slashes are cut from an excluded folder, "build//" giving "build", yet "/" stays, as
// nothing would be left of it. "--exclude" is a full name and therefore not ambiguous beside
// "--exclude-dir", whereas "--excl" is.
INSTANTIATE_TEST_SUITE_P(
    ValueErrors, ParseOptions,
    ::testing::Values(
        Case{"UnknownTo",
             {"--to=amiga"},
             error("invalid format 'amiga' for --to (unix, dos, cpm, msx or mac)")},
        Case{"AutoIsNoTarget",
             {"-tauto"},
             error("invalid format 'auto' for --to (unix, dos, cpm, msx or mac)")},
        Case{"PrefixOfAFormat",
             {"-tdo"},
             error("invalid format 'do' for --to (unix, dos, cpm, msx or mac)")},
        Case{"PrefixOfAFormatInCapitals",
             {"-tDO"},
             error("invalid format 'DO' for --to (unix, dos, cpm, msx or mac)")},
        Case{"AutoInCapitalsIsNoTarget",
             {"-tAuto"},
             error("invalid format 'Auto' for --to (unix, dos, cpm, msx or mac)")},
        Case{"EmptyFormat",
             {"--to="},
             error("invalid format '' for --to (unix, dos, cpm, msx or mac)")},
        Case{"UnknownFrom",
             {"-tdos", "--from", "amiga"},
             error("invalid format 'amiga' for --from (auto, unix, dos, cpm, msx or mac)")},
        Case{"JobsNotANumber", {"-tdos", "-jx"}, error("invalid number of jobs 'x'")},
        Case{"NoJobs", {"-tdos", "-j0"}, error("invalid number of jobs '0'")},
        Case{"NegativeJobs", {"-tdos", "-j", "-1"}, error("invalid number of jobs '-1'")},
        Case{"JobsWithPlus", {"-tdos", "-j+2"}, error("invalid number of jobs '+2'")},
        Case{"JobsWithBlank", {"-tdos", "-j", " 2"}, error("invalid number of jobs ' 2'")},
        Case{"JobsFollowedByMore", {"-tdos", "--jobs=2x"}, error("invalid number of jobs '2x'")},
        Case{"JobsEmpty", {"-tdos", "--jobs="}, error("invalid number of jobs ''")},
        Case{
            "TooManyJobs", {"-tdos", "-j4294967296"}, error("invalid number of jobs '4294967296'")},
        Case{"EmptySuffix",
             {"-tdos", "-S", ""},
             error("invalid suffix '' for --suffix (not empty, no '/' or '\\')")},
        Case{"SuffixWithSlash",
             {"-tdos", "-S/x"},
             error("invalid suffix '/x' for --suffix (not empty, no '/' or '\\')")},
        Case{"KeepDate",
             {"-tdos", "-k", "a"},
             Options{.conversion = conversionTo(dos), .keepDate = true, .inputs = {"a"}}},
        // The globs keep their order, which decides between them.
        Case{"FileGlobsInTheirOrder",
             {"-tdos", "--exclude=*.bak", "--include", "*.PAS", "--exclude=", "a"},
             Options{.conversion = conversionTo(dos),
                     .fileGlobs = {{false, "*.bak"}, {true, "*.PAS"}, {false, ""}},
                     .inputs = {"a"}}},
        Case{"ExcludedFoldersWithoutTrailingSlashes",
             {"-tdos", "-r", "--exclude-dir=build//", "--exclude-dir", "/", "--exclude-d=a/b", "d"},
             Options{.conversion = conversionTo(dos),
                     .recursive = true,
                     .excludedFolders = {"build", "/", "a/b"},
                     .inputs = {"d"}}},
        Case{"ExcludePrefixIsAmbiguous",
             {"-tdos", "--excl=x", "a"},
             error("option '--excl=x' is ambiguous; possibilities: '--exclude' '--exclude-dir'")},
        Case{"SuffixWithBackslash",
             {"-tdos", "-Sold\\x"},
             error("invalid suffix 'old\\x' for --suffix (not empty, no '/' or '\\')")}),
    testing::CaseName());

// The rules of options.h, each broken alone, then two broken at once.
INSTANTIATE_TEST_SUITE_P(
    Rules, ParseOptions,
    ::testing::Values(
        Case{"NothingGiven", {}, error("missing --to (or --check)")},
        Case{"NoTarget", {"-fdos", "-r", "d"}, error("missing --to (or --check)")},
        Case{"CheckWithOutput",
             {"-c", "-o", "out", "a"},
             error("options --check and --output are mutually exclusive")},
        Case{"CheckWithBackup",
             {"-c", "-tdos", "-b", "a"},
             error("options --check and --backup are mutually exclusive")},
        Case{"CheckWithSuffix",
             {"-c", "-S.x", "a"},
             error("options --check and --backup are mutually exclusive")},
        Case{"CheckWithKeepDate",
             {"-c", "-tdos", "-k", "a"},
             error("options --check and --keep-date are mutually exclusive")},
        Case{"BackupWithOutput",
             {"-tdos", "-b", "-oout", "a"},
             error("options --backup and --output are mutually exclusive")},
        Case{"OutputWithRecursive",
             {"-tdos", "-r", "-oout", "d"},
             error("options --output and --recursive are mutually exclusive")},
        Case{"FromWithCheckAlone", {"-c", "-fdos", "a"}, error("--from works only with --to")},
        Case{"ForceWithCheckAlone", {"-c", "--force", "a"}, error("--force works only with --to")},
        Case{
            "TabsWithCheckAlone", {"-c", "--tabs=keep", "a"}, error("--tabs works only with --to")},
        Case{"ExcludedFolderWithoutRecursive",
             {"-tdos", "--exclude-dir=x", "d"},
             error("--exclude-dir works only with --recursive")},
        Case{"OutputWithTwoInputs",
             {"-tdos", "-oout", "a", "b"},
             error("--output works with exactly one input")},
        Case{"OutputWithStandardInputTwice",
             {"-tdos", "-oout", "-", "-"},
             error("--output works with exactly one input")},
        Case{"RecursiveWithoutFile",
             {"-tdos", "-r"},
             error("--recursive needs a directory, not standard input")},
        Case{"RecursiveOnStandardInput",
             {"-tdos", "-r", "-"},
             error("--recursive needs a directory, not standard input")},
        Case{"StandardInputTwice",
             {"-tdos", "-", "a", "-"},
             error("standard input ('-') named more than once")},
        Case{"StandardInputTwiceInACheck",
             {"-c", "--", "-", "-"},
             error("standard input ('-') named more than once")},
        Case{"NoTargetBeforeOutputRules", {"-oout", "a", "b"}, error("missing --to (or --check)")},
        Case{"ExclusionBeforeInputCount",
             {"-tdos", "-b", "-oout", "a", "b"},
             error("options --backup and --output are mutually exclusive")}),
    testing::CaseName());

// Forced either way, whatever -q says; the last one given counts.
INSTANTIATE_TEST_SUITE_P(
    Progress, ParseOptions,
    ::testing::Values(Case{"Shown",
                           {"-tdos", "--progress", "-q"},
                           Options{.conversion = conversionTo(dos),
                                   .verbosity = Verbosity::quiet,
                                   .progress = true}},
                      Case{"NeverShownByPrefix",
                           {"-tdos", "--no"},
                           Options{.conversion = conversionTo(dos), .progress = false}},
                      Case{"LastCounts",
                           {"-tdos", "--no-progress", "--progress"},
                           Options{.conversion = conversionTo(dos), .progress = true}},
                      Case{"TakesNoValue",
                           {"-tdos", "--progress=yes"},
                           error("option '--progress' doesn't allow an argument")}),
    testing::CaseName());

// The argument is the whole value, "expand=81" and not "81". The limits in the text are the ones
// the rows try: 1 and 80 pass, 0 and 81 fail. 4294967304 is 8 more than 2 to the 32nd, so a width
// cut to 32 bits would become a valid 8; the row catches a range check made too late. A plain
// "expand" means width 8, but "expand=" with nothing after it is an error.
UsageError tabsError(const std::string& value) {
    return error("invalid tab mode '" + value +
                 "' for --tabs (blank, keep, expand or expand=N, N from 1 to 80)");
}

// --tabs: each mode, in any case, expand's widths from the narrowest to the
// widest, and what it takes for none.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ParseOptions,
    ::testing::Values(
        Case{"Blank",
             {"-tunix", "--tabs=blank"},
             Options{.conversion = ConversionRequest{.target = unix,
                                                     .tabs = TabRule{TabMode::oneBlank}}}},
        Case{"KeepInCapitals",
             {"-tcpm", "--tabs", "KEEP"},
             Options{
                 .conversion = ConversionRequest{.target = cpm, .tabs = TabRule{TabMode::keep}}}},
        Case{"ExpandToEight",
             {"-tdos", "--tabs=expand"},
             Options{.conversion = ConversionRequest{.target = dos,
                                                     .tabs = TabRule{TabMode::expand, 8}}}},
        Case{"ExpandInMixedCase",
             {"-tcpm", "--tabs=Expand=4"},
             Options{.conversion = ConversionRequest{.target = cpm,
                                                     .tabs = TabRule{TabMode::expand, 4}}}},
        Case{"ExpandToOne",
             {"-tcpm", "--tabs=expand=1"},
             Options{.conversion = ConversionRequest{.target = cpm,
                                                     .tabs = TabRule{TabMode::expand, 1}}}},
        Case{"ExpandToTheWidest",
             {"-tcpm", "--tabs=expand=80"},
             Options{.conversion = ConversionRequest{.target = cpm,
                                                     .tabs = TabRule{TabMode::expand, 80}}}},
        Case{"TheLastCounts",
             {"-tcpm", "--tabs=keep", "--tabs=blank"},
             Options{.conversion = ConversionRequest{.target = cpm,
                                                     .tabs = TabRule{TabMode::oneBlank}}}},
        Case{"ExpandToNone", {"-tcpm", "--tabs=expand=0"}, tabsError("expand=0")},
        Case{"ExpandPastTheWidest", {"-tcpm", "--tabs=expand=81"}, tabsError("expand=81")},
        Case{"ExpandToAHugeNumber",
             {"-tcpm", "--tabs=expand=4294967304"},
             tabsError("expand=4294967304")},
        Case{"ExpandWithoutWidth", {"-tcpm", "--tabs=expand="}, tabsError("expand=")},
        Case{"ExpandWithSign", {"-tcpm", "--tabs=expand=+4"}, tabsError("expand=+4")},
        Case{"ExpandFollowedByMore", {"-tcpm", "--tabs=expand=4x"}, tabsError("expand=4x")},
        Case{"ExpandByBlank", {"-tcpm", "--tabs=expand 4"}, tabsError("expand 4")},
        Case{"PrefixOfAMode", {"-tcpm", "--tabs=exp"}, tabsError("exp")},
        Case{"WidthForBlank", {"-tcpm", "--tabs=blank=2"}, tabsError("blank=2")},
        Case{"EmptyMode", {"-tcpm", "--tabs="}, tabsError("")}),
    testing::CaseName());

// The value is quoted as given. Names are not completed: "msx-" begins three of them and is
// refused, while "msx" is a name of its own.
UsageError charsetError(const std::string& value) {
    // The list is written out here and not taken from the parser, so a set that is added, renamed
    // or moved there has to be changed here too.
    return error("invalid character set '" + value +
                 "' for --charset (none, cp437, cp850, msx, msx-jp, msx-br, msx-ru or wordstar)");
}

// Covers values that are not exactly one printable character. Some are well formed but empty, too
// long ("ab") or a control, such as C2 85 for U+0085. Others are malformed UTF-8 that a careless
// decoder would take: C1 BF would give 7F and E0 80 AF would give "/", both in more bytes than
// needed; ED A0 80 would give the surrogate D800, and F4 90 80 80 would give 110000, one past the
// last code point.
UsageError substituteError(const std::string& value) {
    // The bytes go into the message unchanged, even a tab or half a character. A character refused
    // because the chosen set has no byte for it gets a different text, written out in its row.
    return error("invalid substitute '" + value +
                 "' for --substitute (one character, no control character)");
}

// The target is unix because that is the one to which any of the sets can be decoded; with dos or
// cpm the WordStar row would end in an error instead.
Options withCharset(Charset charset) {
    return {.conversion = ConversionRequest{.target = unix, .charset = charset}};
}

// The substitute is a code point, so the bytes C3 A9 on the command line are expected as U+00E9.
// The inputs can be given for the sake of one row: a value for --substitute counts only after "=",
// so in "--substitute x" the substitute stays "?" and "x" becomes a file.
Options withSubstitute(char32_t substitute, std::vector<std::string> inputs = {"-"}) {
    return {.conversion = ConversionRequest{.target = unix, .substitute = substitute},
            .inputs = std::move(inputs)};
}

// A character set is named whole, in any case; a substitute is one
// character in UTF-8, '?' where none follows "=".
INSTANTIATE_TEST_SUITE_P(
    Characters, ParseOptions,
    ::testing::Values(
        Case{"CharsetShort", {"-tunix", "-ecp437"}, withCharset(Charset::cp437)},
        Case{"CharsetInCapitals", {"-tunix", "--charset", "MSX-JP"}, withCharset(Charset::msxJp)},
        Case{"CharsetNone", {"-tunix", "--charset=none"}, withCharset(Charset::none)},
        Case{
            "CharsetLastCounts", {"-tunix", "-emsx", "-ewordstar"}, withCharset(Charset::wordStar)},
        Case{"CharsetUnknown", {"-tunix", "-elatin1"}, charsetError("latin1")},
        Case{"CharsetPrefix", {"-tunix", "--charset=msx-"}, charsetError("msx-")},
        Case{"CharsetEmpty", {"-tunix", "--charset="}, charsetError("")},
        Case{"SubstituteWithoutValue", {"-tunix", "--substitute"}, withSubstitute(U'?')},
        Case{"SubstituteByPrefix", {"-tunix", "--subs"}, withSubstitute(U'?')},
        Case{"SubstituteTakesNoSeparateValue",
             {"-tunix", "--substitute", "x"},
             withSubstitute(U'?', {"x"})},
        Case{"SubstituteAscii", {"-tunix", "--substitute=_"}, withSubstitute(U'_')},
        Case{
            "SubstituteOfTwoBytes", {"-tunix", "--substitute=\xC3\xA9"}, withSubstitute(U'\u00E9')},
        Case{"SubstituteOfThreeBytes",
             {"-tunix", "--substitute=\xE2\x80\xA2"},
             withSubstitute(U'\u2022')},
        Case{"SubstituteOfFourBytes",
             {"-tunix", "--substitute=\xF0\x9F\x98\x80"},
             withSubstitute(U'\U0001F600')},
        Case{"SubstituteEmpty", {"-tunix", "--substitute="}, substituteError("")},
        Case{"SubstituteOfTwoCharacters", {"-tunix", "--substitute=ab"}, substituteError("ab")},
        Case{"SubstituteTab", {"-tunix", "--substitute=\t"}, substituteError("\t")},
        Case{"SubstituteDelete", {"-tunix", "--substitute=\x7F"}, substituteError("\x7F")},
        Case{"SubstituteC1Control",
             {"-tunix", "--substitute=\xC2\x85"},
             substituteError("\xC2\x85")},
        Case{
            "SubstituteCutShort", {"-tunix", "--substitute=\xE2\x80"}, substituteError("\xE2\x80")},
        Case{"SubstituteContinuationAlone",
             {"-tunix", "--substitute=\x80"},
             substituteError("\x80")},
        Case{
            "SubstituteOverlong", {"-tunix", "--substitute=\xC1\xBF"}, substituteError("\xC1\xBF")},
        Case{"SubstituteOverlongOfThree",
             {"-tunix", "--substitute=\xE0\x80\xAF"},
             substituteError("\xE0\x80\xAF")},
        Case{"SubstituteSurrogate",
             {"-tunix", "--substitute=\xED\xA0\x80"},
             substituteError("\xED\xA0\x80")},
        Case{"SubstitutePastUnicode",
             {"-tunix", "--substitute=\xF4\x90\x80\x80"},
             substituteError("\xF4\x90\x80\x80")},
        Case{"CharsetWithCheckAlone",
             {"-c", "-ecp850", "a"},
             error("--charset works only with --to")},
        Case{"SubstituteWithCheckAlone",
             {"-c", "--substitute", "a"},
             error("--substitute works only with --to")},
        Case{"NoCharsetWithCheckAlone",
             {"-c", "-enone", "a"},
             Options{.check = true, .inputs = {"a"}}},
        // WordStar's documents are only ever decoded.
        Case{"WordStarToAnotherFormat",
             {"-tdos", "-ewordstar", "a"},
             error("wordstar is only decoded (--to=unix)")},
        Case{"WordStarGivenBeforeTheTarget",
             {"-ewordstar", "-tcpm", "a"},
             error("wordstar is only decoded (--to=unix)")},
        // A substitute going to an old format is one of its set's bytes.
        Case{"SubstituteWithNoByteInTheSet",
             {"-tdos", "-emsx-jp", "--substitute=\xC3\xA9", "a"},
             error("invalid substitute '\xC3\xA9' for --substitute (no byte for it in msx-jp)")},
        Case{"SubstituteDecodedNeedsNoByte",
             {"-tunix", "-emsx-jp", "--substitute=\xC3\xA9", "a"},
             Options{.conversion = ConversionRequest{.target = unix,
                                                     .charset = Charset::msxJp,
                                                     .substitute = U'\u00E9'},
                     .inputs = {"a"}}}),
    testing::CaseName());

// Answered as soon as met: what stands before must be valid, what follows
// is not read, and no rule applies.
INSTANTIATE_TEST_SUITE_P(
    HelpAndVersion, ParseOptions,
    ::testing::Values(
        Case{"Help", {"--help"}, InfoRequest::help}, Case{"ShortHelp", {"-h"}, InfoRequest::help},
        Case{"ShortHelpEndsABundle", {"-qhx"}, InfoRequest::help},
        Case{"HelpByPrefix", {"--he"}, InfoRequest::help},
        Case{"Version", {"--version"}, InfoRequest::version},
        Case{"VersionByPrefix", {"--vers"}, InfoRequest::version},
        Case{"AfterAFile", {"a", "b", "-o", "out", "--help"}, InfoRequest::help},
        Case{"BeforeAnError", {"--help", "--frobnicate"}, InfoRequest::help},
        Case{"TheFirstCounts", {"--version", "--help"}, InfoRequest::version},
        Case{"AfterAnError",
             {"--to=amiga", "--help"},
             error("invalid format 'amiga' for --to (unix, dos, cpm, msx or mac)")},
        Case{"WithAValue", {"--help=all"}, error("option '--help' doesn't allow an argument")},
        Case{"AsAValue",
             {"-tdos", "-o", "--help"},
             Options{.conversion = conversionTo(dos), .output = "--help"}},
        Case{"AfterDoubleDash",
             {"-tdos", "--", "--help"},
             Options{.conversion = conversionTo(dos), .inputs = {"--help"}}}),
    testing::CaseName());

// A long option given with one dash reads as short options; where that
// fails and its letters name a long option whole, the error hints at it.
INSTANTIATE_TEST_SUITE_P(
    OneDashLongOptions, ParseOptions,
    ::testing::Values(
        Case{"ValueOfTheFirstLetterRejected",
             {"-to=unix"},
             error("invalid format 'o=unix' for --to (unix, dos, cpm, msx or mac)",
                   "did you mean '--to=unix'?")},
        Case{"SecondLetterNoOption",
             {"-tdos", "-backup", "d"},
             error("invalid option -- 'a'", "did you mean '--backup'?")},
        Case{"FirstLetterNoOption",
             {"-tdos", "-suffix=.bak"},
             error("invalid option -- 's'", "did you mean '--suffix=.bak'?")},
        Case{"LongOptionWithoutItsValue",
             {"-tdos", "-jobs=2"},
             error("invalid number of jobs 'obs=2'", "did you mean '--jobs=2'?")},
        Case{"FlagReadAsAnotherOptionsValue",
             {"-tdos", "-force"},
             error("invalid format 'orce' for --from (auto, unix, dos, cpm, msx or mac)",
                   "did you mean '--force'?")},
        Case{"NoHintForAPrefix", {"-tdos", "-bac", "d"}, error("invalid option -- 'a'")},
        Case{"NoHintForLettersBeyondAName",
             {"-tox"},
             error("invalid format 'ox' for --to (unix, dos, cpm, msx or mac)")},
        Case{"NoHintForAShortName",
             {"-t=unix"},
             error("invalid format '=unix' for --to (unix, dos, cpm, msx or mac)")},
        // Read as -o with the value "utput=x", which any name is, so no
        // error is the option's own.
        Case{"NoHintForALaterRule", {"-output=x", "a"}, error("missing --to (or --check)")}),
    testing::CaseName());

TEST(HelpText, FitsInEightyColumns) {
    const std::string help = helpText();
    // Without a final line break, a shell's prompt would follow on the last line of the help.
    ASSERT_TRUE(help.ends_with("\n"));
    for (const std::string& line : testing::linesOf(help)) {
        // The limit is 79 because some terminals wrap as soon as the eightieth column is filled.
        // The size is in bytes, which equals columns as long as the text is ASCII.
        EXPECT_LE(line.size(), 79U) << line;
        // A tab is one byte but may take up to eight columns, so it would make the length check
        // above meaningless.
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
}

// The option lines: "  -t, --to=FORMAT  text" or "      --force  text".
TEST(HelpText, StartsEveryOptionsDescriptionInOneColumn) {
    std::vector<std::size_t> columns;
    for (const std::string& line : testing::linesOf(helpText())) {
        // Two blanks and a dash begin a line with a short name, six blanks and two dashes one with
        // a long name only. Headings and continued descriptions begin otherwise and are passed
        // over.
        if (line.starts_with("  -") || line.starts_with("      --")) {
            // The search for the blank starts at the long name, because the line's indent and the
            // gap after "-t," hold blanks as well. In "  -t, --to=FORMAT  text" the "--" is at 6,
            // the blank after the option at 17, and the description at 19.
            const std::size_t optionEnd = line.find(' ', line.find("--"));
            // At least two blanks must part option and description, however long the option is;
            // with one, the description would read like a further word of the option.
            ASSERT_EQ(line.compare(optionEnd, 2, "  "), 0) << line;
            columns.push_back(line.find_first_not_of(' ', optionEnd));
        }
    }
    // If the line patterns above stopped fitting the help text, no column would be collected and
    // the loop below would pass without checking anything.
    ASSERT_FALSE(columns.empty());
    for (const std::size_t column : columns) {
        // The first option line sets the measure, so the whole column may move without a change
        // here.
        EXPECT_EQ(column, columns.front());
    }
}

// Every option the text names is one that the parser knows by that name.
TEST(HelpText, NamesOnlyOptionsThatExist) {
    // The iterator below keeps pointing into this string and into the regex, so both need names
    // that outlive the loop; a temporary would be gone after the first step.
    const std::string help = helpText();
    // Takes letters only, so a name with a hyphen is tried by its first part: "--no-progress" as
    // "--no", which the parser accepts as a prefix, and "--exclude-dir" as "--exclude", a name of
    // its own.
    const std::regex longName("--[a-z]+");
    for (auto match = std::sregex_iterator(help.begin(), help.end(), longName);
         match != std::sregex_iterator(); ++match) {
        // The "=x" lets flags and options with values be asked in the same way. A known flag
        // answers that it doesn't allow an argument, --help included; --to answers that "x" is no
        // format; --output simply takes it. None of these replies is mistaken for an unknown name.
        const ParseResult result = parseOptions({"-tdos", match->str() + "=x"});
        // Null when the parser accepted the option with "x" as its value, which proves the name as
        // well.
        const auto* usageError = std::get_if<UsageError>(&result);
        if (usageError != nullptr) {
            // An unknown name is told by the start of the message, an ambiguous one by a word
            // further in, since that message quotes the option first. Other errors are let
            // through, because they come from an option that was recognized.
            EXPECT_FALSE(usageError->message.starts_with("unrecognized") ||
                         usageError->message.find("ambiguous") != std::string::npos)
                << usageError->message;
        }
    }
}

}  // namespace
}  // namespace retrotext
