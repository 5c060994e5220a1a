#pragma once

// The settings of a conversion that the command line and the web page share:
// one table, which retrotext's option parser, its --help and manual page, and
// the web page's controls read alike. Each row tells how its value goes into
// a ConversionRequest, so that a value means the same wherever it is given.
//
// A value chosen from a list must be spelled whole, in any letter case (no
// prefixes, as the names are short and a new one could make one ambiguous);
// the tab mode expand=N takes N in digits. A substitute is one character,
// given in UTF-8, and no control character, which would be taken for the
// text's own line ends and tabs.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/conversion_plan.h"

namespace retrotext {

// How a setting takes its value.
enum class SettingValue {
    none,      // a switch: given or not
    required,  // always given a value
    optional,  // given a value or not; without one, its default
};

struct ConversionSetting;

// What a setting says of a value that it cannot take: the message of the
// usage error; none where the value went into the request.
using SettingProblem = std::optional<std::string>;
using ApplySetting = SettingProblem (*)(ConversionRequest& request, std::string_view value,
                                        const ConversionSetting& setting);

struct ConversionSetting {
    std::string_view name;       // the long option without "--", the web page's key
    std::string_view valueName;  // what --help calls its value; empty for a switch
    SettingValue value;
    std::string_view help;  // its line of --help, before its choices and default
    // The only values it takes, in any letter case; empty: any of its kind.
    std::span<const std::string_view> choices;
    // In words: where it is not given, or, for an optional value, the value
    // it takes where given none; empty: none.
    std::string_view byDefault;
    // Puts a value into the request; a switch is given an empty value, and
    // an optional value where given none, its default.
    ApplySetting apply;
};

// --from's choice that detects each file's format, its default.
inline constexpr std::string_view detectFormat = "auto";
// What --tabs gives where it is not given: the target's own rule.
inline constexpr std::string_view targetsTabRule = "blank going to cpm, else keep";
// What --substitute writes where it is given no character.
inline constexpr std::string_view defaultSubstitute = "?";

// Every setting. A command line that gives some without --to is told of the
// first of them in this order.
std::span<const ConversionSetting> conversionSettings();

// The setting of that name; none for any other name.
const ConversionSetting* findConversionSetting(std::string_view name);

// What a request asks that no conversion does, as a usage error says it:
// wordstar, which is only decoded, going to another format than unix; a
// substitute that the set it would be encoded into has no byte for. None
// where it asks nothing of the kind.
SettingProblem impossibleRequest(const ConversionRequest& request);

// "unix, dos, cpm, msx or mac": choices as messages and --help list them.
std::string choicesInWords(std::span<const std::string_view> choices);

}  // namespace retrotext
