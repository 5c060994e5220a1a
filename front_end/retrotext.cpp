#include "front_end/retrotext.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "formats/failure_words.h"
#include "formats/survey_description.h"
#include "front_end/inputs.h"
#include "front_end/options.h"
#include "front_end/ordered_jobs.h"
#include "front_end/progress_line.h"
#include "front_end/quoted_name.h"
#include "io/whole_write.h"
#include "pipeline/file_conversion.h"
#include "pipeline/first_failure.h"

namespace retrotext {
namespace {

constexpr int allWell = 0;
constexpr int someFileFailed = 1;
constexpr int usageError = 2;

// What became of a file, or would with --check, as the summary counts it.
// The formats are what --check alone finds.
enum class Fate {
    converted,
    unchanged,
    unixText,
    dosText,
    cpmText,
    macText,
    binary,
    endMark,
    utf8,
    passedOver,
    failed,
    count
};

// What one file's task leaves for the program to print, in its turn.
struct Report {
    std::string toStandardOutput;
    std::string toStandardError;
    int status = allWell;
    std::optional<Fate> fate;  // none for a message that is no file's
};

constexpr const char* endMarkSkip =
    "skipped: its text holds an end mark, which would cut it going to cpm (--force converts it)";
constexpr const char* utf8Skip = "already UTF-8; --force decodes it again";

Fate fateOf(TextFormat found) {
    switch (found) {
        case TextFormat::unixText:
            return Fate::unixText;
        case TextFormat::dosText:
            return Fate::dosText;
        case TextFormat::cpmText:
            return Fate::cpmText;
        case TextFormat::macText:
            return Fate::macText;
        case TextFormat::binary:
            break;
    }
    return Fate::binary;
}

Fate fateOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::convert:
            return Fate::converted;
        case Verdict::skipBinary:
            return Fate::binary;
        case Verdict::skipEndMark:
            return Fate::endMark;
        case Verdict::fail:
            return Fate::failed;
        case Verdict::skipUtf8:
            return Fate::utf8;
        case Verdict::pending:
        case Verdict::unchanged:
            break;
    }
    return Fate::unchanged;
}

// The files of a run by what became of them, and the line that ends a run
// over more than one: "retrotext: 12 converted, 3 already unix, 1 binary
// skipped, 0 failed". Converted (or, with --check, would change), already
// and failed are always told, as what a run is for; the rest where some
// file came to it.
class Summary {
public:
    explicit Summary(const Options& options) : options_(options) {}

    void count(Fate fate) { ++counts_[static_cast<std::size_t>(fate)]; }
    std::size_t files() const {
        return std::accumulate(counts_.begin(), counts_.end(), std::size_t{0});
    }

    std::string line() const {
        std::string line;
        for (std::size_t fate = 0; fate < counts_.size(); ++fate) {
            if (counts_[fate] > 0 || alwaysTold(static_cast<Fate>(fate))) {
                line += (line.empty() ? "retrotext: " : ", ") + std::to_string(counts_[fate]) +
                        " " + words(static_cast<Fate>(fate));
            }
        }
        return line + "\n";
    }

private:
    bool converts() const { return options_.conversion.has_value(); }

    bool alwaysTold(Fate fate) const {
        return fate == Fate::failed ||
               (converts() && (fate == Fate::converted || fate == Fate::unchanged));
    }

    std::string words(Fate fate) const {
        switch (fate) {
            case Fate::converted:
                return options_.check ? "would change" : "converted";
            case Fate::unchanged:
                return alreadyIn(options_.conversion->target);
            case Fate::unixText:
                return std::string(formatName(TextFormat::unixText));
            case Fate::dosText:
                return std::string(formatName(TextFormat::dosText));
            case Fate::cpmText:
                return std::string(formatName(TextFormat::cpmText));
            case Fate::macText:
                return std::string(formatName(TextFormat::macText));
            case Fate::binary:
                return converts() ? "binary skipped" : "binary";
            case Fate::endMark:
                return "skipped for an end mark";
            case Fate::utf8:
                return "already UTF-8";
            case Fate::passedOver:
                return "passed over";
            case Fate::failed:
            case Fate::count:
                break;
        }
        return "failed";
    }

