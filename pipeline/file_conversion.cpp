#include "pipeline/file_conversion.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "io/byte_file.h"
#include "io/temporary_names.h"
#include "pipeline/first_failure.h"

namespace retrotext {
namespace {

bool isStream(const Endpoint& endpoint) {
    return endpoint.stream.value != FileHandle{}.value;
}

// Whether a result may yet be, or is to be, written.
bool isToWrite(Verdict verdict) {
    return verdict == Verdict::pending || verdict == Verdict::convert;
}

FileOutcome failedWith(FileSystem& files, const FirstFailure& failures) {
    return {.failed = true, .reason = failures.reason(files), .file = failures.file()};
}

// What became of a file with the conversion's verdict, and why it is
// binary where that is the verdict; the survey made, where the file was
// converted.
FileOutcome outcomeOf(Verdict verdict, TextFormat source, std::optional<std::string> whyBinary,
                      std::optional<TextSurvey> survey = std::nullopt) {
    FileOutcome outcome{.verdict = verdict,
                        .source = source,
                        .reason = std::move(whyBinary).value_or(std::string{})};
    if (verdict == Verdict::convert) {
        outcome.survey = std::move(survey);
    }
    return outcome;
}

// What became of a file with what its conversion tells: its verdict, why
// it is binary or failed, and what else it did.
FileOutcome outcomeOf(const TextConversion& conversion, std::optional<TextSurvey> survey) {
    FileOutcome outcome = outcomeOf(conversion.verdict(), conversion.sourceFormat(),
                                    conversion.binaryReason(), std::move(survey));
    outcome.conversionFailure = conversion.failure();
    outcome.notes = conversion.notes();
    return outcome;
}

// The survey that the settings ask for of each file converted, if any.
std::optional<TextSurvey> surveyFor(const ConversionSettings& settings) {
    return settings.surveyConverted ? std::optional<TextSurvey>(SurveyReach::wholeFile)
                                    : std::nullopt;
}

TextSurvey* surveying(std::optional<TextSurvey>& survey) {
    return survey ? &*survey : nullptr;
}

// Reads `file` from its position to its end, handing each block to `use`,
// until a failure is recorded. A block that cannot be had, and a file that
// could not be opened, record one, so that they end the reading too.
template <typename Use>
void forEachBlock(ByteFile& file, const FirstFailure& failures, Use use) {
    while (!failures.any() && !file.atEnd()) {
        const std::span<const std::uint8_t> block = file.bytesAhead();
        use(block);
        file.skip(block.size());
    }
}

// What is typed goes out as it comes, a line at a time, not once a block
// is full.
void passOnTyped(const ByteFile& input, ByteFile& output) {
    if (input.readsAsItComes()) {
        output.flush();
    }
}

// A block's result goes into the room that an output's buffer gives, or
// into a buffer of its own where it goes nowhere yet, which is as large.
// The conversions of line ends alone, which grow by at most two, take a
// whole buffer's worth at a time; only tabs expanded make the blocks shorter.
static_assert(ByteFile::bufferCapacity >= ByteFile::minRoom);
static_assert(largestBlockFor(ByteFile::minRoom, 2) >= ByteFile::bufferSize);

// As much of the bytes ahead as the conversion's result has room for.
std::span<const std::uint8_t> nextBlock(const TextConversion& conversion,
                                        std::span<const std::uint8_t> ahead) {
    return blockFitting(ahead, ByteFile::minRoom, conversion.growth());
}

// One conversion from `input`, a block at a time, until its verdict is
// known or the input ends. The result goes to the output once it is open:
// from the start where it is opened at once, or else from the first block
// where it differs from the input. Where what the rest of the input holds
// could still make the verdict a skip or unchanged, that output is one that
// leaves no trace if it is dropped, where the opener can make one (an
// unnamed temporary file), so that the input is read once; else the rest is
// foreseen from a reading of its own, or, where that block is the input's
// last, told by the verdict at its end, and nothing is written until the
// verdict is sure. The output starts with the input's bytes that the result
// shares (TextConversion::sameStart()). Returns the output, none where it
// was never opened. Where a survey is given, it gets
// every block, those past the point where the verdict convert was known too,
// so that it is of all of a file converted.
class ConversionRun {
public:
    // The output, or where the verdict is not sure yet, one that leaves no
    // trace if dropped, or none where there can be no such output.
    using OpenOutput = std::function<ByteFile*(std::uint64_t sameBytes, bool verdictSure)>;
    using Foresee = std::function<void(TextConversion&)>;

