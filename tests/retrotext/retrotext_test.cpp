// retrotext as a user runs it, on what every platform has: each conversion of
// the documented table in place, as a filter and with --output; detection as
// --check reports it; binary files, of every kind detection knows, left as
// they were; the messages of a run over many files,
// the same in their order however many jobs it has; and usage errors.

#include "retrotext/retrotext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "formats/text_survey.h"
#include "support/binary_samples.h"
#include "support/case_name.h"
#include "support/reference_conversion.h"
#include "support/temp_dir.h"

namespace retrotext::endtoend {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::readFile;
using testing::writeFile;

// Bare names for the formats, as the tables below repeat them. The option msx has no constant of
// its own: a case further down goes to --to=msx and is reported as cpm.
constexpr TextFormat unixText = TextFormat::unixText;
constexpr TextFormat dosText = TextFormat::dosText;
constexpr TextFormat cpmText = TextFormat::cpmText;
constexpr TextFormat macText = TextFormat::macText;
constexpr TextFormat binary = TextFormat::binary;

// One input for every pair of formats. What a pair without a source should give is worked out from
// detected, so a wrong value there shows up as a wrong conversion, not as a wrong detection.
struct SampleText {
    const char* name;
    std::string text;
    TextFormat detected;
};

// Lines of LF of about `size` bytes.
std::string unixLines(std::size_t size) {
    // Whole lines are added until the size is reached, so the text runs past size by less than one
    // line and ends in LF. A size of 0 gives an empty text.
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    return text;
}

std::vector<SampleText> sampleTexts() {
    // 35 bytes: 12 + 7 + 10 + 6. The sample ExactCpmRecord adds 128 - 35 = 93 end marks to fill
    // one record exactly. The text must stay within 128 bytes, as the subtraction is unsigned and
    // would wrap.
    const std::string record = "PROGRAM A;\r\nBEGIN\r\n\tWRITELN\r\nEND.\r\n";
    return {
        {"Empty", "", unixText},
        {"CrLf", "one\r\ntwo\r\n", dosText},
        {"BareLf", "one\ntwo\n", unixText},
        {"BareCrInUnix", "one\rtwo\n\r", unixText},
        {"Mixed", "one\r\ntwo\nthree\r\n\rfour", dosText},
        {"Tabs", "\tone\t\n\t\ttwo\r\n", dosText},
        {"EndMarkWithJunk", "one\r\ntwo\n\x1Ajunk\r\nmore\n\x1A", cpmText},
        {"ExactCpmRecord", record + testing::endMarks(128 - record.size()), cpmText},
        // The text is the same as the file for its first 200 KB, and
        // detected by a CR LF past the first 64 KiB that a pipe holds.
        {"CrLfAfterManyBlocks", unixLines(200'000) + "\r\n" + unixLines(200'000), dosText},
        {"Mac", "\tone\rtwo\r", macText},
    };
}

bool holdsEndMark(const std::string& text) {
    return text.find('\x1A') != std::string::npos;
}

// A conversion by its options. Leaving out the source is a case of its own: no --from is passed,
// and the expected result follows what each sample is detected as.
struct Pair {
    const char* name;
    std::optional<TextFormat> from;  // none: detected
    TextFormat to;
};

std::vector<std::string> optionsOf(const Pair& pair) {
    std::vector<std::string> options{"--to=" + optionFor(pair.to)};
    if (pair.from) {
        options.push_back("--from=" + optionFor(*pair.from));
    }
    return options;
}

// Takes the first list by value, so the caller's options stay as they are and can serve several
// runs. The order is kept, first arguments and then more, and calls can be nested to put a flag
// before the options and a file after them.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of Pair.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Pair& pair, std::ostream* out) {
    *out << pair.name;
}

class EveryPair : public ::testing::TestWithParam<Pair> {};

// Unix or DOS text given as such that holds an end mark is skipped going to
// cpm, where the end mark would cut it, unless forced.
TEST_P(EveryPair, ConvertsAsTheTableSaysInPlaceAsAFilterAndIntoAnOutput) {
    const Pair& pair = GetParam();
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        // A given format wins over the detected one: DosToUnix treats even the Mac sample as dos,
        // and the expected result is worked out for that.
        const TextFormat source = pair.from.value_or(sample.detected);
        const std::string expected = documentedResult(source, pair.to, sample.text);
        // Text given as mac counts here as well as unix and dos. Two samples hold an end mark,
        // EndMarkWithJunk and ExactCpmRecord, so UnixToCpm, DosToCpm and MacToCpm skip two samples
        // each. Where the source is cpm, or is detected, the mark is the end of the text and
        // nothing is skipped.
        const bool skipped =
            pair.from && *pair.from != cpmText && pair.to == cpmText && holdsEndMark(sample.text);
        const std::vector<std::string> options = optionsOf(pair);
        // A directory for each sample: an output written for one sample would otherwise still be
        // there when the next, skipped one expects none.
        testing::TempDir dir;
        writeFile("text", sample.text);
        // A second copy, because the in-place run rewrites the first. The run with -o has to read
        // the original, and is then checked to have left it alone.
        writeFile("in", sample.text);

        const ChildResult inPlace = runRetrotext(with(options, {"text"}));
        const ChildResult piped = filter(options, sample.text);
        const ChildResult intoOutput = runRetrotext(with(options, {"-o", "out", "in"}));
        if (skipped) {
            // A skip is a failure to the caller, with status 1 all three ways. The filter still
            // passes its input through unchanged, while the run with -o creates no file.
            EXPECT_EQ(inPlace.errors, endMarkSkipped("text"));
            EXPECT_EQ(piped.errors, endMarkSkipped("standard input"));
            EXPECT_EQ(piped.output, sample.text);
            EXPECT_EQ(intoOutput.errors, endMarkSkipped("in"));
            EXPECT_FALSE(fs::exists("out"));
            EXPECT_EQ(readFile("text"), sample.text);
            for (const ChildResult* result : {&inPlace, &piped, &intoOutput}) {
                EXPECT_EQ(result->exitStatus, 1);
            }
            // The file still holds the original text here, so the same options with --force must
            // now give the table's result. A failure ends the whole test, as the comparison after
            // it would only look at an unconverted file.
            ASSERT_EQ(runRetrotext(with(options, {"--force", "text"})).exitStatus, 0);
            EXPECT_TRUE(readFile("text") == expected);
            continue;
        }
        // Compared inside EXPECT_TRUE, so that a failure does not print both texts, which for
        // CrLfAfterManyBlocks are about 400 KB each.
        EXPECT_TRUE(readFile("text") == expected);
        EXPECT_TRUE(piped.output == expected);
        EXPECT_TRUE(readFile("out") == expected);
        EXPECT_EQ(readFile("in"), sample.text);
        // Without -v a successful conversion is silent: nothing on standard error, and on standard
        // output only what the filter writes.
        for (const ChildResult* result : {&inPlace, &piped, &intoOutput}) {
            EXPECT_EQ(result->errors, "");
            EXPECT_EQ(result->exitStatus, 0);
        }
        EXPECT_EQ(inPlace.output, "");
        EXPECT_EQ(intoOutput.output, "");
    }
}

