#include "front_end/options.h"

#include <algorithm>
#include <cstddef>
#include <ranges>
#include <utility>

#include "filters/tab_expand_filter.h"
#include "formats/conversion_settings.h"
#include "formats/decimal_number.h"

namespace retrotext {
namespace {

struct OptionSpec;

// What a setter says of a value it cannot take: the usage error's message.
using Problem = std::optional<std::string>;
// A setter is given its option too, for the choices it takes and the name
// that its messages give.
using SetField = Problem (*)(Options& options, std::string_view value, const OptionSpec& option);
// Meeting an option either sets a field, puts a conversion setting into the
// request, or asks for --help or --version.
using Action = std::variant<SetField, const ConversionSetting*, InfoRequest>;
// What an option takes where the command line gives none: nothing, a word,
// or a number.
using DefaultValue = std::variant<std::monostate, std::string_view, unsigned>;

// One row of the option table, which the parser, --help and the manual page
// read alike.
struct OptionSpec {
    char shortName;                // '\0': a long name only
    std::string_view longName;     // without "--"
    std::string_view valueName;    // empty: the option takes no value
    std::string_view description;  // its line of --help, before its choices and default
    Action action;
    // The only values it takes, in any letter case; empty: any of its kind.
    std::span<const std::string_view> choices{};
    DefaultValue byDefault{};
    // Whether a value may be left out, for the default to stand for it.
    bool valueOptional = false;
};

// The row of a conversion setting, as the settings' own table has it.
OptionSpec conversionOption(char shortName, std::string_view name) {
    const ConversionSetting& setting = *findConversionSetting(name);
    DefaultValue byDefault;
    if (!setting.byDefault.empty()) {
        byDefault = setting.byDefault;
    }
    return {shortName, setting.name,    setting.valueName, setting.help,
            &setting,  setting.choices, byDefault,         setting.value == SettingValue::optional};
}

// The setter of an option that takes no value.
template <auto field, auto value>
Problem assign(Options& options, std::string_view, const OptionSpec&) {
    options.*field = value;
    return {};
}

Problem setJobs(Options& options, std::string_view value, const OptionSpec&) {
    const std::optional<unsigned> jobs = parseDigits(value);
    if (!jobs || *jobs == 0) {
        return "invalid number of jobs '" + std::string(value) + "'";
    }
    options.jobs = *jobs;
    return {};
}

Problem setSuffix(Options& options, std::string_view value, const OptionSpec&) {
    if (value.empty() || value.find_first_of("/\\") != std::string_view::npos) {
        return "invalid suffix '" + std::string(value) +
               "' for --suffix (not empty, no '/' or '\\')";
    }
    options.backupSuffix = value;
    options.backup = true;
    return {};
}

template <bool include>
Problem addFileGlob(Options& options, std::string_view value, const OptionSpec&) {
    options.fileGlobs.push_back({include, std::string(value)});
    return {};
}

// "build/" and "build" are one folder; "/" alone stays as it is.
Problem addExcludedFolder(Options& options, std::string_view value, const OptionSpec&) {
    const std::size_t last = value.find_last_not_of('/');
    options.excludedFolders.emplace_back(
        last == std::string_view::npos ? value : value.substr(0, last + 1));
    return {};
}

// In the order of --help; an ambiguous prefix lists its options in this order.
// An option with a few values lists them as its choices; one with a default
// names it there, not in its description: --help and the manual page give
// both from here. The conversion settings come from their own table.
const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        conversionOption('t', "to"),
        conversionOption('f', "from"),
        conversionOption('\0', "tabs"),
        conversionOption('e', "charset"),
        conversionOption('\0', "substitute"),
        {'c', "check", "", "change nothing; print formats, or what --to would change",
         assign<&Options::check, true>},
        {'b', "backup", "", "keep each original under its name plus the suffix",
         assign<&Options::backup, true>},
        {'S',
         "suffix",
         "SUFFIX",
         "back up with SUFFIX, implying --backup",
         setSuffix,
         {},
         defaultBackupSuffix},
        {'k', "keep-date", "", "keep each file's modification and access times",
         assign<&Options::keepDate, true>},
        {'o', "output", "FILE", "write the text to FILE and leave the input as it is",
         [](Options& options, std::string_view value, const OptionSpec&) {
             options.output = value;
             return Problem{};
         }},
        {'r', "recursive", "", "convert the files under each directory named",
         assign<&Options::recursive, true>},
        {'\0', "include", "GLOB", "take only files whose names match GLOB", addFileGlob<true>},
        {'\0', "exclude", "GLOB", "pass over files whose names match GLOB", addFileGlob<false>},
        {'\0', "exclude-dir", "GLOB", "with -r, walk no folder whose name matches GLOB",
         addExcludedFolder},
        {'j', "jobs", "N", "convert up to N files at once", setJobs, {}, defaultJobs},
        conversionOption('\0', "force"),
        {'q', "quiet", "", "no note of skipped binary files, no summary or progress",
         assign<&Options::verbosity, Verbosity::quiet>},
        {'v', "verbose", "", "print what changed in each file, and a summary",
         assign<&Options::verbosity, Verbosity::verbose>},
        {'\0', "progress", "", "show the progress line, also off a terminal and with -q",
         assign<&Options::progress, true>},
        {'\0', "no-progress", "", "never show the progress line",
         assign<&Options::progress, false>},
        {'h', "help", "", "display this help and exit", InfoRequest::help},
        {'\0', "version", "", "output version information and exit", InfoRequest::version},
    };
    return table;
}

