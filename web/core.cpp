// What the web page's worker calls: a file's survey (its check line) and its
// conversion, each fed a block at a time, over the same formats and filters
// as retrotext. The worker copies each block into the view that
// inputView() gives, so no block is copied twice, and reads a block's result
// from the view that convert() gives, before the next call, unless the block
// passed as it is.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "filters/text_filter.h"
#include "formats/conversion_settings.h"
#include "formats/failure_words.h"
#include "formats/survey_description.h"
#include "formats/text_conversion.h"
#include "formats/text_format.h"
#include "formats/text_survey.h"

namespace retrotext::web {
namespace {

using emscripten::val;

// The most bytes a block holds: what the worker reads before each call.
constexpr std::size_t blockSize = std::size_t{1} << 20;

[[noreturn]] void throwError(const std::string& message) {
    val::global("Error").new_(val(message)).throw_();
    __builtin_unreachable();
}

val viewOf(const std::uint8_t* bytes, std::size_t count) {
    return val(emscripten::typed_memory_view(count, bytes));
}

std::string verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::pending:
            return "pending";
        case Verdict::convert:
            return "convert";
        case Verdict::unchanged:
            return "unchanged";
        case Verdict::skipBinary:
            return "skipBinary";
        case Verdict::skipEndMark:
            return "skipEndMark";
        case Verdict::fail:
            return "fail";
        case Verdict::skipUtf8:
            return "skipUtf8";
    }
    return {};
}

// A block's bytes, written by the worker into the module's memory.
class InputBlock {
public:
    InputBlock() : bytes_(blockSize) {}