// Seventeen pairs over ten samples. Sources given as unix or cpm have no pair to mac, but
// AutoToMac takes samples detected as each of the four text formats there.
INSTANTIATE_TEST_SUITE_P(
    Formats, EveryPair,
    ::testing::Values(Pair{"AutoToUnix", std::nullopt, unixText},
                      Pair{"AutoToDos", std::nullopt, dosText},
                      Pair{"AutoToCpm", std::nullopt, cpmText},
                      Pair{"UnixToUnix", unixText, unixText}, Pair{"UnixToDos", unixText, dosText},
                      Pair{"UnixToCpm", unixText, cpmText}, Pair{"DosToUnix", dosText, unixText},
                      Pair{"DosToDos", dosText, dosText}, Pair{"DosToCpm", dosText, cpmText},
                      Pair{"CpmToUnix", cpmText, unixText}, Pair{"CpmToDos", cpmText, dosText},
                      Pair{"CpmToCpm", cpmText, cpmText}, Pair{"AutoToMac", std::nullopt, macText},
                      Pair{"MacToUnix", macText, unixText}, Pair{"MacToDos", macText, dosText},
                      Pair{"MacToCpm", macText, cpmText}, Pair{"DosToMac", dosText, macText}),
    testing::CaseName());

// A file and what --check must say of it. For text, details follows the format and a comma; for a
// binary file it is the reason, put in parentheses.
struct Detection {
    const char* file;
    std::string text;
    TextFormat format;
    const char* details;  // of the check line
};

std::vector<Detection> detections() {
    using namespace std::string_literals;
    // Byte positions count from 1: in the file binary the NUL follows a, CR and LF, so it is at
    // byte 4. In controls, 5 of the 12 bytes count as control bytes, and the closing CR LF does
    // not. The suffix s keeps text past a NUL, where a plain literal would end. Literals are split
    // before an e, which would otherwise be read as another hex digit of the escape.
    return {
        {"empty", "", unixText, "no line ends, no tabs, no end mark, 0 bytes"},
        {"unix", "a\tb\nc\rd\n", unixText,
         "2 LF and 1 CR line ends, 1 tab, no end mark, 8 bytes, not whole 128-byte records"},
        {"dos", "a\r\nb\n", dosText,
         "1 CR LF and 1 LF line ends, no tabs, no end mark, 5 bytes, not whole 128-byte records"},
        {"cpm", "a\r\n\x1A" + std::string(124, '\x1A'), cpmText,
         "1 CR LF line end, no tabs, end mark at byte 4 with 124 bytes after it, 128 bytes in 1 "
         "whole 128-byte record"},
        {"nul-after-end-mark", "a\n\x1A\0\0"s, cpmText,
         "1 LF line end, no tabs, end mark at byte 3 with 2 bytes after it, 5 bytes, not whole "
         "128-byte records"},
        {"binary", "a\r\n\0b\n"s, binary, "NUL at byte 4"},
        {"picture.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, binary, "PNG image"},
        {"controls", "\x07\x11\x12 text\x0E\x0F\r\n"s, binary, "5 control bytes in 12"},
        {"cp437",
         "Gr\x81\xE1"
         "e\r\n",
         dosText,
         "1 CR LF line end, no tabs, 2 bytes above 7Fh, not UTF-8 at byte 3, no end mark, 7 "
         "bytes, not whole 128-byte records"},
        {"utf8-with-mark",
         "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
         "e\n",
         unixText,
         "1 LF line end, no tabs, UTF-8 byte-order mark, 7 bytes above 7Fh, valid UTF-8, no end "
         "mark, 11 bytes, not whole 128-byte records"},
        {"utf16le-with-mark", "\xFF\xFEh\0i\0\r\0\n\0"s, binary, "UTF-16 text, little-endian"},
        {"utf16be", "\0h\0i\0 \0t\0h\0e\0r\0e\0\n"s, binary, "UTF-16 text, big-endian"},
        {"utf32le", "h\0\0\0i\0\0\0!\0\0\0\n\0\0\0"s, binary, "UTF-32 text, little-endian"},
        {"mac", "a\rb\r", macText,
         "2 CR line ends, no tabs, no end mark, 4 bytes, not whole 128-byte records"},
    };
}

// Converting a file would change it where the table's result differs from
// it; never a binary one, which is skipped.
bool wouldChange(const Detection& detection, TextFormat to) {
    // The format is tested first, so the reference conversion is not asked about a binary source,
    // for which the expected answer is no change.
    return detection.format != binary &&
           documentedResult(detection.format, to, detection.text) != detection.text;
}

TEST(Check, PrintsEachFilesFormatAndDetailsInOrderAndChangesNothing) {
    testing::TempDir dir;
    std::vector<std::string> files;
    std::string lines;
    // The arguments and the expected output are built in the same pass, so both have the order of
    // the table. Leaving a file out of one would shift all the lines after it.
    for (const Detection& detection : detections()) {
        writeFile(detection.file, detection.text);
        files.push_back(detection.file);
        // For example "dos: dos, 1 CR LF and 1 LF line ends, ..." for text and "binary: binary
        // (NUL at byte 4)" for the rest. What stands before the colon is the file's name, which
        // here often looks like a format.
        lines +=
            std::string(detection.file) + ": " +
            (detection.format == binary ? "binary (" + std::string(detection.details) + ")"
                                        : optionFor(detection.format) + ", " + detection.details) +
            "\n";
    }
    const ChildResult result = runRetrotext(with({"--check"}, files));
    EXPECT_EQ(result.output, lines);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.exitStatus, 0);
    for (const Detection& detection : detections()) {
        EXPECT_EQ(readFile(detection.file), detection.text);
    }
    // A check of a stream gives the same line under the name standard input, and does not pass the
    // text on: the output is this one line.
    const ChildResult piped = filter({"--check"}, "a\r\n");
    EXPECT_EQ(piped.output,
              "standard input: dos, 1 CR LF line end, no tabs, no end mark, 3 bytes, not whole "
              "128-byte records\n");
    EXPECT_EQ(piped.exitStatus, 0);
}