bool takesValue(const OptionSpec& option) {
    return !option.valueName.empty();
}

// What the command line has said so far: the conversion settings go into a
// request, which is the conversion's once --to is given, and each one's
// last value is kept for the rules.
struct Reading {
    struct Given {
        const ConversionSetting* setting;
        std::string_view value;
    };

    Options options;
    ConversionRequest conversion;
    std::vector<Given> settingsGiven;

    bool gave(std::string_view name) const { return lastValue(name) != nullptr; }
    const std::string_view* lastValue(std::string_view name) const {
        const ConversionSetting* setting = findConversionSetting(name);
        // The last one given counts. Reverse iterators, not a reverse view:
        // clang 14's ranges do not take libstdc++ 12's views.
        const auto found =
            std::find_if(settingsGiven.rbegin(), settingsGiven.rend(),
                         [&](const Given& given) { return given.setting == setting; });
        return found == settingsGiven.rend() ? nullptr : &found->value;
    }
};

// Why reading the command line stops early: an answer to give, or an error.
using Stop = std::variant<InfoRequest, UsageError>;

std::optional<Stop> meet(const OptionSpec& option, std::string_view value, Reading& reading) {
    if (const auto* request = std::get_if<InfoRequest>(&option.action)) {
        return *request;
    }
    Problem problem;
    if (const auto* setting = std::get_if<const ConversionSetting*>(&option.action)) {
        problem = (*setting)->apply(reading.conversion, value, **setting);
        reading.settingsGiven.push_back({*setting, value});
    } else {
        problem = std::get<SetField>(option.action)(reading.options, value, option);
    }
    if (problem) {
        return UsageError{*problem};
    }
    return {};
}

// An option given without the value that it may leave out: its default.
std::optional<Stop> meetWithoutValue(const OptionSpec& option, Reading& reading) {
    const auto* byDefault = std::get_if<std::string_view>(&option.byDefault);
    return meet(option, byDefault ? *byDefault : std::string_view{}, reading);
}

// The arguments still to read, from which an option takes a separate value.
class ArgumentQueue {
public:
    explicit ArgumentQueue(std::span<const std::string> arguments) : rest_(arguments) {}

    bool empty() const { return rest_.empty(); }
    const std::string& take() {
        const std::string& first = rest_.front();
        rest_ = rest_.subspan(1);
        return first;
    }
    std::span<const std::string> takeAll() { return std::exchange(rest_, {}); }

private:
    std::span<const std::string> rest_;
};

const OptionSpec* findShortOption(char name) {
    // '\0' marks a long name only, so it is no short option's name.
    const auto found = std::ranges::find_if(optionTable(), [name](const OptionSpec& option) {
        return option.shortName != '\0' && option.shortName == name;
    });
    return found == optionTable().end() ? nullptr : &*found;
}

UsageError ambiguous(std::string_view typed, std::span<const OptionSpec* const> candidates) {
    std::string message = "option '--" + std::string(typed) + "' is ambiguous; possibilities:";
    for (const OptionSpec* candidate : candidates) {
        message += " '--" + std::string(candidate->longName) + "'";
    }
    return UsageError{message};
}

