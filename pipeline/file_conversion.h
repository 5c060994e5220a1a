#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/text_conversion.h"
#include "formats/text_survey.h"
#include "io/file_system.h"
#include "io/location.h"

namespace retrotext {

// What became of one file.
struct FileOutcome {
    // The conversion's: convert where the file was converted, unchanged where
    // it was in its format already (not written at all), or a skip; never
    // pending. Nothing where it failed.
    Verdict verdict = Verdict::unchanged;
    bool failed = false;
    TextFormat source = TextFormat::unixText;  // as given, or as detected
    std::string reason{};                      // why it failed, or is binary, in words
    std::string file{};                        // the file it failed on, as named
    // Where an output replaced a file whose owner and group the process may
    // not give: the result is the process's own, open to its owner alone.
    bool ownerNotKept = false;
    // Of all of the input, counting past its text (SurveyReach::wholeFile),
    // where the settings ask for one and it was converted.
    std::optional<TextSurvey> survey = std::nullopt;
    // Where the verdict is fail, why the conversion could not go on.
    std::optional<FilterFailure> conversionFailure = std::nullopt;
    // Where it failed into an output stream: what it holds stops short of
    // the failing byte or character.
    bool outputCutShort = false;
    // What the conversion did besides its bytes, where it was converted.
    FilterNotes notes{};
};

struct ConversionSettings {
    ConversionRequest request;  // its inputSize is each file's own
    // Where given, the original stays under its name with this added.
    std::optional<std::string> backupSuffix;
    // Whether a file converted comes with its survey, for a description of
    // what changed. It costs a count of every block, and where the verdict
    // is known before the input's end, a reading of the rest.
    bool surveyConverted = false;
    // Where set, the result gets the times of last reading and writing that
    // the file it comes from had when it was opened, as dos2unix -k gives
    // them; a stream has none to give, nor an output stream a file to take
    // them. A failure to set them fails the conversion.
    bool keepDate = false;
};

// Converts the file at `location`, which messages call `name`, in place,
// reading it in blocks in constant memory, the way that loses nothing:
// - it is found through its directory, never through a symbolic link, and
//   is converted only where it is the file listed, and a regular file;
// - the result goes to a temporary file beside the file, private and owned
//   like it, made only once the result differs from the file and the file
//   is known to be converted, so that a file that is left as it is (in its
//   format already, or skipped) is read and nothing else;
// - once complete and written out, it gets the file's access rights, and
//   its times where the settings keep them, and replaces the file in one
//   rename, unless another program has put a new file under the name
//   meanwhile, or written to the file;
// - the backup, where asked for, is the original under a further name;
// - after a failure the file is as it was and the temporary file gone.
// bytesDone grows as the file is read.
FileOutcome convertInPlace(FileSystem& files, const std::string& name, const Location& location,
                           const ConversionSettings& settings,
                           std::atomic<std::uint64_t>& bytesDone);

// Where a conversion that leaves its input alone reads and writes: a named
// file, or a stream (standard input or output).
struct Endpoint {
    std::string name;     // what messages call it
    FileHandle stream{};  // a stream's handle; none for a named file
    // Where a named file to read was listed: it is found there again, and
    // must be the file listed.
    const Location* listed = nullptr;
    // A stream to read that a person types into (a terminal): taken as it
    // comes, each line converted and written out as it is entered, a read
    // that brings nothing its end, and judged as the text of a terminal:
    // unix, or dos where a line ends in CR LF there (typedLineEnd).
    bool typed = false;
};

// Converts `input` into `output`, leaving the input as it is. A named output
// is written as a shell's `>` writes it, a symbolic link followed, made safe:
// a regular file there is replaced in one step as convertInPlace() replaces
// its file, keeping its owner, group and access rights; a new file gets what
// `>` gives one; a FIFO, device or socket is written into as a stream. A
// stream's format is told by its first block (256 KiB, or all of a shorter
// stream), and it is read to its end. A result that equals the input is
// written all the same. A conversion that fails leaves no named output, and
// an output stream cut short. A skipped input goes to an output stream as it is,
// so that a pipe loses nothing, and to a named file not at all, but for one
// that is UTF-8 already, which goes to either as it is. A typed
// stream is judged by none of its text, so that no line waits for another:
// its format is the terminal's, unless the request gives it.
FileOutcome convertInto(FileSystem& files, const Endpoint& input, const Endpoint& output,
                        const ConversionSettings& settings, std::atomic<std::uint64_t>& bytesDone);

// What --check tells of one file: its survey (counting past its text where
// a request is given, SurveyReach::wholeFile), the evidence that its format
// is judged by (all of a named file, a stream's first block, the terminal's
// line end for a typed stream, as its conversion judges them), and the
// verdict of converting it as the request says, where given.
struct CheckOutcome {
    TextSurvey survey;
    FormatEvidence judged;
    Verdict verdict = Verdict::unchanged;
    std::string failure;  // why it could not be read, in words
    // Where the verdict is fail, why the conversion could not go on.
    std::optional<FilterFailure> conversionFailure = std::nullopt;
    FilterNotes notes{};  // what the conversion did besides its bytes
};

CheckOutcome checkFile(FileSystem& files, const Endpoint& input,
                       const std::optional<ConversionRequest>& request,
                       std::atomic<std::uint64_t>& bytesDone);

}  // namespace retrotext
