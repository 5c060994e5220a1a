#include "pipeline/file_conversion.h"

#include <functional>
#include <vector>

#include "formats/survey_description.h"
#include "io/byte_file.h"
#include "io/temporary_names.h"
#include "pipeline/first_failure.h"

namespace retrotext {
namespace {

bool isStream(const Endpoint& endpoint) {
    return endpoint.stream.value != FileHandle{}.value;
}

bool isSkip(Verdict verdict) {
    return verdict == Verdict::skipBinary || verdict == Verdict::skipEndMark;
}

FileOutcome outcomeOf(const TextConversion& conversion) {
    switch (conversion.verdict()) {
        case Verdict::convert:
            return {FileOutcome::Kind::converted, conversion.sourceFormat(), {}};
        case Verdict::skipBinary:
            return {FileOutcome::Kind::skippedBinary, conversion.sourceFormat(), {}};
        case Verdict::skipEndMark:
            return {FileOutcome::Kind::skippedEndMark, conversion.sourceFormat(), {}};
        case Verdict::pending:
        case Verdict::unchanged:
            break;
    }
    return {FileOutcome::Kind::unchanged, conversion.sourceFormat(), {}};
}

FileOutcome failedWith(std::string reason) {
    return {FileOutcome::Kind::failed, TextFormat::unixText, std::move(reason)};
}

// Room for one block's result while it goes nowhere yet.
std::vector<std::uint8_t>& scratchRoom() {
    thread_local std::vector<std::uint8_t> room(blockOutputRoom(ByteFile::bufferSize));
    return room;
}

// One conversion from `input`, a block at a time, until its verdict is
// known or the input ends. The result goes to the output once it is open:
// from the start where `startOutput` is called at once, or else from the
// first block where it differs from the input; until then the bytes it
// shares with the input are only counted, and the output starts with as
// many of the input's. Returns the output, none where it was never opened.
class ConversionRun {
public:
    using OpenOutput = std::function<ByteFile*(std::uint64_t sameBytes)>;

    ConversionRun(TextConversion& conversion, ByteFile& input, FirstFailure& failures,
                  std::atomic<std::uint64_t>& bytesDone)
        : conversion_(conversion), input_(input), failures_(failures), bytesDone_(bytesDone) {}

    ByteFile* run(const OpenOutput& openOutput, bool outputFromTheStart) {
        ByteFile* output = outputFromTheStart ? openOutput(0) : nullptr;
        while (!failures_.any() && conversion_.verdict() == Verdict::pending && !input_.atEnd()) {
            const std::span<const std::uint8_t> ahead = input_.bytesAhead();
            std::uint8_t* room = output ? output->roomToWrite().data() : scratchRoom().data();
            if (failures_.any()) {
                break;
            }
            const BlockResult block = conversion_.convertBlock(ahead, room);
            const std::span<const std::uint8_t> result =
                block.unchanged ? ahead.first(block.produced)
                                : std::span<const std::uint8_t>(room, block.produced);
            if (output == nullptr && conversion_.resultDiffers() && !isSkip(conversion_.verdict())) {
                output = openOutput(sameBytes_);
                if (output != nullptr) {
                    output->writeBlock(result);
                }
            } else if (output != nullptr) {
                block.unchanged ? output->writeBlock(result) : output->commit(result.size());
            } else {
                sameBytes_ += result.size();
            }
            input_.skip(block.consumed);
            bytesDone_ += block.consumed;
        }
        return finish(output, openOutput);
    }

private:
    ByteFile* finish(ByteFile* output, const OpenOutput& openOutput) {
        if (failures_.any()) {
            return output;
        }
        const FilterTrailer trailer = conversion_.finish();
        if (output == nullptr && conversion_.verdict() == Verdict::convert) {
            output = openOutput(sameBytes_);
        }
        if (output != nullptr && !isSkip(conversion_.verdict())) {
            output->writeBlock({trailer.bytes.data(), trailer.count});
        }
        return output;
    }