    ConversionRun(TextConversion& conversion, ByteFile& input, const FirstFailure& failures,
                  std::atomic<std::uint64_t>& bytesDone, TextSurvey* survey = nullptr)
        : conversion_(conversion),
          input_(input),
          failures_(failures),
          bytesDone_(bytesDone),
          survey_(survey) {}

    ByteFile* run(const OpenOutput& openOutput, bool outputFromTheStart,
                  const Foresee& foresee = {}) {
        ByteFile* output = outputFromTheStart ? openOutput(0, true) : nullptr;
        while (!failures_.any() && conversion_.verdict() == Verdict::pending && !input_.atEnd()) {
            const std::span<const std::uint8_t> ahead = nextBlock(conversion_, input_.bytesAhead());
            std::uint8_t* room = output ? output->roomToWrite().data() : scratchRoom();
            if (failures_.any()) {
                break;
            }
            const BlockResult block = conversion_.convertBlock(ahead, room);
            if (survey_ != nullptr) {
                survey_->add(ahead);
            }
            const std::span<const std::uint8_t> result =
                block.unchanged ? ahead.first(block.produced)
                                : std::span<const std::uint8_t>(room, block.produced);
            input_.skip(block.consumed);
            bytesDone_ += block.consumed;
            if (output != nullptr) {
                block.unchanged ? output->writeBlock(result) : output->commit(result.size());
                passOnTyped(input_, *output);
            } else if (conversion_.resultDiffers()) {
                output = outputOnceSure(result, openOutput, foresee);
            }
        }
        surveyTheRest();
        return finish(output, openOutput);
    }

private:
    // The output, opened for the first result that differs from the input.
    // Where what the rest of the input holds could yet make the verdict a
    // skip or unchanged: the result held where its block is the input's
    // last, else an output that leaves no trace, else none until the rest
    // is foreseen.
    ByteFile* outputOnceSure(std::span<const std::uint8_t> result, const OpenOutput& openOutput,
                             const Foresee& foresee) {
        const bool foreseeing = foresee && conversion_.needsForesight();
        if (foreseeing && input_.atEnd()) {
            held_ = result;  // still where it was made: no block follows
            return nullptr;
        }
        ByteFile* output = foreseeing ? openOutput(conversion_.sameStart(), false) : nullptr;
        if (output == nullptr) {
            if (foreseeing) {
                foresee(conversion_);
            }
            if (failures_.any() || !isToWrite(conversion_.verdict())) {
                return nullptr;
            }
            output = openOutput(conversion_.sameStart(), true);
        }
        output->writeBlock(result);
        return output;
    }

    void surveyTheRest() {
        if (survey_ != nullptr && conversion_.verdict() == Verdict::convert) {
            forEachBlock(input_, failures_, [&](std::span<const std::uint8_t> block) {
                survey_->add(block);
                bytesDone_ += block.size();
            });
        }
    }

    std::uint8_t* scratchRoom() {
        if (!scratch_) {
            scratch_ = ByteFile::takeBuffer();
        }
        return scratch_.get();
    }

    ByteFile* finish(ByteFile* output, const OpenOutput& openOutput) {
        if (failures_.any()) {
            return output;
        }
        const FilterTrailer trailer = conversion_.finish();
        if (output == nullptr && conversion_.verdict() == Verdict::convert) {
            output = openOutput(conversion_.sameStart(), true);
            output->writeBlock(held_);
        }
        if (output != nullptr && !isSkip(conversion_.verdict())) {
            output->writeBlock({trailer.bytes.data(), trailer.count});
        }
        return output;
    }