TEST(Check, WithToEndsWith1WhereConvertingSomeFileWouldChangeIt) {
    testing::TempDir dir;
    std::vector<std::string> files;
    for (const Detection& detection : detections()) {
        writeFile(detection.file, detection.text);
        files.push_back(detection.file);
    }
    for (const TextFormat to : testing::textFormats) {
        const std::string option = "--to=" + optionFor(to);
        // Makes sure that the table has, for each target, at least one file that would change. The
        // status of 1 expected from the run over all the files rests on that.
        bool anyWouldChange = false;
        for (const Detection& detection : detections()) {
            SCOPED_TRACE(std::string(detection.file) + " " + option);
            // Each file is checked alone first, so a wrong status can be traced to one file. In
            // the run over all of them, a single file that would change is enough for a status of
            // 1.
            const ChildResult result = runRetrotext({"--check", option, detection.file});
            EXPECT_EQ(result.exitStatus, wouldChange(detection, to) ? 1 : 0);
            EXPECT_EQ(result.errors, "");
            anyWouldChange = anyWouldChange || wouldChange(detection, to);
        }
        EXPECT_TRUE(anyWouldChange);
        EXPECT_EQ(runRetrotext(with({"--check", option}, files)).exitStatus, 1) << option;
    }
    // Forced, binary is text: detected and converted as such.
    const ChildResult forced = runRetrotext({"--check", "--to=unix", "--force", "binary"});
    // The 21 characters are the file's name with its colon and blank (8), "dos -> unix" (11) and
    // ": " (2). The first word is the name of the file, not its format. It counts as dos because
    // its first line ends in CR LF; the rest of the line is not compared.
    EXPECT_EQ(forced.output.substr(0, 21), "binary: dos -> unix: ");
    EXPECT_EQ(forced.exitStatus, 1);
    for (const Detection& detection : detections()) {
        EXPECT_EQ(readFile(detection.file), detection.text);
    }
}