// The option that a name names whole, or else the only one it begins. The
// messages quote what was typed, "=value" included, as getopt_long's do.
std::variant<const OptionSpec*, UsageError> findLongOption(std::string_view name,
                                                           std::string_view typed) {
    std::vector<const OptionSpec*> candidates;
    for (const OptionSpec& option : optionTable()) {
        if (option.longName == name) {
            return &option;
        }
        if (!name.empty() && option.longName.starts_with(name)) {
            candidates.push_back(&option);
        }
    }
    if (candidates.empty()) {
        return UsageError{"unrecognized option '--" + std::string(typed) + "'"};
    }
    if (candidates.size() > 1) {
        return ambiguous(typed, candidates);
    }
    return candidates.front();
}

// One argument "--NAME" or "--NAME=VALUE", given without its "--". A value
// that may be left out follows "=" or is left out, as with getopt_long.
std::optional<Stop> readLongOption(std::string_view typed, ArgumentQueue& queue, Reading& reading) {
    const std::size_t equals = typed.find('=');
    const auto found = findLongOption(typed.substr(0, equals), typed);
    if (const auto* error = std::get_if<UsageError>(&found)) {
        return *error;
    }
    const OptionSpec& option = *std::get<const OptionSpec*>(found);
    const std::string quotedName = "'--" + std::string(option.longName) + "'";
    if (equals != std::string_view::npos) {
        if (!takesValue(option)) {
            return UsageError{"option " + quotedName + " doesn't allow an argument"};
        }
        return meet(option, typed.substr(equals + 1), reading);
    }
    if (!takesValue(option)) {
        return meet(option, {}, reading);
    }
    if (option.valueOptional) {
        return meetWithoutValue(option, reading);
    }
    if (queue.empty()) {
        return UsageError{"option " + quotedName + " requires an argument"};
    }
    return meet(option, queue.take(), reading);
}

// One argument "-" followed by short options, given without its "-". An
// option that takes a value ends the bundle: the rest is its value. (No
// option whose value may be left out has a short name.)
std::optional<Stop> readShortOptions(std::string_view bundle, ArgumentQueue& queue,
                                     Reading& reading) {
    for (std::size_t at = 0; at < bundle.size(); ++at) {
        const std::string quotedName = std::string("'") + bundle[at] + "'";
        const OptionSpec* option = findShortOption(bundle[at]);
        if (option == nullptr) {
            return UsageError{"invalid option -- " + quotedName};
        }
        if (!takesValue(*option)) {
            if (auto stop = meet(*option, {}, reading)) {
                return stop;
            }
            continue;
        }
        if (at + 1 < bundle.size()) {
            return meet(*option, bundle.substr(at + 1), reading);
        }
        if (queue.empty()) {
            return UsageError{"option requires an argument -- " + quotedName};
        }
        return meet(*option, queue.take(), reading);
    }
    return {};
}

// "-to=unix" reads as -t with the value "o=unix", and fails there. Where
// letters read as short options fail and, up to any "=", are a long
// option's whole name, that option with two dashes is what was meant.
void hintAtLongOption(UsageError& error, std::string_view letters) {
    const std::string_view name = letters.substr(0, letters.find('='));
    if (std::ranges::any_of(optionTable(),
                            [name](const OptionSpec& option) { return option.longName == name; })) {
        error.hint = "did you mean '--" + std::string(letters) + "'?";
    }
}

// A rule that a whole command line must keep, checked once all is read.
struct Rule {
    bool (*isBroken)(const Options& options);
    std::string_view message;
};

bool readsStandardInputOnly(const Options& options) {
    return std::ranges::all_of(options.inputs,
                               [](const std::string& input) { return input == "-"; });
}

// Those of options.h, in its order: these, then that every conversion
// setting but --to comes with --to, then the rest.
constexpr Rule rulesBeforeSettings[] = {
    {[](const Options& options) { return !options.conversion && !options.check; },
     "missing --to (or --check)"},
    {[](const Options& options) { return options.check && options.output; },
     "options --check and --output are mutually exclusive"},
    {[](const Options& options) { return options.check && options.backup; },
     "options --check and --backup are mutually exclusive"},
    {[](const Options& options) { return options.check && options.keepDate; },
     "options --check and --keep-date are mutually exclusive"},
    {[](const Options& options) { return options.backup && options.output; },
     "options --backup and --output are mutually exclusive"},
    {[](const Options& options) { return options.output && options.recursive; },
     "options --output and --recursive are mutually exclusive"},
};

constexpr Rule rulesAfterSettings[] = {
    {[](const Options& options) { return !options.excludedFolders.empty() && !options.recursive; },
     "--exclude-dir works only with --recursive"},
    {[](const Options& options) { return options.output && options.inputs.size() != 1; },
     "--output works with exactly one input"},
    {[](const Options& options) { return options.recursive && readsStandardInputOnly(options); },
     "--recursive needs a directory, not standard input"},
    {[](const Options& options) { return std::ranges::count(options.inputs, "-") > 1; },
     "standard input ('-') named more than once"},
};