    const Options& options_;
    std::array<std::size_t, static_cast<std::size_t>(Fate::count)> counts_{};
};

// Why the text could not all be written, in words; empty when it was. A
// message that cannot be written is no reason to stop the others.
std::string writeAll(FileSystem& files, FileHandle handle, const std::string& text) {
    const std::optional<IoFailure> failure = writeWhole(files, handle, text);
    return failure ? describeFailure(files, *failure) : std::string{};
}

// Why standard output, closed at the start, takes no text, in words; empty
// where it was open. The null device that stands in for it would take the
// text without a word.
std::string whyOutputIsClosed(FileSystem& files, Process& process) {
    const SystemError closed = process.closedAtStart(StandardStream::output);
    return closed != 0 ? files.describe(closed) : std::string{};
}

// What goes to standard output (check lines, --help) is what the run is
// for, so that losing it is a failure.
std::string writeOutput(FileSystem& files, Process& process, const std::string& text) {
    if (const std::string closed = whyOutputIsClosed(files, process); !closed.empty()) {
        return closed;
    }
    return writeAll(files, process.standardStream(StandardStream::output), text);
}

// What the options ask of every file's conversion.
ConversionSettings settingsOf(const Options& options) {
    ConversionSettings settings;
    if (options.conversion) {
        settings.request = *options.conversion;
    }
    settings.keepDate = options.keepDate;
    if (options.backup) {
        settings.backupSuffix = options.backupSuffix;
    }
    settings.surveyConverted = options.verbosity == Verbosity::verbose;
    return settings;
}

class Run {
public:
    Run(const Platform& platform, const Options& options)
        : files_(platform.files),
          process_(platform.process),
          options_(options),
          settings_(settingsOf(options)),
          nameCharacters_(process_.characterSetIsUtf8() ? CharacterSet::utf8 : CharacterSet::ascii),
          inputIsTyped_(files_.isTerminal(process_.standardStream(StandardStream::input))) {}

    int run() {
        const FileHandle standardError = process_.standardStream(StandardStream::error);
        const ProgressDrawing drawing = progressDrawingOn(standardError);
        const InputList list =
            listInputs(files_, options_.inputs, listingRules(drawing != ProgressDrawing::none));
        ProgressLine progress(files_, standardError, drawing, totalsOf(list),
                              ProgressLine::Clock::now());
        std::size_t refused = 0;
        const auto printRefusalsBefore = [&](std::size_t input) {
            for (; refused < list.refusals.size() && list.refusals[refused].before <= input;
                 ++refused) {
                Report report;
                const Refusal& refusal = list.refusals[refused].refusal;
                report.fate = refusal.failure ? Fate::failed : Fate::passedOver;
                if (refusal.failure) {
                    addMessage(report, refusal.name, refusal.reason, someFileFailed);
                } else if (options_.verbosity == Verbosity::verbose) {
                    addMessage(report, refusal.name, refusal.reason, allWell);
                }
                print(report, progress);
            }
        };
        std::size_t delivered = 0;
        // A file skipped after its first block, or one that failed, is done
        // with all the same: the bytes done are those read, or where more,
        // the sizes of the files done.
        std::uint64_t bytesOfFilesDone = 0;
        runInOrder<Report>(
            list.inputs.size(), options_.jobs,
            [&](std::size_t index) { return handle(list.inputs[index]); },
            [&](Report& report) {
                printRefusalsBefore(delivered);
                print(report, progress);
                bytesOfFilesDone += list.inputs[delivered].size.value_or(0);
                ++delivered;
            },
            [&] {
                progress.update(delivered, std::max(bytesDone_.load(), bytesOfFilesDone),
                                ProgressLine::Clock::now());
            });
        printRefusalsBefore(list.inputs.size());
        progress.erase();
        if (wantsSummary()) {
            writeAll(files_, process_.standardStream(StandardStream::error), summary_.line());
        }
        return status_;
    }

private:
    // A person watching a terminal, or one who asked for every file's line,
    // sees how the whole run went; -q asks for silence.
    bool wantsSummary() {
        return summary_.files() > 1 && options_.verbosity != Verbosity::quiet &&
               (options_.verbosity == Verbosity::verbose ||
                files_.isTerminal(process_.standardStream(StandardStream::error)));
    }