// A stream is judged by its first block, by a check as by its conversion:
// what lies past it (an end mark, a CR LF, a NUL) decides neither the
// format a check takes it for nor whether converting would change the
// stream.
TEST(Check, JudgesAStreamByItsFirstBlockAsItsConversionDoes) {
    using namespace std::string_literals;
    // At least 300,000 bytes of LF lines, more than the 262,144 of a first block of 256 KiB, so
    // whatever a case appends lies past the part that decides.
    const std::string firstBlock = unixLines(300'000);
    const struct {
        const char* name;
        std::string text;
        const char* to;
    } cases[] = {
        {"EndMarkPastIt", firstBlock + "\x1A" + "junk", "--to=unix"},
        {"CrLfPastIt", firstBlock + "last\r\n", "--to=unix"},
        {"NulPastIt", firstBlock + "\0"s, "--to=dos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult check = filter({"--check", c.to}, c.text);
        const ChildResult conversion = filter({c.to}, c.text);
        // What the check should say is taken from what the conversion did, so the two are held to
        // agree. The second wording also pins the format: a check that looked past the first block
        // would name cpm, dos or binary instead of unix.
        EXPECT_TRUE(check.output.starts_with(
            conversion.output == c.text ? "standard input: already " : "standard input: unix -> "))
            << check.output;
        EXPECT_EQ(check.exitStatus, conversion.output == c.text ? 0 : 1);
        EXPECT_EQ(conversion.exitStatus, 0);
    }
}

TEST(BinaryFiles, AreSkippedWithANoteUnlessQuietAndConvertedWhenForced) {
    using namespace std::string_literals;
    // The NUL is at byte 4 and the end mark at byte 6. Detection reports the NUL; once forced, the
    // text is the five bytes before the mark. The forced run comes last in this test, because it
    // rewrites the file that the runs before it need as it was.
    const std::string image = "GIF\0\n\x1A\r\nrest\n"s;
    testing::TempDir dir;
    writeFile("image", image);
    const ChildResult noted = runRetrotext({"--to=dos", "image"});
    EXPECT_EQ(noted.errors, binarySkipped("image", "NUL at byte 4"));
    EXPECT_EQ(noted.exitStatus, 0);
    const ChildResult quiet = runRetrotext({"-q", "--to=dos", "image"});
    EXPECT_EQ(quiet.errors, "");
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(readFile("image"), image);
    // Into an output of its own it fails, so that no script moves the
    // output onto the input: a stream passes as it is, a named output is
    // not written.
    for (const std::vector<std::string>& quietOrNot : {std::vector<std::string>{}, {"-q"}}) {
        // The option -q silences the note on a skipped file, but not this error: the message and
        // the status of 1 are the same with and without it.
        const ChildResult piped = filter(with(quietOrNot, {"--to=dos"}), image);
        EXPECT_EQ(piped.output, image);
        EXPECT_EQ(piped.errors, binaryNotConverted("standard input", "NUL at byte 4"));
        EXPECT_EQ(piped.exitStatus, 1);
    }
    const ChildResult intoOutput = runRetrotext({"--to=dos", "-o", "out", "image"});
    EXPECT_EQ(intoOutput.errors, binaryNotConverted("image", "NUL at byte 4"));
    EXPECT_EQ(intoOutput.exitStatus, 1);
    EXPECT_FALSE(fs::exists("out"));
    // With a NUL in its text and an end mark after it, it is CP/M text.
    const ChildResult forced = runRetrotext({"--force", "--to=dos", "image"});
    EXPECT_EQ(forced.errors, "");
    EXPECT_EQ(forced.exitStatus, 0);
    EXPECT_EQ(readFile("image"), documentedResult(cpmText, dosText, image));
}

// Why detection takes a file for binary, as --check and the notes say it.
std::string binaryReasonOf(const std::string& file) {
    TextSurvey survey;
    survey.add(bytesOf(file));
    return survey.evidence().binaryReason(TextExtent::toFirstEndMark).value_or("(text)");
}

// Names only, and not those in subfolders. The set sorts them, as a directory gives its entries in
// no certain order.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A folder of every kind of binary file, each with its time set well in
// the past, so that a file written anew, even with the same bytes, shows.
TEST(BinaryFiles, OfEveryKindAreToldAndLeftAsTheyWereByEveryConversionOfAFolder) {
    testing::TempDir dir;
    const fs::path folder = "binaries";
    fs::create_directory(folder);
    // What a file was before any run, kept so that each run can be compared with it.
    struct Written {
        std::string path;  // as retrotext names it under the folder
        std::string bytes;
        std::string reason;
        fs::file_time_type time;
    };
    const std::chrono::sys_seconds noonOfLastDay =
        std::chrono::sys_days{std::chrono::year{1999} / 12 / 31} + std::chrono::hours{12};
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is given to a file.
    const fs::file_time_type past = fs::file_time_type::clock::from_sys(noonOfLastDay);
    std::map<std::string, Written> files;  // in the order -r takes them
    for (const testing::BinarySample& sample : testing::binarySamples()) {
        const fs::path path = folder / sample.name;
        writeFile(path, sample.bytes);
        // Set after the write, which would otherwise renew it.
        fs::last_write_time(path, past);
        const std::string reason =
            sample.reason != nullptr ? sample.reason : binaryReasonOf(sample.bytes);
        // The time is read back instead of keeping the one asked for, as a file system may store
        // it more coarsely and an exact comparison could then fail on an untouched file.
        files[sample.name] = {path.string(), sample.bytes, reason, fs::last_write_time(path)};
    }
    std::set<std::string> names;
    std::vector<std::string> paths;
    std::string lines;
    std::string notes;
    // One pass over the sorted map gives the arguments, the lines --check prints and the notes of
    // a conversion, all in the same order.
    for (const auto& [name, file] : files) {
        names.insert(name);
        paths.push_back(file.path);
        lines += file.path + ": binary (" + file.reason + ")\n";
        notes += binarySkipped(file.path, file.reason);
    }
    // Checks bytes and times, and that nothing was added: no other file inside the folder, and
    // nothing beside it. It runs after the check and after each conversion, so a change is put
    // down to the run that made it.
    const auto expectLeftAsTheyWere = [&] {
        for (const auto& [name, file] : files) {
            EXPECT_TRUE(readFile(file.path) == file.bytes) << name << " changed";
            EXPECT_TRUE(fs::last_write_time(file.path) == file.time) << name << " written";
        }
        EXPECT_EQ(namesIn(folder), names);
        EXPECT_EQ(namesHere(), std::set<std::string>{folder.string()});
    };

    const ChildResult check = runRetrotext(with({"--check"}, paths));
    EXPECT_EQ(check.output, lines);
    EXPECT_EQ(check.errors, "");
    EXPECT_EQ(check.exitStatus, 0);
    expectLeftAsTheyWere();

    for (const TextFormat to : testing::textFormats) {
        SCOPED_TRACE("--to=" + optionFor(to));
        // Each target runs over the same folder, which works because the run before has just been
        // shown to leave it alone. Skipped files are no failure: the status is 0 although nothing
        // is converted.
        const ChildResult result = runRetrotext({"-r", "--to=" + optionFor(to), folder.string()});
        EXPECT_EQ(result.errors, notes);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.exitStatus, 0);
        expectLeftAsTheyWere();
    }

    // Forced, a PNG's end mark at byte 7 makes it CP/M text, cut there.
    const Written& png = files.at("Png");
    const ChildResult forced = runRetrotext({"--force", "--to=dos", png.path});
    EXPECT_EQ(forced.errors, "");
    EXPECT_EQ(forced.exitStatus, 0);
    EXPECT_EQ(readFile(png.path), "\x89PNG\r\n");
}

TEST(Messages, VerboseTellsWhatChangedInEachFileAndOfOnesInTheirFormat) {
    testing::TempDir dir;
    writeFile("a.txt", "a\r\n");
    writeFile("b.txt", "b\n");
    writeFile("c.txt", "c\r\n\x1A");
    const ChildResult result = runRetrotext({"-v", "--to=unix", "a.txt", "b.txt", "c.txt"});
    // Messages and the summary go to standard error, also when all went well, so standard output
    // stays free for converted text. As nothing follows the end mark in c.txt, it is told without
    // a count of bytes.
    EXPECT_EQ(result.errors, message("a.txt", "dos -> unix: 1 CR LF to LF") +
                                 message("b.txt", "already unix") +
                                 message("c.txt", "cpm -> unix: 1 CR LF to LF, end mark dropped") +
                                 summary("2 converted, 1 already unix, 0 failed"));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, 0);
}

