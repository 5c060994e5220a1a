#include "front_end/options.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <span>
#include <utility>

namespace retrotext {
namespace {

// What a setter says of a value it cannot take: the usage error's message.
using Problem = std::optional<std::string>;
using SetField = Problem (*)(Options& options, std::string_view value);
// Meeting an option either sets a field or asks for --help or --version.
using Action = std::variant<SetField, InfoRequest>;

struct OptionSpec {
    char shortName;                // '\0': a long name only
    std::string_view longName;     // without "--"
    std::string_view valueName;    // empty: the option takes no value
    std::string_view description;  // its line of --help
    Action action;
};

// The setter of an option that takes no value.
template <auto field, auto value>
Problem assign(Options& options, std::string_view) {
    options.*field = value;
    return {};
}

Problem setFormat(std::optional<TextFormat>& field, std::string_view value,
                  std::string_view optionName, std::string_view validNames) {
    field = parseTextFormat(value);
    if (!field) {
        return "invalid format '" + std::string(value) + "' for " + std::string(optionName) + " (" +
               std::string(validNames) + ")";
    }
    return {};
}

Problem setJobs(Options& options, std::string_view value) {
    // from_chars takes digits only: no sign, no blanks, nothing after them.
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (error != std::errc{} || end != value.data() + value.size() || jobs == 0) {
        return "invalid number of jobs '" + std::string(value) + "'";
    }
    options.jobs = jobs;
    return {};
}

Problem setSuffix(Options& options, std::string_view value) {
    if (value.empty() || value.find_first_of("/\\") != std::string_view::npos) {
        return "invalid suffix '" + std::string(value) +
               "' for --suffix (not empty, no '/' or '\\')";
    }
    options.backupSuffix = value;
    options.backup = true;
    return {};
}

// In the order of --help; an ambiguous prefix lists its options in this order.
constexpr OptionSpec optionTable[] = {
    {'t', "to", "FORMAT", "convert to FORMAT",
     [](Options& options, std::string_view value) {
         return setFormat(options.to, value, "--to", "unix, dos, cpm or msx");
     }},
    {'f', "from", "FORMAT", "the input's FORMAT, or 'auto' (default) to detect it",
     [](Options& options, std::string_view value) {
         if (value == "auto") {
             options.from.reset();
             return Problem{};
         }
         return setFormat(options.from, value, "--from", "auto, unix, dos, cpm or msx");
     }},
    {'c', "check", "", "change nothing; print formats, or what --to would change",
     assign<&Options::check, true>},
    {'b', "backup", "", "keep each original under its name plus the suffix",
     assign<&Options::backup, true>},
    {'S', "suffix", "SUFFIX", "back up with SUFFIX, not '~' (implies --backup)", setSuffix},
    {'o', "output", "FILE", "write the text to FILE and leave the input as it is",
     [](Options& options, std::string_view value) {
         options.output = value;
         return Problem{};
     }},
    {'r', "recursive", "", "convert the files under each directory named",
     assign<&Options::recursive, true>},
    {'j', "jobs", "N", "convert up to N files at once", setJobs},
    {'\0', "force", "", "convert files that look binary too (see below)",
     assign<&Options::force, true>},
    {'q', "quiet", "", "say nothing of skipped binary files, and no summary",
     assign<&Options::verbosity, Verbosity::quiet>},
    {'v', "verbose", "", "print what changed in each file, and a summary",
     assign<&Options::verbosity, Verbosity::verbose>},
    {'\0', "help", "", "display this help and exit", InfoRequest::help},
    {'\0', "version", "", "output version information and exit", InfoRequest::version},
};

bool takesValue(const OptionSpec& option) {
    return !option.valueName.empty();
}

// Why reading the command line stops early: an answer to give, or an error.
using Stop = std::variant<InfoRequest, UsageError>;

std::optional<Stop> meet(const OptionSpec& option, std::string_view value, Options& options) {
    if (const auto* request = std::get_if<InfoRequest>(&option.action)) {
        return *request;
    }
    if (Problem problem = std::get<SetField>(option.action)(options, value)) {
        return UsageError{*problem};
    }
    return {};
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
    const auto found = std::ranges::find_if(optionTable, [name](const OptionSpec& option) {
        return option.shortName != '\0' && option.shortName == name;
    });
    return found == std::ranges::end(optionTable) ? nullptr : found;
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
    for (const OptionSpec& option : optionTable) {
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

// One argument "--NAME" or "--NAME=VALUE", given without its "--".
std::optional<Stop> readLongOption(std::string_view typed, ArgumentQueue& queue, Options& options) {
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
        return meet(option, typed.substr(equals + 1), options);
    }
    if (!takesValue(option)) {
        return meet(option, {}, options);
    }
    if (queue.empty()) {
        return UsageError{"option " + quotedName + " requires an argument"};
    }
    return meet(option, queue.take(), options);
}

// One argument "-" followed by short options, given without its "-". An
// option that takes a value ends the bundle: the rest is its value.
std::optional<Stop> readShortOptions(std::string_view bundle, ArgumentQueue& queue,
                                     Options& options) {
    for (std::size_t at = 0; at < bundle.size(); ++at) {
        const std::string quotedName = std::string("'") + bundle[at] + "'";
        const OptionSpec* option = findShortOption(bundle[at]);
        if (option == nullptr) {
            return UsageError{"invalid option -- " + quotedName};
        }
        if (!takesValue(*option)) {
            if (auto stop = meet(*option, {}, options)) {
                return stop;
            }
            continue;
        }
        if (at + 1 < bundle.size()) {
            return meet(*option, bundle.substr(at + 1), options);
        }
        if (queue.empty()) {
            return UsageError{"option requires an argument -- " + quotedName};
        }
        return meet(*option, queue.take(), options);
    }
    return {};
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

// Those of options.h, in its order.
constexpr Rule rules[] = {
    {[](const Options& options) { return !options.to && !options.check; },
     "missing --to (or --check)"},
    {[](const Options& options) { return options.check && options.output; },
     "options --check and --output are mutually exclusive"},
    {[](const Options& options) { return options.check && options.backup; },
     "options --check and --backup are mutually exclusive"},
    {[](const Options& options) { return options.backup && options.output; },
     "options --backup and --output are mutually exclusive"},
    {[](const Options& options) { return options.output && options.recursive; },
     "options --output and --recursive are mutually exclusive"},
    {[](const Options& options) { return options.from && !options.to; },
     "--from works only with --to"},
    {[](const Options& options) { return options.force && !options.to; },
     "--force works only with --to"},
    {[](const Options& options) { return options.output && options.inputs.size() != 1; },
     "--output works with exactly one input"},
    {[](const Options& options) { return options.recursive && readsStandardInputOnly(options); },
     "--recursive needs a directory, not standard input"},
    {[](const Options& options) { return std::ranges::count(options.inputs, "-") > 1; },
     "standard input ('-') named more than once"},
};

std::optional<UsageError> firstBrokenRule(const Options& options) {
    for (const Rule& rule : rules) {
        if (rule.isBroken(options)) {
            return UsageError{std::string(rule.message)};
        }
    }
    return {};
}

// "  -t, --to=FORMAT" or "      --force": the left column of --help.
std::string optionColumn(const OptionSpec& option) {
    std::string column =
        option.shortName == '\0' ? "      --" : std::string("  -") + option.shortName + ", --";
    column += option.longName;
    if (takesValue(option)) {
        column += "=" + std::string(option.valueName);
    }
    return column;
}

std::string optionLines() {
    std::size_t width = 0;
    for (const OptionSpec& option : optionTable) {
        width = std::max(width, optionColumn(option).size());
    }
    std::string lines;
    for (const OptionSpec& option : optionTable) {
        std::string column = optionColumn(option);
        column.resize(width + 2, ' ');
        lines += column + std::string(option.description) + "\n";
    }
    return lines;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> files;
    ArgumentQueue queue(arguments);
    while (!queue.empty()) {
        const std::string& argument = queue.take();
        std::optional<Stop> stop;
        if (argument == "--") {
            const auto rest = queue.takeAll();
            files.insert(files.end(), rest.begin(), rest.end());
        } else if (argument.starts_with("--")) {
            stop = readLongOption(std::string_view(argument).substr(2), queue, options);
        } else if (argument.starts_with("-") && argument != "-") {
            stop = readShortOptions(std::string_view(argument).substr(1), queue, options);
        } else {
            files.push_back(argument);
        }
        if (stop) {
            return std::visit([](auto answer) { return ParseResult(std::move(answer)); }, *stop);
        }
    }
    if (!files.empty()) {
        options.inputs = std::move(files);
    }
    if (auto error = firstBrokenRule(options)) {
        return *error;
    }
    return options;
}

std::string helpText() {
    return "Usage: retrotext --to=FORMAT [OPTION]... [FILE]...\n"
           "  or:  retrotext --check [--to=FORMAT] [OPTION]... [FILE]...\n"
           "Convert each FILE in place to the text format FORMAT, or with --check,\n"
           "print the format of each FILE (with --to, what converting would change).\n"
           "\n"
           "With no FILE, or when FILE is -, read standard input and write the\n"
           "converted text to standard output.\n"
           "\n"
           "Mandatory arguments to long options are mandatory for short options too.\n" +
           optionLines() +
           "\n"
           "FORMAT is one of:\n"
           "  unix       lines end in LF\n"
           "  dos        lines end in CR LF\n"
           "  cpm, msx   CP/M and MSX text: lines end in CR LF, ^Z ends the text, and\n"
           "             ^Z fills its last 128-byte record (going to cpm, tabs\n"
           "             become blanks)\n"
           "\n"
           "--output takes a single input (with none given, standard input) and, as its\n"
           "FILE, - is standard output; it goes with none of --check, --backup and\n"
           "--recursive.  --recursive needs a FILE other than -, and - may be named\n"
           "only once.  --from and --force need --to.  Of -q and -v, the last one\n"
           "given counts.  A run over more than one FILE ends with a summary on\n"
           "standard error with -v, or where it is a terminal, but not with -q.\n"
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