    ProgressDrawing progressDrawingOn(FileHandle standardError) {
        const bool typedInputRead = inputIsTyped_ && std::ranges::count(options_.inputs, "-") > 0;
        return progressDrawing(options_.progress, options_.verbosity == Verbosity::quiet,
                               files_.isTerminal(standardError), typedInputRead);
    }

    static ProgressTotals totalsOf(const InputList& list) {
        ProgressTotals totals{list.inputs.size(), std::uint64_t{0}};
        for (const Input& input : list.inputs) {
            if (!input.size) {
                totals.bytes.reset();
                break;
            }
            *totals.bytes += *input.size;
        }
        return totals;
    }

    // The run's own streams matter only where files are converted in place.
    ListingRules listingRules(bool sizes) {
        ListingRules rules;
        rules.sizes = sizes;
        rules.recursive = options_.recursive;
        rules.backupSuffix = settings_.backupSuffix;
        rules.nameCharacters = nameCharacters_;
        rules.fileGlobs = options_.fileGlobs;
        rules.excludedFolders = options_.excludedFolders;
        if (!options_.check && !options_.output) {
            rules.standardInput = identityOf(StandardStream::input);
            rules.standardOutput = identityOf(StandardStream::output);
        }
        return rules;
    }

    std::optional<FileIdentity> identityOf(StandardStream stream) {
        FileIdentity identity;
        if (process_.closedAtStart(stream) != 0 ||
            files_.identify(process_.standardStream(stream), identity) != 0) {
            return std::nullopt;
        }
        return identity;
    }

    // A name as messages and check lines show it: one that could forge a
    // line or garble the terminal is quoted.
    std::string shown(const std::string& name) const { return quotedName(name, nameCharacters_); }

    void addMessage(Report& report, const std::string& name, const std::string& text,
                    int status) const {
        report.toStandardError += "retrotext: " + shown(name) + ": " + text + "\n";
        report.status = std::max(report.status, status);
    }

    Report handle(const Input& input) {
        if (options_.check) {
            return check(input);
        }
        if (input.isStandardInput || options_.output) {
            return convertInto(input);
        }
        return convertInPlace(input);
    }

    Endpoint endpointOf(const Input& input) {
        if (input.isStandardInput) {
            return {"standard input", process_.standardStream(StandardStream::input), nullptr,
                    inputIsTyped_};
        }
        return {input.name, {}, &input.location};
    }

    Report convertInPlace(const Input& input) {
        return reportOn(
            input.name,
            retrotext::convertInPlace(files_, input.name, input.location, settings_, bytesDone_),
            Place::inPlace);
    }

    Report convertInto(const Input& input) {
        const Endpoint from = endpointOf(input);
        const FileHandle standardOutput = process_.standardStream(StandardStream::output);
        Endpoint to{options_.output.value_or("-"), {}};
        if (to.name == "-") {
            to = {"standard output", standardOutput};
            if (const std::string closed = whyOutputIsClosed(files_, process_); !closed.empty()) {
                Report report;
                addMessage(report, to.name, closed, someFileFailed);
                report.fate = Fate::failed;
                return report;
            }
        } else if (isStandardOutput(to.name)) {
            to.stream = standardOutput;
        }
        const FileOutcome outcome = retrotext::convertInto(files_, from, to, settings_, bytesDone_);
        Report report = reportOn(from.name, outcome, Place::elsewhere);
        if (outcome.ownerNotKept) {
            addMessage(report, to.name, "its owner and group could not be kept: it is yours now",
                       allWell);
        }
        return report;
    }