struct ChangeLineCase {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    std::string said;          // by --check after "f: ", and by -v after "retrotext: f: "
    // The whole of standard error, prefix included, unlike said. When left empty, the words of the
    // check are expected.
    std::string verbose = "";  // what -v says instead, where it says otherwise
};

void PrintTo(const ChangeLineCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangeLine : public ::testing::TestWithParam<ChangeLineCase> {};

// --check --to says what converting would change, and -v says the same as it
// converts: each kind of change, none, and why a file would be left as it is.
TEST_P(ChangeLine, IsTheSameBeforeAndDuringTheConversion) {
    const ChangeLineCase& c = GetParam();
    testing::TempDir dir;
    writeFile("f", c.text);
    // The check runs before the conversion, which would change the file it describes. The inner
    // call puts the options after the flag, and the outer one the file after both.
    const ChildResult check = runRetrotext(with(with({"--check"}, c.options), {"f"}));
    EXPECT_EQ(check.output, "f: " + c.said + "\n");
    EXPECT_EQ(check.errors, "");
    // The arrow stands for a change, and both the check's status and whether the file differs
    // afterwards follow from it. "cpm -> cpm" counts too, where only tabs or padding are redone;
    // the lines for already, binary and skipped have no arrow.
    const bool changes = c.said.find(" -> ") != std::string::npos;
    EXPECT_EQ(check.exitStatus, changes ? 1 : 0);
    EXPECT_EQ(readFile("f"), c.text);
    const ChildResult conversion = runRetrotext(with(with({"-v"}, c.options), {"f"}));
    EXPECT_EQ(conversion.errors, c.verbose.empty() ? message("f", c.said) : c.verbose);
    EXPECT_EQ(readFile("f") != c.text, changes);
}

// In CpmToUnix, b CR CR LF is counted as one bare CR and one CR LF. The cases with 124 and 125 end
// marks are exactly 128 bytes, so no padding is reported for them; CpmPaddingRedone has 4 bytes
// and gets it. In GivenDosPastItsEndMark the mark is plain text, and both CR LF, before and after
// it, are converted. The text of Binary is given its length, since it holds a NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, ChangeLine,
    ::testing::Values(
        ChangeLineCase{"DosToUnix", "a\r\nb\r\n", {"--to=unix"}, "dos -> unix: 2 CR LF to LF"},
        ChangeLineCase{"CpmToUnix",
                       "a\r\nb\r\r\n\x1Ajunk",
                       {"--to=unix"},
                       "cpm -> unix: 2 CR LF to LF, 1 bare CR dropped, end mark and 4 bytes after "
                       "it dropped"},
        ChangeLineCase{"UnixToDos", "a\rb\n", {"--to=dos"}, "unix -> dos: 1 LF to CR LF"},
        ChangeLineCase{"UnixToCpm",
                       "\ta\n",
                       {"--to=cpm"},
                       "unix -> cpm: 1 LF to CR LF, 1 tab to a blank, end mark and padding to "
                       "whole 128-byte records added"},
        ChangeLineCase{"CpmTabsToBlanks",
                       "\ta\r\n" + testing::endMarks(124),
                       {"--to=msx"},
                       "cpm -> cpm: 1 tab to a blank"},
        ChangeLineCase{"CpmPaddingRedone",
                       "a\r\n\x1A",
                       {"--to=cpm"},
                       "cpm -> cpm: padding after the end mark redone to whole 128-byte records"},
        ChangeLineCase{"GivenDosPastItsEndMark",
                       "a\r\n\x1A\r\n",
                       {"--to=unix", "--from=dos"},
                       "dos -> unix: 2 CR LF to LF"},
        // Forced, the conversion knows at the end mark that it converts, and
        // reads on for the count of what follows.
        ChangeLineCase{"ForcedKnownAtTheEndMark",
                       "a\r\n\x1A" + std::string(300'000, 'j'),
                       {"--to=unix", "--force"},
                       "cpm -> unix: 1 CR LF to LF, end mark and 300000 bytes after it dropped"},
        ChangeLineCase{"AlreadyUnix", "a\rb\n", {"--to=unix"}, "already unix"},
        ChangeLineCase{"AlreadyCpm", "a\r\n" + testing::endMarks(125), {"--to=cpm"}, "already cpm"},
        ChangeLineCase{"Binary",
                       std::string("GIF\0\n", 5),
                       {"--to=dos"},
                       "binary (NUL at byte 4)",
                       binarySkipped("f", "NUL at byte 4")},
        ChangeLineCase{"EndMarkWouldCut",
                       "a\r\n\x1A",
                       {"--to=cpm", "--from=dos"},
                       "skipped: its text holds an end mark, which would cut it going to cpm "
                       "(--force converts it)",
                       endMarkSkipped("f")}),
    testing::CaseName());

// GoogleTest lists the cases above under Files/ChangeLine and this one under ChangeLine, so a
// filter of "ChangeLine.*" picks this test alone.
TEST(ChangeLine, OfAStreamIsSaidAsItIsConverted) {
    const ChildResult check = filter({"--check", "--to=dos"}, "a\n\x1A\n");
    EXPECT_EQ(check.output,
              "standard input: cpm -> dos: 1 LF to CR LF, end mark and 1 byte after it dropped\n");
    EXPECT_EQ(check.exitStatus, 1);
    // Given as dos, the end mark is text and passes through. The converted text goes to standard
    // output and the line about it to standard error, so the two don't mix.
    const ChildResult conversion = filter({"-v", "--to=unix", "--from=dos"}, "a\r\n\x1A\r\n");
    EXPECT_EQ(conversion.output, "a\n\x1A\n");
    EXPECT_EQ(conversion.errors, message("standard input", "dos -> unix: 2 CR LF to LF"));
}

struct SummaryCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string summary;  // the last line of standard error; none: no summary
};