std::optional<UsageError> firstBrokenRule(std::span<const Rule> rules, const Options& options) {
    for (const Rule& rule : rules) {
        if (rule.isBroken(options)) {
            return UsageError{std::string(rule.message)};
        }
    }
    return {};
}

// "--tabs works only with --to", in the order of the settings' table. A
// setting whose last value leaves a request as it is without it
// (--from=auto, --charset=none) asks nothing, so it goes with a check too.
std::optional<UsageError> settingWithoutTarget(const Reading& reading) {
    if (reading.options.conversion) {
        return {};
    }
    for (const ConversionSetting& setting : conversionSettings()) {
        const std::string_view* value = reading.lastValue(setting.name);
        ConversionRequest alone;
        if (value != nullptr && !setting.apply(alone, *value, setting) &&
            alone != ConversionRequest{}) {
            return UsageError{"--" + std::string(setting.name) + " works only with --to"};
        }
    }
    return {};
}

std::optional<UsageError> firstBrokenRule(const Reading& reading) {
    if (auto error = firstBrokenRule(rulesBeforeSettings, reading.options)) {
        return error;
    }
    if (auto error = settingWithoutTarget(reading)) {
        return error;
    }
    if (const std::optional<ConversionRequest>& request = reading.options.conversion) {
        if (SettingProblem problem = impossibleRequest(*request)) {
            return UsageError{std::move(*problem)};
        }
    }
    return firstBrokenRule(rulesAfterSettings, reading.options);
}

// "  -t, --to=FORMAT", "      --force" or "      --substitute[=C]": the left
// column of --help.
std::string optionColumn(const OptionSpec& option) {
    std::string column =
        option.shortName == '\0' ? "      --" : std::string("  -") + option.shortName + ", --";
    column += option.longName;
    if (takesValue(option)) {
        const std::string value = "=" + std::string(option.valueName);
        column += option.valueOptional ? "[" + value + "]" : value;
    }
    return column;
}

std::string defaultText(const DefaultValue& byDefault) {
    struct Text {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::string_view word) const { return std::string(word); }
        std::string operator()(unsigned number) const { return std::to_string(number); }
    };
    return std::visit(Text{}, byDefault);
}

// "convert to FORMAT (unix, dos, cpm, msx or mac)", "... (default: 8)".
std::string describedWithValues(const OptionSpec& option) {
    std::vector<std::string> notes;
    if (!option.choices.empty()) {
        notes.push_back(choicesInWords(option.choices));
    }
    if (const std::string byDefault = defaultText(option.byDefault); !byDefault.empty()) {
        notes.push_back("default: " + byDefault);
    }
    std::string text(option.description);
    for (std::size_t at = 0; at < notes.size(); ++at) {
        text += (at == 0 ? " (" : "; ") + notes[at];
    }
    return notes.empty() ? text : text + ")";
}

constexpr std::size_t helpWidth = 79;

// start, then text's words, in lines of helpWidth columns at most; each
// further line is indented as far as start reaches.
std::string wrapped(std::string start, std::string_view text) {
    const std::string indent(start.size(), ' ');
    std::string lines = std::move(start);
    std::size_t lineStart = 0;
    bool firstWord = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (!firstWord && lines.size() - lineStart + 1 + word.size() > helpWidth) {
            lineStart = lines.size() + 1;
            lines += "\n" + indent;
        } else if (!firstWord) {
            lines += ' ';
        }
        lines += word;
        firstWord = false;
        at = end + 1;
    }
    return lines + "\n";
}

std::string optionLines() {
    std::size_t width = 0;
    for (const OptionSpec& option : optionTable()) {
        width = std::max(width, optionColumn(option).size());
    }
    std::string lines;
    for (const OptionSpec& option : optionTable()) {
        std::string column = optionColumn(option);
        column.resize(width + 2, ' ');
        lines += wrapped(std::move(column), describedWithValues(option));
    }
    return lines;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& arguments) {
    Reading reading;
    std::vector<std::string> files;
    ArgumentQueue queue(arguments);
    while (!queue.empty()) {
        const std::string& argument = queue.take();
        std::optional<Stop> stop;
        if (argument == "--") {
            const auto rest = queue.takeAll();
            files.insert(files.end(), rest.begin(), rest.end());
        } else if (argument.starts_with("--")) {
            stop = readLongOption(std::string_view(argument).substr(2), queue, reading);
        } else if (argument.starts_with("-") && argument != "-") {
            const std::string_view letters = std::string_view(argument).substr(1);
            stop = readShortOptions(letters, queue, reading);
            if (auto* error = stop ? std::get_if<UsageError>(&*stop) : nullptr) {
                hintAtLongOption(*error, letters);
            }
        } else {
            files.push_back(argument);
        }
        if (stop) {
            return std::visit([](auto answer) { return ParseResult(std::move(answer)); }, *stop);
        }
    }
    Options& options = reading.options;
    if (!files.empty()) {
        options.inputs = std::move(files);
    }
    if (reading.gave("to")) {
        options.conversion = reading.conversion;
    }
    if (auto error = firstBrokenRule(reading)) {
        return *error;
    }
    return options;
}