    // Whether `name` is the file or pipe that the program's standard output
    // writes to (/dev/stdout, or the file it is redirected to), which is
    // then written as that stream, where it stands, and not replaced under
    // the shell's feet. A standard output closed at the start is the null
    // device's stand-in, and none.
    bool isStandardOutput(const std::string& name) {
        FileIdentity named;
        FileIdentity standardOutput;
        return process_.closedAtStart(StandardStream::output) == 0 &&
               files_.identify(name, named) == 0 &&
               files_.identify(process_.standardStream(StandardStream::output), standardOutput) ==
                   0 &&
               named == standardOutput;
    }

    // Where the result of a conversion goes: in the file's place, or to an
    // output of its own, where a binary input not converted is a failure, so
    // that a script that moves the output onto the input does not.
    enum class Place { inPlace, elsewhere };

    // What a verdict says of a file after its name, of its conversion and of
    // its check alike: what converting it changes (by `survey`, of all of
    // it, read only then), that it is in the format already, why it is
    // binary (`reason`), why its end mark keeps it from cpm, or why it
    // cannot be converted (`reason`); with what else its filters told
    // (`notes`).
    std::string verdictWords(Verdict verdict, const TextSurvey* survey, TextFormat source,
                             const std::string& reason, const FilterNotes& notes) const {
        switch (verdict) {
            case Verdict::convert:
                return describeChanges(*survey, source, settings_.request, notes);
            case Verdict::skipBinary:
                return "binary (" + reason + ")";
            case Verdict::skipEndMark:
                return endMarkSkip;
            case Verdict::fail:
                return reason;
            case Verdict::skipUtf8:
                return utf8Skip;
            case Verdict::pending:
            case Verdict::unchanged:
                break;
        }
        return alreadyIn(settings_.request.target);
    }

    // Why a conversion could not go on, in words, where it could not; a
    // terminal that shows no UTF-8 is shown characters by their codes.
    std::string failureReason(const std::optional<FilterFailure>& failure) const {
        if (!failure) {
            return {};
        }
        const CharacterShown shown = nameCharacters_ == CharacterSet::utf8
                                         ? CharacterShown::itself
                                         : CharacterShown::codeAlone;
        return failureWords(*failure, settings_.request.charset, shown);
    }

    // A failure is told of the file it concerns: the input, its backup, or
    // the output.
    Report reportOn(const std::string& input, const FileOutcome& outcome, Place place) const {
        const std::string& name = outcome.file.empty() ? input : outcome.file;
        Report report;
        if (outcome.failed) {
            report.fate = Fate::failed;
            addMessage(report, name, outcome.reason, someFileFailed);
            return report;
        }
        report.fate = fateOf(outcome.verdict);
        // Its survey is there only where verbose: the words wait for what is said.
        const auto words = [&] {
            const TextSurvey* survey = outcome.survey ? &*outcome.survey : nullptr;
            const std::string reason = outcome.verdict == Verdict::fail
                                           ? failureReason(outcome.conversionFailure)
                                           : outcome.reason;
            return verdictWords(outcome.verdict, survey, outcome.source, reason, outcome.notes);
        };
        switch (outcome.verdict) {
            case Verdict::convert:
            case Verdict::pending:
            case Verdict::unchanged:
                if (options_.verbosity == Verbosity::verbose) {
                    addMessage(report, name, words(), allWell);
                }
                break;
            case Verdict::skipBinary:
                if (place == Place::elsewhere) {
                    addMessage(report, name, words() + ", not converted (--force converts it)",
                               someFileFailed);
                } else if (options_.verbosity != Verbosity::quiet) {
                    addMessage(report, name, words() + ", skipped (--force converts it)", allWell);
                }
                break;
            case Verdict::skipEndMark:
                addMessage(report, name, words(), someFileFailed);
                break;
            case Verdict::skipUtf8:
                if (options_.verbosity != Verbosity::quiet) {
                    addMessage(report, name, words(), allWell);
                }
                break;
            case Verdict::fail:
                addMessage(
                    report, name,
                    words() + (outcome.outputCutShort ? "; the output is cut short there" : ""),
                    someFileFailed);
                break;
        }
        return report;
    }