void PrintTo(const SummaryCase& c, std::ostream* out) {
    *out << c.name;
}

class Summary : public ::testing::TestWithParam<SummaryCase> {};

// Over dos.txt, unix.txt, binary and cpm.txt, which holds an end mark.
TEST_P(Summary, EndsARunOverMoreThanOneFileWithVerbose) {
    testing::TempDir dir;
    writeFile("dos.txt", "a\r\n");
    writeFile("unix.txt", "a\n");
    writeFile("binary", std::string("a\0", 2));
    writeFile("cpm.txt", "a\r\n\x1A");
    const ChildResult result = runRetrotext(GetParam().arguments);
    const std::string& errors = result.errors;
    // Finds the newline before the last line by starting in front of the final one. For "x\ny\n",
    // of 4 bytes, the search starts at 2 and finds 1, so the last line is "y\n". Below two bytes
    // it starts at 0, as the unsigned subtraction would wrap. If no newline is found, the whole
    // text is the last line.
    const std::size_t lastLine = errors.rfind('\n', errors.size() < 2 ? 0 : errors.size() - 2);
    const std::string last = errors.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    if (GetParam().summary.empty()) {
        // Where no summary is due, the last line may still be an ordinary message, so only the
        // form of a summary is ruled out: the prefix together with an ending of " failed".
        EXPECT_FALSE(last.starts_with("retrotext: ") && last.find(" failed\n") != std::string::npos)
            << errors;
    } else {
        EXPECT_EQ(last, summary(GetParam().summary)) << errors;
    }
}

// The counts for already and failed are given even at 0, while binary files and end marks are
// named just where there are some. In WouldChange, unix.txt and cpm.txt make the 2: one needs CR
// LF, the other loses its end mark. A check without a target counts by format instead. The file
// missing is not created, and so makes the failure.
INSTANTIATE_TEST_SUITE_P(
    Runs, Summary,
    ::testing::Values(
        SummaryCase{"Converted",
                    {"-v", "--to=unix", "dos.txt", "unix.txt", "binary", "missing"},
                    "1 converted, 1 already unix, 1 binary skipped, 1 failed"},
        SummaryCase{"SkippedForAnEndMark",
                    {"-v", "--to=cpm", "--from=dos", "dos.txt", "cpm.txt"},
                    "1 converted, 0 already cpm, 1 skipped for an end mark, 0 failed"},
        SummaryCase{"WouldChange",
                    {"-v", "--check", "--to=dos", "dos.txt", "unix.txt", "cpm.txt", "binary"},
                    "2 would change, 1 already dos, 1 binary skipped, 0 failed"},
        SummaryCase{"CheckedByFormat",
                    {"-v", "--check", "dos.txt", "unix.txt", "cpm.txt", "binary", "missing"},
                    "1 unix, 1 dos, 1 cpm, 1 binary, 1 failed"},
        SummaryCase{"NotForOneFile", {"-v", "--to=unix", "dos.txt"}, ""},
        SummaryCase{"NotQuiet", {"-v", "-q", "--to=unix", "dos.txt", "unix.txt", "missing"}, ""},
        SummaryCase{"NotWithoutVerbose", {"--to=unix", "dos.txt", "unix.txt", "missing"}, ""}),
    testing::CaseName());