std::vector<OptionValues> documentedValues() {
    std::vector<OptionValues> values;
    for (const OptionSpec& option : optionTable()) {
        std::string byDefault = defaultText(option.byDefault);
        if (!option.choices.empty() || !byDefault.empty()) {
            values.push_back({option.longName, option.choices, std::move(byDefault)});
        }
    }
    return values;
}

std::string helpText() {
    return "Usage: retrotext --to=FORMAT [OPTION]... [FILE]...\n"
           "  or:  retrotext --check [--to=FORMAT] [OPTION]... [FILE]...\n"
           "Convert each FILE in place to the text format FORMAT, or with --check,\n"
           "print the format of each FILE (with --to, what converting would change).\n"
           "\n"
           "With no FILE, or when FILE is -, read standard input and write the\n"
           "converted text to standard output.  Text typed at a terminal is unix text\n"
           "(dos on Windows), each line written out as soon as it is entered.\n"
           "\n"
           "Mandatory arguments to long options are mandatory for short options too.\n" +
           optionLines() +
           "\n"
           "FORMAT is one of:\n"
           "  unix       lines end in LF\n"
           "  dos        lines end in CR LF\n"
           "  cpm, msx   CP/M and MSX text: lines end in CR LF, ^Z ends the text, and\n"
           "             ^Z fills its last 128-byte record\n"
           "  mac        lines end in CR (classic Mac OS, Apple II); detected where the\n"
           "             text has a CR and no LF\n"
           "\n"
           "MODE, in any case, is one of:\n"
           "  blank      each tab becomes one blank (the default going to cpm)\n"
           "  keep       tabs stay tabs (the default going to unix and dos)\n"
           "  expand[=N] each tab becomes the blanks up to the next multiple of N\n"
           "             columns, counting bytes from the line's start (N is 8\n"
           "             unless given, at most " +
           std::to_string(TabExpandFilter::maxWidth) +
           ")\n"
           "\n"
           "--output takes a single input (with none given, standard input) and, as its\n"
           "FILE, - is standard output; it goes with none of --check, --backup and\n"
           "--recursive.  --recursive needs a FILE other than -, and - may be named\n"
           "only once.  --from, --force, --tabs, --charset and --substitute need --to.\n"
           "Of -q and -v, the last one given counts.  A run over more than one FILE\n"
           "ends with a summary on standard error with -v, or where it is a terminal,\n"
           "but not with -q.\n"
           "\n"
           "A run that takes over half a second shows its progress on standard error\n"
           "where that is a terminal, unless -q is given or standard input is read\n"
           "from the terminal; --progress shows it in any case (off a terminal, as a\n"
           "line each second) and --no-progress never.\n"
           "\n"
           "A FILE named or found under a directory is passed over where the last\n"
           "--include or --exclude that matches its name is --exclude, or where none\n"
           "does and the first given is --include.  --exclude-dir needs --recursive.\n"
           "--keep-date (not with --check) keeps the times of a file converted in\n"
           "place, and gives an --output file those of its input, unless either is a\n"
           "stream.\n"
           "\n"
           "Without --force, files that look binary are skipped, and so are files going\n"
           "to cpm from a --from format whose text holds a ^Z, the CP/M end mark.\n"
           "\n"
           "Exit status:\n"
           " 0  if every FILE was converted, already in FORMAT, or skipped as binary,\n"
           " 1  if some FILE could not be converted or was skipped for another reason,\n"
           "      or, with --check and --to, if converting would change some FILE,\n"
           " 2  if the command line is not valid.\n"
           "\n"
           "Full documentation: man retrotext\n";
}

std::string versionText(std::string_view version) {
    return "retrotext " + std::string(version) + "\n";
}

}  // namespace retrotext