    Report check(const Input& input) {
        const Endpoint endpoint = endpointOf(input);
        const CheckOutcome outcome = checkFile(files_, endpoint, options_.conversion, bytesDone_);
        Report report;
        if (!outcome.failure.empty()) {
            addMessage(report, endpoint.name, outcome.failure, someFileFailed);
            report.fate = Fate::failed;
            return report;
        }
        const std::string line = options_.conversion ? changeLine(outcome) : checkLine(outcome);
        report.toStandardOutput = shown(endpoint.name) + ": " + line + "\n";
        report.status = outcome.verdict == Verdict::convert || outcome.verdict == Verdict::fail
                            ? someFileFailed
                            : allWell;
        report.fate =
            options_.conversion ? fateOf(outcome.verdict) : fateOf(detectedFormat(outcome));
        return report;
    }

    TextFormat detectedFormat(const CheckOutcome& outcome) const {
        return outcome.judged.detectedFormat(settings_.request.force);
    }

    // What --check tells after the name: a binary file's reason, or a text's
    // format and what it holds.
    std::string checkLine(const CheckOutcome& outcome) const {
        const TextFormat format = detectedFormat(outcome);
        if (format == TextFormat::binary) {
            return "binary (" + *outcome.judged.binaryReason(TextExtent::toFirstEndMark) + ")";
        }
        return std::string(formatName(format)) + ", " + describeSurvey(outcome.survey);
    }

    // What --check --to tells after the name: what converting would change,
    // or why it would not.
    std::string changeLine(const CheckOutcome& outcome) const {
        const std::optional<std::string> whyBinary =
            outcome.judged.binaryReason(textExtentOf(settings_.request));
        const std::string reason = outcome.verdict == Verdict::fail
                                       ? failureReason(outcome.conversionFailure)
                                       : whyBinary.value_or(std::string{});
        return verdictWords(outcome.verdict, &outcome.survey,
                            settings_.request.source.value_or(detectedFormat(outcome)), reason,
                            outcome.notes);
    }

    // Once standard output fails, that is said once and no more is sent.
    void print(Report report, ProgressLine& progress) {
        if (!report.toStandardOutput.empty() || !report.toStandardError.empty()) {
            progress.erase();
        }
        if (!report.toStandardOutput.empty() && !outputLost_) {
            const std::string lost = writeOutput(files_, process_, report.toStandardOutput);
            if (!lost.empty()) {
                addMessage(report, "standard output", lost, someFileFailed);
                outputLost_ = true;
            }
        }
        writeAll(files_, process_.standardStream(StandardStream::error), report.toStandardError);
        status_ = std::max(status_, report.status);
        if (report.fate) {
            summary_.count(*report.fate);
        }
    }

    FileSystem& files_;
    Process& process_;
    const Options& options_;
    const ConversionSettings settings_;
    const CharacterSet nameCharacters_;
    // Standard input is a terminal, where a person types the text.
    const bool inputIsTyped_;
    std::atomic<std::uint64_t> bytesDone_{0};
    int status_ = allWell;
    bool outputLost_ = false;
    Summary summary_{options_};
};

}  // namespace

int runRetrotext(const Platform& platform, std::string_view version) {
    // A file that would grow past the limit fails alone, as a full disk does.
    platform.process.failWritesPastTheFileSizeLimit();
    const ParseResult parsed = parseOptions(platform.process.arguments());
    const auto writeTo = [&](StandardStream stream, const std::string& text) {
        writeAll(platform.files, platform.process.standardStream(stream), text);
    };
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        const std::string hint = error->hint.empty() ? "" : "retrotext: " + error->hint + "\n";
        writeTo(StandardStream::error, "retrotext: " + error->message + "\n" + hint +
                                           "Try 'retrotext --help' for more information.\n");
        return usageError;
    }
    if (const auto* request = std::get_if<InfoRequest>(&parsed)) {
        const std::string lost =
            writeOutput(platform.files, platform.process,
                        *request == InfoRequest::help ? helpText() : versionText(version));
        if (!lost.empty()) {
            writeTo(StandardStream::error, "retrotext: standard output: " + lost + "\n");
            return someFileFailed;
        }
        return allWell;
    }
    return Run(platform, std::get<Options>(parsed)).run();
}

}  // namespace retrotext