// What a run prints comes in the order of the files named, and is the same
// however many files are converted at once.
TEST(ManyFiles, GiveTheSameFilesAndMessagesInTheSameOrderWithOneJobOrEight) {
    using namespace std::string_literals;
    // Five kinds of file in turn. The last grows with its number, from 4,000 to 199,000 bytes, so
    // that files handled at once differ in the work they take. The number is appended after the
    // NUL and not written in the literal, where a digit would be read as part of the escape.
    const auto texts = [](int i) -> std::string {
        switch (i % 5) {
            case 0:
                return "unix " + std::to_string(i) + "\n";
            case 1:
                return "dos " + std::to_string(i) + "\r\n";
            case 2:
                return "cpm " + std::to_string(i) + "\r\n\x1Ajunk";
            case 3:
                return "binary\0"s + std::to_string(i);
            default:
                return std::string(i * 1000, 'x') + "\r\n";
        }
    };
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        // Twelve names, 0, 17 and so on to 187, stand for files that are not created, so that
        // failures fall among the other messages.
        names.push_back((i % 17 == 0 ? "missing-" : "f") + std::to_string(i) + ".txt");
    }
    struct Run {
        ChildResult check;
        ChildResult conversion;
        std::vector<std::string> files;
    };
    // Each number of jobs gets a new directory with the same files, as the conversion rewrites
    // them.
    const auto runWith = [&](const char* jobs) {
        testing::TempDir dir;
        for (int i = 0; i < 200; ++i) {
            if (!names[i].starts_with("missing")) {
                writeFile(names[i], texts(i));
            }
        }
        // The order inside the braces matters: they are evaluated from left to right, so the check
        // sees the files before the conversion changes them.
        Run run{runRetrotext(with({"--check", "--to=dos", jobs}, names)),
                runRetrotext(with({"-v", "--to=dos", jobs}, names)),
                {}};
        for (const std::string& name : names) {
            // A missing file is recorded too, so one that a run created by mistake would show in
            // the comparison.
            run.files.push_back(fs::exists(name) ? readFile(name) : "(none)");
        }
        return run;
    };
    const Run one = runWith("-j1");
    const Run eight = runWith("-j8");
    EXPECT_EQ(one.check.output, eight.check.output);
    EXPECT_EQ(one.check.errors, eight.check.errors);
    EXPECT_EQ(one.conversion.output, eight.conversion.output);
    EXPECT_EQ(one.conversion.errors, eight.conversion.errors);
    EXPECT_TRUE(one.files == eight.files);
    EXPECT_EQ(eight.check.exitStatus, 1);
    EXPECT_EQ(eight.conversion.exitStatus, 1);
    // In the order named: one line for each file, converted, in its format
    // already, missing or binary, and the summary.
    const std::string missing = [] {
        testing::TempDir dir;
        return runRetrotext({"--to=dos", "missing"}).errors;
    }();
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        if (names[i].starts_with("missing")) {
            expected +=
                "retrotext: " + names[i] + missing.substr(std::strlen("retrotext: missing"));
        } else if (i % 5 == 0 || i % 5 == 2) {
            expected +=
                message(names[i], i % 5 == 0 ? "unix -> dos: 1 LF to CR LF"
                                             : "cpm -> dos: end mark and 4 bytes after it dropped");
        } else if (i % 5 == 3) {
            expected += binarySkipped(names[i], "NUL at byte 7");
        } else {
            expected += message(names[i], "already dos");
        }
    }
    // Each of the five kinds has 40 numbers, less those that are missing. Remainders 0 and 2 lose
    // three each: 80 - 6 = 74 converted. Remainders 1 and 4 lose two each: 80 - 4 = 76 already
    // dos. Remainder 3 loses two: 38 binary. With the 12 missing that makes 200.
    expected += summary("74 converted, 76 already dos, 38 binary skipped, 12 failed");
    EXPECT_EQ(eight.conversion.errors, expected);
}

// Bare CRs and tabs, detected unix for longer than a first block of 256 KiB,
// and then a CR LF that makes all of it dos.
std::string crLfLateAfterBareCrs() {
    std::string text;
    // Three bytes 100,000 times, 300,000 in all, so the CR LF added at the end is past the 262,144
    // bytes of a first block, which holds CRs and no LF.
    while (text.size() < 300'000) {
        text += "\tx\r";
    }
    return text + "\r\n";
}

// --tabs to each target, in place, as a filter and into an output. Where the
// format detected decides what happens to the CRs besides, all of a file
// tells it, and the first block of a stream.
// A mac file goes to unix and back as it was, detected each way, and a check
// names it.
TEST(MacText, GoesToUnixAndBackAsItWas) {
    testing::TempDir dir;
    const std::string mac = "PROGRAM A;\rBEGIN\r\tWRITELN\rEND.\r";
    writeFile("text", mac);
    EXPECT_EQ(runRetrotext({"--check", "text"}).output,
              "text: mac, 4 CR line ends, 1 tab, no end mark, 31 bytes, not whole 128-byte "
              "records\n");
    const ChildResult toUnix = runRetrotext({"--to=unix", "text"});
    EXPECT_EQ(toUnix.exitStatus, 0);
    std::string unix = mac;
    // Each CR becomes one LF, so the length stays 31 bytes and the way back can restore the file
    // exactly. The way back gives no --from: the file has to be detected as unix by then.
    std::replace(unix.begin(), unix.end(), '\r', '\n');
    EXPECT_EQ(readFile("text"), unix);
    const ChildResult back = runRetrotext({"--to=mac", "text"});
    EXPECT_EQ(back.exitStatus, 0);
    EXPECT_EQ(back.errors, "");
    EXPECT_EQ(readFile("text"), mac);
    EXPECT_EQ(filter({"--to=dos"}, mac).output, "PROGRAM A;\r\nBEGIN\r\n\tWRITELN\r\nEND.\r\n");
}