    // The first `count` bytes, valid until the next call into the module.
    val view(std::size_t count = blockSize) { return viewOf(bytes_.data(), count); }
    std::span<const std::uint8_t> first(std::size_t count) const {
        return std::span<const std::uint8_t>(bytes_).first(std::min(count, bytes_.size()));
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// What `retrotext --check` tells of a file.
class Survey {
public:
    val inputView() { return block_.view(); }
    void add(std::size_t count) { survey_.add(block_.first(count)); }

    // As `retrotext --check` tells it, unforced: the page's force is only
    // for its conversions.
    std::string detectedFormat() const {
        return std::string(formatName(survey_.detectedFormat(false)));
    }
    // For a binary file, why it is binary ("PNG image"), as the check line
    // gives it in parentheses.
    std::string details() const {
        const std::optional<std::string> reason =
            survey_.evidence().binaryReason(TextExtent::toFirstEndMark);
        return reason ? *reason : describeSurvey(survey_);
    }

private:
    InputBlock block_;
    TextSurvey survey_;
};

// The room for one call's result: a whole block's at a growth of two, as the
// line ends' conversions alone have; where tabs are expanded, the input view
// is shorter.
constexpr std::size_t resultRoom = blockOutputRoom(blockSize, 2);

// A setting's value as the page gives it: a string for the value; true for
// a switch given, or a value left out; false, null or undefined for the
// setting not given.
SettingProblem applySetting(ConversionRequest& request, const ConversionSetting& setting,
                            const val& value) {
    if (value.isString() && setting.value != SettingValue::none) {
        return setting.apply(request, value.as<std::string>(), setting);
    }
    if (value.isTrue() && setting.value != SettingValue::required) {
        return setting.apply(request, setting.byDefault, setting);
    }
    if (value.isFalse() || value.isNull() || value.isUndefined()) {
        return {};
    }
    return "invalid value for " + std::string(setting.name);
}

// The request that the page's settings make, {to, tabs, force, ...}, each
// key a setting's name (formats/conversion_settings.h), its value read as
// retrotext reads the option's; a key that names no setting, a value that
// the setting cannot take, or no target throws.
ConversionRequest requestOf(const val& settings, double inputSize) {
    ConversionRequest request{.inputSize = static_cast<std::uint64_t>(inputSize)};
    const val keys = val::global("Object").call<val>("keys", settings);
    bool targetGiven = false;
    for (unsigned at = 0; at < keys["length"].as<unsigned>(); ++at) {
        const std::string name = keys[at].as<std::string>();
        const ConversionSetting* setting = findConversionSetting(name);
        if (setting == nullptr) {
            throwError("unknown setting: " + name);
        }
        if (const SettingProblem problem = applySetting(request, *setting, settings[name])) {
            throwError(*problem);
        }
        targetGiven = targetGiven || (name == "to" && settings[name].isString());
    }
    if (!targetGiven) {
        throwError("missing setting: to");
    }
    if (const SettingProblem problem = impossibleRequest(request)) {
        throwError(*problem);
    }
    return request;
}

// The settings' table, for the page to build its controls from: one
// {name, value, help, choices, byDefault} for each setting, `value` one of
// "none", "required" and "optional", as SettingValue names them.
val settingsTable() {
    constexpr std::string_view valueNames[] = {"none", "required", "optional"};
    val table = val::array();
    for (const ConversionSetting& setting : conversionSettings()) {
        val choices = val::array();
        for (const std::string_view choice : setting.choices) {
            choices.call<void>("push", val(std::string(choice)));
        }
        val row = val::object();
        row.set("name", std::string(setting.name));
        row.set("value", std::string(valueNames[static_cast<int>(setting.value)]));
        row.set("help", std::string(setting.help));
        row.set("choices", choices);
        row.set("byDefault", std::string(setting.byDefault));
        table.call<void>("push", row);
    }
    return table;
}

// One file's conversion as `retrotext` makes it in place with the page's
// settings, the source detected as it goes. Where the filters wait for the
// format detected (mac text, or tabs changed going to unix), the worker
// shows it the file's first block (lookAhead()), which tells it for most
// files, and else all of the file (foreseeAdd(), foreseeEnd()) before it
// converts, as retrotext does in place. Its survey of every block tells what
// the conversion changed, as `retrotext -v` does.
class Conversion {
public:
    Conversion(const val& settings, double inputSize)
        : request_(requestOf(settings, inputSize)),
          conversion_(request_),
          survey_(SurveyReach::wholeFile),
          out_(resultRoom) {}

    // As long as a block whose result fits the room, so that each block the
    // worker gives is one of the conversion's, and the bytes that its output
    // starts with (sameStart()) are counted in the worker's blocks.
    val inputView() {
        return block_.view(std::min(blockSize, largestBlockFor(out_.size(), conversion_.growth())));
    }

    bool needsForesightFirst() const { return conversion_.needsForesightFirst(); }
    // The first `count` bytes of the input view as the file's first block.
    void lookAhead(std::size_t count) {
        conversion_.lookAhead(block_.first(count), count == request_.inputSize);
    }
    // The first `count` bytes of the input view as the next of the file's
    // blocks that foreseeEnd() tells the conversion of.
    void foreseeAdd(std::size_t count) { foreseen_.add(block_.first(count)); }
    void foreseeEnd() { conversion_.foresee(foreseen_.evidence()); }

    // The result of the first `count` bytes of the input view:
    // {bytes, unchanged}. Where `unchanged`, the bytes are the block's own
    // first ones, which the worker can take from the file itself instead of
    // copying them out of the module.
    val convert(std::size_t count) {
        const std::span<const std::uint8_t> in = block_.first(count);
        survey_.add(in);
        const BlockResult result = conversion_.convertBlock(in, out_.data());
        return blockOf(result.unchanged ? in.data() : out_.data(), result.produced,
                       result.unchanged);
    }

    // The first `count` bytes of the input view, where the verdict convert
    // came before the input's end (forced): the rest of the input, which
    // changes() counts too.
    void addToChanges(std::size_t count) { survey_.add(block_.first(count)); }

    // What goes after the last block's result.
    val finish() {
        const FilterTrailer trailer = conversion_.finish();
        std::copy_n(trailer.bytes.data(), trailer.count, out_.data());
        return viewOf(out_.data(), trailer.count);
    }

    std::string verdict() const { return verdictName(conversion_.verdict()); }
    std::string sourceFormat() const { return std::string(formatName(conversion_.sourceFormat())); }
    // Why the file is binary, where the verdict is skipBinary; else empty.
    std::string binaryReason() const { return conversion_.binaryReason().value_or(""); }
    // Why the file cannot be converted, where the verdict is fail, in the
    // words of retrotext after "NAME: "; else empty.
    std::string failure() const {
        const std::optional<FilterFailure> failed = conversion_.failure();
        return failed ? failureWords(*failed, request_.charset) : "";
    }
    bool resultDiffers() const { return conversion_.resultDiffers(); }
    // How many of the file's first bytes the result starts with, once it
    // differs: what the worker writes before the block where it first did.
    double sameStart() const { return static_cast<double>(conversion_.sameStart()); }
    // Where the verdict is convert, what it changed, in the words of
    // `retrotext -v` after the formats ("823 tabs to blanks"); empty where
    // they would say "already ...".
    std::string changes() const {
        return changesMade(survey_, conversion_.sourceFormat(), request_, conversion_.notes());
    }

private:
    static val blockOf(const std::uint8_t* bytes, std::size_t count, bool unchanged) {
        val block = val::object();
        block.set("bytes", viewOf(bytes, count));
        block.set("unchanged", unchanged);
        return block;
    }

    InputBlock block_;
    ConversionRequest request_;
    TextConversion conversion_;
    FormatDetector foreseen_;
    TextSurvey survey_;
    std::vector<std::uint8_t> out_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(retrotext) {
    emscripten::function("settingsTable", &settingsTable);
    emscripten::class_<Survey>("Survey")
        .constructor<>()
        .function("inputView", &Survey::inputView)
        .function("add", &Survey::add)
        .function("detectedFormat", &Survey::detectedFormat)
        .function("details", &Survey::details);
    emscripten::class_<Conversion>("Conversion")
        .constructor<val, double>()
        .function("inputView", &Conversion::inputView)
        .function("needsForesightFirst", &Conversion::needsForesightFirst)
        .function("lookAhead", &Conversion::lookAhead)
        .function("foreseeAdd", &Conversion::foreseeAdd)
        .function("foreseeEnd", &Conversion::foreseeEnd)
        .function("convert", &Conversion::convert)
        .function("finish", &Conversion::finish)
        .function("verdict", &Conversion::verdict)
        .function("sourceFormat", &Conversion::sourceFormat)
        .function("binaryReason", &Conversion::binaryReason)
        .function("failure", &Conversion::failure)
        .function("resultDiffers", &Conversion::resultDiffers)
        .function("sameStart", &Conversion::sameStart)
        .function("addToChanges", &Conversion::addToChanges)
        .function("changes", &Conversion::changes);
}

}  // namespace retrotext::web