    TextConversion& conversion_;
    ByteFile& input_;
    FirstFailure& failures_;
    std::atomic<std::uint64_t>& bytesDone_;
    std::uint64_t sameBytes_ = 0;
};

// The original under `backup` too, replacing an older backup in one step:
// a further name (hard link) where the file system has them, else a copy.
void backUp(FileSystem& files, ByteFile& original, const std::string& backup,
            FirstFailure& failures) {
    const std::string further = temporaryNameBeside(backup, temporaryLetters());
    const SystemError linked = files.link(original.name(), further);
    if (linked == linksUnsupported) {
        ByteFile copy(files, failures);
        copy.createTemporaryBeside(backup, original);
        copy.writeStartOf(original, original.size());
        copy.flush();
        if (failures.any()) {
            copy.discard();
        } else {
            copy.putInPlace(backup);
        }
        return;
    }
    failures.record(linked);
    if (!failures.any()) {
        failures.record(files.replace(further, backup));
        if (failures.any()) {
            files.erase(further);
        }
    }
}

// The result, written out, takes the file's place: with its access rights,
// after its backup, and only while the name still holds the file read.
void putInPlace(FileSystem& files, ByteFile& original, ByteFile& result,
                const ConversionSettings& settings, FirstFailure& failures, bool& replaced) {
    result.flush();
    result.takeAccessOf(original);
    if (!failures.any() && settings.backupSuffix) {
        backUp(files, original, original.name() + *settings.backupSuffix, failures);
    }
    if (!failures.any()) {
        original.confirmStillNamed();
        replaced = failures.any();
    }
    if (failures.any()) {
        result.discard();
        return;
    }
    result.putInPlace(original.name());
}

// Opens an endpoint to read: a named file read-only, or a stream as it is.
void openToRead(ByteFile& file, const Endpoint& endpoint) {
    if (isStream(endpoint)) {
        file.adoptStream(endpoint.stream);
        return;
    }
    file.assign(endpoint.name);
    file.openForReading();
}

// What detection sees of an input before its conversion starts: all of a
// named file (through a reading of its own), the first block of a stream,
// which is all a stream can be looked at before its text is written on.
FormatEvidence evidenceOf(FileSystem& files, ByteFile& input, const Endpoint& endpoint,
                          FirstFailure& failures) {
    FormatDetector detector;
    if (isStream(endpoint)) {
        if (!input.atEnd()) {
            detector.add(input.bytesAhead());
        }
        return detector.evidence();
    }
    ByteFile whole(files, failures);
    whole.assign(input.name());
    whole.openForReading();
    while (!failures.any() && !whole.atEnd()) {
        const std::span<const std::uint8_t> block = whole.bytesAhead();
        detector.add(block);
        whole.skip(block.size());
    }
    return detector.evidence();
}

// Reads all of `input` into `output` as it is.
void copy(ByteFile& input, ByteFile& output, FirstFailure& failures,
          std::atomic<std::uint64_t>& bytesDone) {
    while (!failures.any() && !input.atEnd()) {
        const std::span<const std::uint8_t> block = input.bytesAhead();
        output.writeBlock(block);
        input.skip(block.size());
        bytesDone += block.size();
    }
}

// Opens where the result goes: a stream as it is, or a temporary file
// beside the named output.
void openToWrite(ByteFile& output, const Endpoint& endpoint, const ByteFile& input) {
    if (isStream(endpoint)) {
        output.adoptStream(endpoint.stream);
        return;
    }
    output.createTemporaryBeside(endpoint.name, input);
}

// A named output takes the access rights of the file it replaces, or else
// of a named input; from standard input it stays its owner's alone.
void giveAccessRights(FileSystem& files, ByteFile& output, const Endpoint& endpoint,
                      const ByteFile& input, const Endpoint& inputEndpoint) {
    FileKind kind = FileKind::other;
    if (files.kindOf(endpoint.name, kind) == 0 && kind == FileKind::regular) {
        FirstFailure ignored;
        ByteFile previous(files, ignored);
        previous.assign(endpoint.name);
        previous.openForReading();
        output.takeAccessOf(previous);
    } else if (!isStream(inputEndpoint)) {
        output.takeAccessOf(input);
    }
}

constexpr const char* replacedMeanwhile =
    "another program put a new file under its name meanwhile; that one is left as it is";

// The verdict on an input before its conversion starts: the skips that
// evidence calls for, with the source given or detected.
struct Judgement {
    ConversionRequest request;
    Verdict skip = Verdict::pending;
};

Judgement judge(const ConversionSettings& settings, const FormatEvidence& evidence) {
    Judgement judgement{settings.request, skipVerdictFor(settings.request, evidence)};
    judgement.request.source =
        settings.request.source.value_or(evidence.detectedFormat(settings.request.force));
    // The skips are judged: a later NUL or end mark of a stream, which has
    // been written on by then, cannot stop it.
    judgement.request.force = true;
    return judgement;
}

}  // namespace

FileOutcome convertInPlace(FileSystem& files, const std::string& name,
                           const ConversionSettings& settings,
                           std::atomic<std::uint64_t>& bytesDone) {
    FirstFailure failures;
    ByteFile input(files, failures);
    input.assign(name);
    input.openForReading();
    ConversionRequest request = settings.request;
    request.inputSize = input.size();
    if (failures.any()) {
        return failedWith(failures.reason(files));
    }
    TextConversion conversion(request);
    ByteFile temporary(files, failures);
    ConversionRun run(conversion, input, failures, bytesDone);
    ByteFile* result = run.run(
        [&](std::uint64_t sameBytes) {
            temporary.createTemporaryBeside(input.name(), input);
            temporary.writeStartOf(input, sameBytes);
            return &temporary;
        },
        false);
    bool replaced = false;
    if (result != nullptr && result->isOpen()) {
        if (!failures.any() && conversion.verdict() == Verdict::convert) {
            putInPlace(files, input, *result, settings, failures, replaced);
        } else {
            result->discard();
        }
    }
    if (failures.any()) {
        return failedWith(replaced ? replacedMeanwhile : failures.reason(files));
    }
    return outcomeOf(conversion);
}

FileOutcome convertInto(FileSystem& files, const Endpoint& input, const Endpoint& output,
                        const ConversionSettings& settings,
                        std::atomic<std::uint64_t>& bytesDone) {
    FirstFailure failures;
    ByteFile reading(files, failures);
    openToRead(reading, input);
    const Judgement judgement = judge(settings, evidenceOf(files, reading, input, failures));
    if (failures.any()) {
        return failedWith(failures.reason(files));
    }
    const TextFormat source = *judgement.request.source;
    if (isSkip(judgement.skip)) {
        return {judgement.skip == Verdict::skipBinary ? FileOutcome::Kind::skippedBinary
                                                      : FileOutcome::Kind::skippedEndMark,
                source, {}};
    }
    ByteFile writing(files, failures);
    openToWrite(writing, output, reading);
    TextConversion conversion(judgement.request);
    if (conversion.verdict() == Verdict::unchanged) {
        copy(reading, writing, failures, bytesDone);
    } else {
        ConversionRun(conversion, reading, failures, bytesDone).run(
            [&](std::uint64_t) { return &writing; }, true);
    }
    writing.flush();
    if (!isStream(output) && writing.isOpen()) {
        if (failures.any()) {
            writing.discard();
        } else {
            giveAccessRights(files, writing, output, reading, input);
            writing.putInPlace(output.name);
        }
    }
    if (failures.any()) {
        return failedWith(failures.reason(files));
    }
    const bool changed = conversion.verdict() != Verdict::unchanged;
    return {changed ? FileOutcome::Kind::converted : FileOutcome::Kind::unchanged, source, {}};
}

CheckOutcome checkFile(FileSystem& files, const Endpoint& input,
                       const std::optional<ConversionRequest>& request,
                       std::atomic<std::uint64_t>& bytesDone) {
    FirstFailure failures;
    ByteFile reading(files, failures);
    openToRead(reading, input);
    CheckOutcome outcome;
    std::optional<TextConversion> conversion;
    if (request) {
        conversion.emplace(*request);
    }
    while (!failures.any() && !reading.atEnd()) {
        const std::span<const std::uint8_t> block = reading.bytesAhead();
        outcome.survey.add(block);
        if (conversion && conversion->verdict() == Verdict::pending) {
            conversion->convertBlock(block, scratchRoom().data());
        }
        reading.skip(block.size());
        bytesDone += block.size();
    }
    if (failures.any()) {
        outcome.failure = failures.reason(files);
        return outcome;
    }
    if (conversion) {
        conversion->finish();
        outcome.wouldChange = conversion->verdict() == Verdict::convert;
    }
    return outcome;
}

}  // namespace retrotext