    TextConversion& conversion_;
    ByteFile& input_;
    const FirstFailure& failures_;
    std::atomic<std::uint64_t>& bytesDone_;
    ByteFile::Buffer scratch_;
    std::span<const std::uint8_t> held_;  // the last block's result, where it waits for the verdict
    TextSurvey* survey_;
};

// The original under `backup` too, replacing an older backup in one step:
// a further name (hard link) where the file system has them, else a copy
// with its access rights.
// Where the backup's name is a further name of the original already,
// there is nothing to do. Answers whether the file's name held another file,
// which is then no backup.
bool backUp(FileSystem& files, ByteFile& original, const FileName& backup, FirstFailure& first) {
    if (original.isSameFileAs(backup)) {
        return false;
    }
    FailuresOf failures(first, backup.path);
    const FileName further = temporaryNameBeside(backup);
    const SystemError linked = files.link(original.fileName(), further);
    if (linked == linksUnsupported) {
        ByteFile copy(files, failures);
        copy.createTemporaryBeside(backup, original);
        copy.writeStartOf(original, original.size());
        copy.flush();
        copy.takeAccessOf(original);
        first.any() ? copy.discard() : copy.putInPlace(backup);
        return false;
    }
    // The link goes by the file's name, which another program may have taken
    // away or given a new file just before: a failed link is then the file's
    // failure, and the older backup is replaced only by the file read.
    bool taken = false;
    if (linked != 0) {
        original.confirmStillNamed();
        taken = first.is(nameTakenByAnother);
    }
    failures.record(linked);
    if (!first.any()) {
        original.confirmNamed(further);
        taken = first.is(nameTakenByAnother);
    }
    if (!first.any()) {
        failures.record(files.replace(further, backup));
    }
    if (first.any() && linked == 0) {
        files.erase(further);
    }
    return taken;
}

// What became of a result that was to take its file's place.
enum class Replacement {
    done,
    failed,
    nameTaken,  // another program put a new file under the name meanwhile
    changed,    // another program wrote to the file meanwhile
};

// The result, written out, takes the file's place: with its access rights,
// after its backup, and only while the file is as it was when it was opened
// (`opened`) and the name still holds it. The file is closed first, as
// Windows replaces no file that is open.
Replacement putInPlace(FileSystem& files, ByteFile& original, const FileStamp& opened,
                       ByteFile& result, const ConversionSettings& settings, FirstFailure& first) {
    result.flush();
    result.takeAccessOf(original);
    if (settings.keepDate && !first.any()) {
        result.takeTimes(opened);
    }
    const FileStamp now = first.any() ? opened : original.stamp();
    const bool changed = !first.any() && now != opened;
    bool taken = false;
    if (!first.any() && !changed && settings.backupSuffix) {
        taken =
            backUp(files, original,
                   original.fileName().beside(lastNameOf(original.name()) + *settings.backupSuffix),
                   first);
    }
    original.close();
    if (first.any() || changed) {
        result.discard();
        return changed ? Replacement::changed
               : taken ? Replacement::nameTaken
                       : Replacement::failed;
    }
    result.putInPlaceOf(original);
    return !first.any()                   ? Replacement::done
           : first.is(nameTakenByAnother) ? Replacement::nameTaken
                                          : Replacement::failed;
}

constexpr const char* changedMeanwhile = "changed while it was converted; left as it is";

FileOutcome leftAsItIs(const char* why, TextFormat source, const std::string& name) {
    return {.failed = true, .source = source, .reason = why, .file = name};
}

// Opens the listed file at `location` to read, through its directory, which
// stays open in `directory` for what is to be made beside the file; the file
// must be the one listed.
void openListed(FileSystem& files, ByteFile& file, const Location& location, Directory& directory,
                FailuresOf& failures, const FirstFailure& first) {
    if (const SystemError error = openDirectoryOf(files, location, directory); error != 0) {
        failures.record(error);
        return;
    }
    file.assign(FileName(directory, location.file));
    file.openForReading();
    if (first.any()) {
        return;
    }
    // Where its identity could not be had, that is what failed.
    if (!file.isTheFile(location.identity) && !first.any()) {
        failures.record(notAsListed);
    }
}

void closeIfOpen(FileSystem& files, const Directory& directory) {
    if (directory.handle.value != FileHandle{}.value) {
        files.close(directory.handle);
    }
}

// Opens an endpoint to read: a named file read-only (a listed one through
// its directory), or a stream as it is.
void openToRead(FileSystem& files, ByteFile& file, const Endpoint& endpoint, FailuresOf& failures,
                const FirstFailure& first) {
    if (isStream(endpoint)) {
        file.adoptStream(endpoint.stream, endpoint.typed ? ByteFile::Reading::asItComes
                                                         : ByteFile::Reading::wholeBlocks);
    } else if (endpoint.listed != nullptr) {
        Directory directory;
        openListed(files, file, *endpoint.listed, directory, failures, first);
        closeIfOpen(files, directory);
    } else {
        file.assign(endpoint.name);
        file.openForReading();
    }
}

// What detection sees of all of an open named file, through a reading of
// its own, checking UTF-8 where told to.
FormatEvidence evidenceOfWhole(FileSystem& files, const ByteFile& file, FailureSink& failures,
                               const FirstFailure& first, bool checksUtf8) {
    FormatDetector detector(checksUtf8);
    ByteFile whole(files, failures);
    whole.readAlongside(file);
    forEachBlock(whole, first, [&](std::span<const std::uint8_t> block) { detector.add(block); });
    return detector.evidence();
}

// The conversion of an open named file, told what all of the file holds.
void foresee(TextConversion& conversion, FileSystem& files, const ByteFile& file,
             FailureSink& failures, const FirstFailure& first) {
    const FormatEvidence whole =
        evidenceOfWhole(files, file, failures, first, conversion.checksUtf8());
    if (!first.any()) {
        conversion.foresee(whole);
    }
}

// Where the filters of an open named file's conversion wait for its format,
// its first block, which the file's buffer holds by then, tells it for most
// files (`size` known, all of a short one); the rest are foreseen whole.
void foreseeWhereNeeded(TextConversion& conversion, FileSystem& files, ByteFile& file,
                        std::optional<std::uint64_t> size, FailureSink& failures,
                        const FirstFailure& first) {
    if (!conversion.needsForesightFirst()) {
        return;
    }
    const std::span<const std::uint8_t> start =
        file.atEnd() ? std::span<const std::uint8_t>() : nextBlock(conversion, file.bytesAhead());
    conversion.lookAhead(start, start.size() == size);
    if (conversion.needsForesightFirst()) {
        foresee(conversion, files, file, failures, first);
    }
}

// What detection sees of an input before its conversion starts: all of a
// named file, the first block of a stream, which is all a stream can be
// looked at before its text is written on; of a typed one, whose lines are
// each to be written on as they come, a line's end as the terminal gives it,
// which makes it the text of a terminal, and never binary.
FormatEvidence evidenceOf(FileSystem& files, ByteFile& input, const Endpoint& endpoint,
                          FailureSink& failures, const FirstFailure& first, bool checksUtf8) {
    if (!isStream(endpoint)) {
        return evidenceOfWhole(files, input, failures, first, checksUtf8);
    }
    FormatDetector detector(checksUtf8);
    if (endpoint.typed) {
        detector.add(
            {reinterpret_cast<const std::uint8_t*>(typedLineEnd.data()), typedLineEnd.size()});
    } else if (!input.atEnd()) {
        detector.add(input.bytesAhead());
    }
    return detector.evidence();
}

// Reads all of `input` into `output` as it is.
void copy(ByteFile& input, ByteFile& output, const FirstFailure& failures,
          std::atomic<std::uint64_t>& bytesDone) {
    forEachBlock(input, failures, [&](std::span<const std::uint8_t> block) {
        output.writeBlock(block);
        passOnTyped(input, output);
        bytesDone += block.size();
    });
}

// What a stream holds past what its conversion took (after the end mark
// that ends its text, or all of a skipped input not written) is read and
// dropped, so that the program writing it is never killed by a closed pipe.
void readRestOfStream(ByteFile& input, const Endpoint& endpoint, const FirstFailure& failures,
                      std::atomic<std::uint64_t>& bytesDone) {
    if (isStream(endpoint)) {
        forEachBlock(input, failures,
                     [&](std::span<const std::uint8_t> block) { bytesDone += block.size(); });
    }
}

// A named output is written through a symbolic link, as a shell's
// redirection writes it.
std::string fileBehind(FileSystem& files, const std::string& name) {
    std::string target;
    return files.resolveLink(name, target) == 0 ? target : name;
}

// Where a named output goes, as a shell's `>` would write it, made safe: a
// regular file there is replaced in one step by one with its owner, group
// and access rights; where there is none, a new file is made as `>` makes
// one; a FIFO, device or socket is written into as a stream, never replaced.
struct NamedOutput {
    enum class Kind { replacing, newFile, stream };
    std::string file;  // behind its symbolic links
    Kind kind;
};

NamedOutput namedOutput(FileSystem& files, const std::string& name) {
    std::string file = fileBehind(files, name);
    FileKind kind = FileKind::regular;
    // Where the name cannot be looked at, making the file there says why.
    if (files.kindOf(file, kind) != 0) {
        return {std::move(file), NamedOutput::Kind::newFile};
    }
    switch (kind) {
        case FileKind::other:
            return {std::move(file), NamedOutput::Kind::stream};
        case FileKind::symbolicLink:  // one that leads nowhere is replaced, not followed
            return {std::move(file), NamedOutput::Kind::newFile};
        case FileKind::regular:
        case FileKind::directory:  // refuses to be read as the file replaced
            break;
    }
    return {std::move(file), NamedOutput::Kind::replacing};
}

// Opens what the conversion writes into: an output stream as it is, a FIFO
// or device named as a stream, else a temporary file beside the named file,
// owned like the file it replaces (opened here as `replaced`) or like a new
// file. A new file made from a named input is no more open than it, as cp
// makes a copy: its mode is the input's, less the umask.
void openOutput(ByteFile& writing, ByteFile& replaced, const Endpoint& output,
                const NamedOutput& named, const ByteFile& reading, const Endpoint& input) {
    if (isStream(output)) {
        writing.adoptStream(output.stream);
        return;
    }
    switch (named.kind) {
        case NamedOutput::Kind::stream:
            writing.assign(named.file);
            writing.openStreamForWriting();
            return;
        case NamedOutput::Kind::newFile:
            writing.createTemporaryForNewFile(named.file, isStream(input) ? nullptr : &reading);
            return;
        case NamedOutput::Kind::replacing:
            replaced.assign(named.file);
            replaced.openForReading();
            if (replaced.isOpen()) {
                writing.createTemporaryBeside(named.file, replaced);
            }
            return;
    }
}

// Puts the written-out temporary file in the place of the named output,
// with `times` where given, and the access rights of the file it replaces
// where it has that file's owner and group; where the process could not
// give it them, it stays its owner's alone, and the answer is false. The
// input is closed first, as it may be the file replaced, which Windows
// replaces only closed. An output that is not `complete` is discarded.
bool putOutputInPlace(ByteFile& writing, ByteFile& replaced, ByteFile& reading,
                      const Endpoint& input, const NamedOutput& named,
                      const std::optional<FileStamp>& times, const FirstFailure& first,
                      bool complete) {
    if (times && !first.any()) {
        writing.takeTimes(*times);
    }
    bool ownerKept = true;
    if (replaced.isOpen()) {
        ownerKept = writing.isOwnedLike(replaced);
        if (ownerKept) {
            writing.takeAccessOf(replaced);
        }
        replaced.close();
    }
    if (!isStream(input)) {
        reading.close();
    }
    first.any() || !complete ? writing.discard() : writing.putInPlace(named.file);
    return ownerKept;
}

// The times of a named input, where an output is to keep them, as it was
// opened: reading it may set its time of last reading.
std::optional<FileStamp> timesToKeep(ByteFile& reading, const Endpoint& input,
                                     const ConversionSettings& settings,
                                     const FirstFailure& first) {
    if (!settings.keepDate || isStream(input) || first.any()) {
        return std::nullopt;
    }
    return reading.stamp();
}

// The verdict on an input before its conversion starts: the skips that
// evidence calls for, and why it is binary where that is the skip, with the
// source given or detected.
struct Judgement {
    ConversionRequest request;
    Verdict skip = Verdict::pending;
    std::optional<std::string> whyBinary = std::nullopt;
};

Judgement judge(const ConversionRequest& asked, const FormatEvidence& evidence) {
    Judgement judgement{asked, skipVerdictFor(asked, evidence, true)};
    if (judgement.skip == Verdict::skipBinary) {
        judgement.whyBinary = evidence.binaryReason(textExtentOf(asked));
    }
    judgement.request.source = asked.source.value_or(evidence.detectedFormat(asked.force));
    // The skips are judged: a later NUL or end mark of a stream, which has
    // been written on by then, cannot stop it.
    judgement.request.force = true;
    return judgement;
}

// Converts the open file `input` in place.
FileOutcome convertOpen(FileSystem& files, const std::string& name, ByteFile& input,
                        FirstFailure& first, FailuresOf& failures,
                        const ConversionSettings& settings, std::atomic<std::uint64_t>& bytesDone) {
    const FileStamp opened = input.stamp();
    ConversionRequest request = settings.request;
    request.inputSize = input.size();
    if (first.any()) {
        return failedWith(files, first);
    }
    TextConversion conversion(request);
    const auto foreseeWhole = [&](TextConversion& converting) {
        foresee(converting, files, input, failures, first);
    };
    foreseeWhereNeeded(conversion, files, input, request.inputSize, failures, first);
    HeldFailures temporaryFailures(first, name);
    ByteFile temporary(files, temporaryFailures);
    std::optional<TextSurvey> survey = surveyFor(settings);
    // Nothing is written where anything could see it before the verdict is
    // sure to be convert: a file that ends unchanged or skipped is only
    // read, and its result, where it differs before the end, goes to an
    // unnamed temporary file that is then dropped, and whose failures, were
    // there any, are no more the file's (read twice instead where the file
    // system has no unnamed files, or where its filters wait for its format).
    ByteFile* result = ConversionRun(conversion, input, first, bytesDone, surveying(survey))
                           .run(
                               [&](std::uint64_t sameBytes, bool verdictSure) -> ByteFile* {
                                   if (verdictSure) {
                                       temporaryFailures.wanted();
                                   }
                                   temporary.createTemporaryBeside(
                                       input.fileName(), input,
                                       verdictSure ? TemporaryNaming::unnamedWherePossible
                                                   : TemporaryNaming::unnamedOnly);
                                   if (!temporary.isOpen()) {
                                       temporaryFailures.forget();
                                       return verdictSure ? &temporary : nullptr;
                                   }
                                   temporary.writeStartOf(input, sameBytes);
                                   return &temporary;
                               },
                               false, foreseeWhole);
    if (!isSkip(conversion.verdict()) && conversion.verdict() != Verdict::unchanged) {
        temporaryFailures.wanted();
    }
    Replacement replacement = Replacement::failed;
    if (result != nullptr && result->isOpen()) {
        if (!first.any() && conversion.verdict() == Verdict::convert) {
            replacement = putInPlace(files, input, opened, *result, settings, first);
        } else {
            result->discard();
        }
    }
    if (replacement == Replacement::nameTaken || replacement == Replacement::changed) {
        return leftAsItIs(
            replacement == Replacement::changed ? changedMeanwhile : replacedMeanwhile,
            conversion.sourceFormat(), name);
    }
    if (first.any()) {
        return failedWith(files, first);
    }
    return outcomeOf(conversion, std::move(survey));
}

}  // namespace

FileOutcome convertInPlace(FileSystem& files, const std::string& name, const Location& location,
                           const ConversionSettings& settings,
                           std::atomic<std::uint64_t>& bytesDone) {
    FirstFailure first;
    FailuresOf failures(first, name);
    ByteFile input(files, failures);
    Directory directory;
    openListed(files, input, location, directory, failures, first);
    FileOutcome outcome =
        first.any() ? failedWith(files, first)
                    : convertOpen(files, name, input, first, failures, settings, bytesDone);
    closeIfOpen(files, directory);
    return outcome;
}
FileOutcome convertInto(FileSystem& files, const Endpoint& input, const Endpoint& output,
                        const ConversionSettings& settings, std::atomic<std::uint64_t>& bytesDone) {
    FirstFailure first;
    FailuresOf readFailures(first, input.name);
    FailuresOf writeFailures(first, output.name);
    ByteFile reading(files, readFailures);
    openToRead(files, reading, input, readFailures, first);
    const std::optional<FileStamp> times = timesToKeep(reading, input, settings, first);
    const Judgement judgement =
        judge(settings.request,
              evidenceOf(files, reading, input, readFailures, first, checksUtf8(settings.request)));
    if (first.any()) {
        return failedWith(files, first);
    }
    const TextFormat source = *judgement.request.source;
    const bool skipped = isSkip(judgement.skip);
    const NamedOutput named = isStream(output) ? NamedOutput{output.name, NamedOutput::Kind::stream}
                                               : namedOutput(files, output.name);
    const bool toStream = named.kind == NamedOutput::Kind::stream;
    // A file UTF-8 already is what the output asks for.
    if (skipped && !toStream && judgement.skip != Verdict::skipUtf8) {
        readRestOfStream(reading, input, first, bytesDone);
        return first.any() ? failedWith(files, first)
                           : outcomeOf(judgement.skip, source, judgement.whyBinary);
    }
    ByteFile writing(files, writeFailures);
    ByteFile replaced(files, writeFailures);
    openOutput(writing, replaced, output, named, reading, input);
    TextConversion conversion(judgement.request);
    std::optional<TextSurvey> survey = surveyFor(settings);
    if (skipped || conversion.verdict() == Verdict::unchanged) {
        copy(reading, writing, first, bytesDone);
    } else {
        ConversionRun(conversion, reading, first, bytesDone, surveying(survey))
            .run([&](std::uint64_t, bool) { return &writing; }, true);
    }
    readRestOfStream(reading, input, first, bytesDone);
    const bool failed = conversion.verdict() == Verdict::fail;
    bool ownerKept = true;
    if (toStream) {
        writing.close();
    } else if (writing.isOpen()) {
        writing.flush();
        ownerKept =
            putOutputInPlace(writing, replaced, reading, input, named, times, first, !failed);
    }
    if (first.any()) {
        return failedWith(files, first);
    }
    FileOutcome outcome = skipped ? outcomeOf(judgement.skip, source, judgement.whyBinary)
                                  : outcomeOf(conversion, std::move(survey));
    outcome.ownerNotKept = !ownerKept;
    outcome.outputCutShort = toStream && failed;
    return outcome;
}

// A named file is judged by all of it, as its conversion in place reads it;
// a stream by its first block, with the request that convertInto() makes
// of it, so that a check says what its conversion would do.
CheckOutcome checkFile(FileSystem& files, const Endpoint& input,
                       const std::optional<ConversionRequest>& request,
                       std::atomic<std::uint64_t>& bytesDone) {
    FirstFailure first;
    FailuresOf failures(first, input.name);
    ByteFile reading(files, failures);
    openToRead(files, reading, input, failures, first);
    CheckOutcome outcome;
    outcome.survey = TextSurvey(request ? SurveyReach::wholeFile : SurveyReach::text);
    std::optional<FormatEvidence> firstBlock;
    if (isStream(input)) {
        firstBlock =
            evidenceOf(files, reading, input, failures, first, request && checksUtf8(*request));
    }
    std::optional<TextConversion> conversion;
    ByteFile::Buffer scratch;
    if (request && firstBlock) {
        const Judgement judgement = judge(*request, *firstBlock);
        outcome.verdict = judgement.skip;
        if (!isSkip(judgement.skip)) {
            conversion.emplace(judgement.request);
        }
    } else if (request) {
        conversion.emplace(*request);
        foreseeWhereNeeded(*conversion, files, reading, std::nullopt, failures, first);
    }
    if (conversion) {
        scratch = ByteFile::takeBuffer();
    }
    forEachBlock(reading, first, [&](std::span<const std::uint8_t> block) {
        outcome.survey.add(block);
        for (std::span<const std::uint8_t> rest = block;
             conversion && conversion->verdict() == Verdict::pending && !rest.empty();) {
            const std::span<const std::uint8_t> piece = nextBlock(*conversion, rest);
            conversion->convertBlock(piece, scratch.get());
            rest = rest.subspan(piece.size());
        }
        bytesDone += block.size();
    });
    if (first.any()) {
        outcome.failure = first.reason(files);
        return outcome;
    }
    outcome.judged = firstBlock.value_or(outcome.survey.evidence());
    if (conversion) {
        conversion->finish();
        outcome.verdict = conversion->verdict();
        outcome.conversionFailure = conversion->failure();
        outcome.notes = conversion->notes();
    }
    return outcome;
}

}  // namespace retrotext