TEST(Tabs, FollowTheirModeToEveryTarget) {
    const std::string cpmFile = "\tA\r\n\x1A" + testing::endMarks(123);
    const std::string lateCrLf = crLfLateAfterBareCrs();
    // What the file should become, read whole and so as dos: every CR is dropped, the bare ones
    // and the one before the LF. Tabs are expanded while the CRs are still in the text. The mac
    // result works the other way round, with CRs turned into LFs first and tabs expanded after.
    std::string allCrsDropped = testing::expandTabsByColumns(lateCrLf, 4);
    std::erase(allCrsDropped, '\r');
    // What the stream should become: each CR turns into an LF and the last LF stays, so the CR LF
    // at the end gives two LFs.
    std::string crsMadeLfs = lateCrLf;
    std::replace(crsMadeLfs.begin(), crsMadeLfs.end(), '\r', '\n');
    // The result is given twice because a file is judged by all of it and a stream by its first
    // block; they differ in the last case alone. Expansion fills up to the next multiple of the
    // width: with 4, "ab" gets two blanks. Without a number the width is 8, so "a" gets seven;
    // that text is then 11 bytes and takes 117 end marks to reach 128.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> options;
        std::string inPlace;
        std::string piped;
    } cases[] = {
        {"KeptGoingToCpm", cpmFile, {"--to=cpm", "--tabs=keep"}, cpmFile, cpmFile},
        {"BlanksByDefaultGoingToCpm",
         cpmFile,
         {"--to=cpm"},
         " " + cpmFile.substr(1),
         " " + cpmFile.substr(1)},
        {"BlanksGoingToUnix", "a\tb\n", {"--to=unix", "--tabs=blank"}, "a b\n", "a b\n"},
        {"ExpandedGoingToDos",
         "ab\tc\n\td\n",
         {"--to=dos", "--tabs=expand=4"},
         "ab  c\r\n    d\r\n",
         "ab  c\r\n    d\r\n"},
        {"ExpandedGoingToCpm",
         "a\tb\r\n",
         {"--to=cpm", "--tabs=EXPAND"},
         "a       b\r\n" + testing::endMarks(117),
         "a       b\r\n" + testing::endMarks(117)},
        // All of the file shows dos, a stream's first block mac, whose tabs
        // are expanded once its CRs are LFs.
        {"ExpandedAsTheFormatDetectedSays",
         lateCrLf,
         {"--to=unix", "--tabs=expand=4"},
         allCrsDropped,
         testing::expandTabsByColumns(crsMadeLfs, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        writeFile("text", c.text);
        writeFile("in", c.text);
        // Has to come before the run in place, which would leave nothing to change. The status is
        // 0 only where the expected result is the text itself, as for KeptGoingToCpm.
        EXPECT_EQ(runRetrotext(with({"--check"}, with(c.options, {"text"}))).exitStatus,
                  c.inPlace == c.text ? 0 : 1);
        const ChildResult inPlace = runRetrotext(with(c.options, {"text"}));
        const ChildResult piped = filter(c.options, c.text);
        const ChildResult intoOutput = runRetrotext(with(c.options, {"-o", "out", "in"}));
        EXPECT_TRUE(readFile("text") == c.inPlace);
        EXPECT_TRUE(piped.output == c.piped);
        EXPECT_TRUE(readFile("out") == c.inPlace);
        for (const ChildResult* result : {&inPlace, &piped, &intoOutput}) {
            EXPECT_EQ(result->errors, "");
            EXPECT_EQ(result->exitStatus, 0);
        }
    }
}

// A command line that is refused, and the reason given for it. A reason can hold a second line, as
// the one with a hint does.
struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;
};

void PrintTo(const UsageCase& usage, std::ostream* out) {
    *out << usage.name;
}

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, EndWith2AndTwoLinesAndTouchNothing) {
    testing::TempDir dir;
    // Both files exist and are not in dos format, so a run that went on in spite of the error
    // would show: going to dos, a would become "a\r\n".
    writeFile("a", "a\n");
    writeFile("b", "b\n");
    const ChildResult result = runRetrotext(GetParam().arguments);
    EXPECT_EQ(result.errors, usageError(GetParam().reason));
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(readFile("a"), "a\n");
    EXPECT_EQ(readFile("b"), "b\n");
    // For OutputOfTwo, which names an output: it must be refused before the output is created.
    EXPECT_FALSE(fs::exists("out"));
}

// In OneDashLongOption, "-to=dos" is read as the short option -t with the value "o=dos", which is
// why the message complains of a format and the hint gives the spelling with two dashes.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageErrors,
    ::testing::Values(UsageCase{"NoTarget", {"a"}, "missing --to (or --check)"},
                      UsageCase{"UnknownFormat",
                                {"--to=amiga", "a"},
                                "invalid format 'amiga' for --to (unix, dos, cpm, msx or mac)"},
                      UsageCase{"UnknownOption",
                                {"--to=dos", "--inplace", "a"},
                                "unrecognized option '--inplace'"},
                      UsageCase{"NoJobs", {"--to=dos", "-j0", "a"}, "invalid number of jobs '0'"},
                      // The hint is a line of its own, before the pointer to --help.
                      UsageCase{"OneDashLongOption",
                                {"-to=dos", "a"},
                                "invalid format 'o=dos' for --to (unix, dos, cpm, msx or mac)\n"
                                "retrotext: did you mean '--to=dos'?"},
                      UsageCase{"OutputOfTwo",
                                {"--to=dos", "-o", "out", "a", "b"},
                                "--output works with exactly one input"},
                      UsageCase{"StandardInputTwice",
                                {"--to=dos", "-", "a", "-"},
                                "standard input ('-') named more than once"},
                      UsageCase{"UnknownTabMode",
                                {"--to=dos", "--tabs=expand=0", "a"},
                                "invalid tab mode 'expand=0' for --tabs (blank, keep, expand or "
                                "expand=N, N from 1 to 80)"},
                      UsageCase{"CheckWithBackup",
                                {"--check", "-b", "a"},
                                "options --check and --backup are mutually exclusive"}),
    testing::CaseName());

}  // namespace
}  // namespace retrotext::endtoend
