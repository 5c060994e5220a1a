/*
 * Holds the table of conversion settings and the functions that put their values into a
 * ConversionRequest. A caller takes a row from conversionSettings() or findConversionSetting() and
 * calls its apply with the value and the row itself, which supplies the name and choices for
 * messages. An empty SettingProblem means that the value was taken; otherwise it holds the error's
 * text. Each row is applied without regard to the others, so impossibleRequest() checks what
 * depends on several of them, once the request is filled in.
 */
#include "formats/conversion_settings.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "filters/charset.h"
#include "filters/charset_table.h"
#include "filters/tab_expand_filter.h"
#include "formats/failure_words.h"
#include "formats/text_format.h"

namespace retrotext {
namespace {

// The formats that --to names, as the formats name them.
constexpr auto targetChoices = [] {
    // The array takes its size and its names from commandLineFormats, so a format added there
    // becomes a choice here, in messages and in sourceChoices too.
    std::array<std::string_view, commandLineFormats.size()> names{};
    std::transform(commandLineFormats.begin(), commandLineFormats.end(), names.begin(),
                   [](const FormatName& format) { return format.name; });
    return names;
}();

// --from's: detection, then the formats.
constexpr auto sourceChoices = [] {
    // The initializer fills only the first place, with "auto"; the copy has to start at the second
    // to keep it.
    std::array<std::string_view, targetChoices.size() + 1> names{detectFormat};
    std::copy(targetChoices.begin(), targetChoices.end(), names.begin() + 1);
    return names;
}();

// These are for show: setTabs() leaves the reading to parseTabRule(), since "expand=N" stands for
// many values and matches none of them literally.
constexpr std::string_view tabChoices[] = {"blank", "keep", "expand", "expand=N"};

constexpr auto charsetChoices = [] {
    std::array<std::string_view, charsetNames.size()> names{};
    std::transform(charsetNames.begin(), charsetNames.end(), names.begin(),
                   [](const CharsetName& charset) { return charset.name; });
    return names;
}();

// In ASCII alone, so that no locale makes "DOS" another word.
bool sameIgnoringCase(std::string_view one, std::string_view other) {
    const auto lower = [](char letter) {
        return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
    };
    // Given both ends of both texts, std::equal also compares their lengths, so "un" does not pass
    // for "unix" and neither text is read past its end.
    return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                      [&lower](char a, char b) { return lower(a) == lower(b); });
}

// The choice that value names whole, spelled as the table spells it.
std::optional<std::string_view> findChoice(std::span<const std::string_view> choices,
                                           std::string_view value) {
    const auto found =
        std::find_if(choices.begin(), choices.end(),
                     [value](std::string_view choice) { return sameIgnoringCase(choice, value); });
    // The view returned points into the table, not into the value, so it stays valid after the
    // value is gone.
    return found == choices.end() ? std::nullopt : std::optional(*found);
}

// "invalid format 'x' for --to (unix, dos, cpm, msx or mac)", with `rest` after
// the choices.
SettingProblem invalidValue(std::string_view kind, std::string_view value,
                            const ConversionSetting& setting, std::string_view rest = {}) {
    return "invalid " + std::string(kind) + " '" + std::string(value) + "' for --" +
           std::string(setting.name) + " (" + choicesInWords(setting.choices) + std::string(rest) +
           ")";
}

SettingProblem setTarget(ConversionRequest& request, std::string_view value,
                         const ConversionSetting& setting) {
    const std::optional<std::string_view> choice = findChoice(setting.choices, value);
    if (!choice) {
        return invalidValue("format", value, setting);
    }
    // Dereferencing is right only as long as parseTextFormat() knows each name in
    // commandLineFormats, from which the choices are made.
    request.target = *parseTextFormat(*choice);
    return {};
}

SettingProblem setSource(ConversionRequest& request, std::string_view value,
                         const ConversionSetting& setting) {
    const std::optional<std::string_view> choice = findChoice(setting.choices, value);
    if (!choice) {
        return invalidValue("format", value, setting);
    }
    // An exact comparison is enough even for "AUTO", as findChoice() has returned the table's own
    // spelling. Storing none also undoes a source set earlier.
    request.source = *choice == detectFormat ? std::nullopt : parseTextFormat(*choice);
    return {};
}

// Its choices are the modes' names as parseTabRule() reads them, expand=N
// for expand with any width of tab stops that it takes.
SettingProblem setTabs(ConversionRequest& request, std::string_view value,
                       const ConversionSetting& setting) {
    // The result is stored before it is checked, so a refused value leaves the request without a
    // tab rule, even if it had one before.
    request.tabs = parseTabRule(value);
    if (!request.tabs) {
        return invalidValue("tab mode", value, setting,
                            ", N from 1 to " + std::to_string(TabExpandFilter::maxWidth));
    }
    return {};
}

SettingProblem setForce(ConversionRequest& request, std::string_view, const ConversionSetting&) {
    request.force = true;
    return {};
}

SettingProblem setCharset(ConversionRequest& request, std::string_view value,
                          const ConversionSetting& setting) {
    // This searches charsetNames rather than the row's choices, because the entry found also gives
    // the Charset to store.
    const auto found = std::find_if(
        charsetNames.begin(), charsetNames.end(),
        [value](const CharsetName& name) { return sameIgnoringCase(name.name, value); });
    if (found == charsetNames.end()) {
        return invalidValue("character set", value, setting);
    }
    request.charset = found->charset;
    return {};
}

// The one character that text spells in UTF-8, in its shortest form; none
// where it spells none, more than one, or something that is no UTF-8.
std::optional<char32_t> onlyCharacter(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<unsigned char>(text.front());
    // The first byte tells the length. 80h to BFh only continue a character, C0h and C1h could
    // only begin a form longer than needed, and from F5h on the result would lie past 10FFFFh;
    // these get 0 and are refused.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || text.size() != length) {
        return std::nullopt;
    }
    // The mask keeps the lead byte's own bits: 1Fh for two bytes, 0Fh for three, 07h for four. For
    // C3h A9h, C3h gives 3, and the loop makes it 3 * 64 + 29h = E9h.
    char32_t character = length == 1 ? lead : lead & (0x7FU >> length);
    for (const char next : text.substr(1)) {
        const auto byte = static_cast<unsigned char>(next);
        if ((byte & 0xC0U) != 0x80U) {
            return std::nullopt;
        }
        character = character << 6U | (byte & 0x3FU);
    }
    // Indexed by length: the lowest character that needs so many bytes. E0h 80h 80h passes the
    // checks above but yields 0, below 800h, and is refused here.
    constexpr char32_t shortestFrom[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
    // The upper limit is still needed after the check of the lead byte: F4h 90h 80h 80h comes to
    // 110000h.
    if (character < shortestFrom[length] || surrogate || character > 0x10FFFF) {
        return std::nullopt;
    }
    return character;
}

// C0, DEL and C1, Unicode's control characters.
bool isControl(char32_t character) {
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

SettingProblem setSubstitute(ConversionRequest& request, std::string_view value,
                             const ConversionSetting& setting) {
    const std::optional<char32_t> character = onlyCharacter(value);
    if (!character || isControl(*character)) {
        return "invalid substitute '" + std::string(value) + "' for --" +
               std::string(setting.name) + " (one character, no control character)";
    }
    request.substitute = *character;
    return {};
}

// The order of the rows matters to callers that report the first setting given, and each row's
// function must suit its choices, as setTarget() and setSource() look values up in them.
constexpr auto settings = std::to_array<ConversionSetting>({
    {"to", "FORMAT", SettingValue::required, "convert to FORMAT", targetChoices, {}, setTarget},
    {"from", "FORMAT", SettingValue::required, "the inputs' FORMAT; auto detects each file's",
     sourceChoices, detectFormat, setSource},
    {"force",
     "",
     SettingValue::none,
     "convert files that look binary too (see below)",
     {},
     {},
     setForce},
    {"tabs", "MODE", SettingValue::required, "what each tab becomes", tabChoices, targetsTabRule,
     setTabs},
    {"charset", "NAME", SettingValue::required,
     "character set of the old machine's side: decoded going to unix, encoded coming from it",
     charsetChoices, "none", setCharset},
    {"substitute",
     "C",
     SettingValue::optional,
     "write C for each character that the other side has none for",
     {},
     defaultSubstitute,
     setSubstitute},
});

}  // namespace

std::span<const ConversionSetting> conversionSettings() {
    return settings;
}

// Unlike a value, the name must match in letter case too, and comes without "--". The pointer
// leads into the static table, so the caller must not free it.
const ConversionSetting* findConversionSetting(std::string_view name) {
    const auto found =
        std::find_if(settings.begin(), settings.end(),
                     [name](const ConversionSetting& setting) { return setting.name == name; });
    return found == settings.end() ? nullptr : &*found;
}

// A substitute is written in the target's characters: going to an old
// format, the set must have a byte for it.
SettingProblem impossibleRequest(const ConversionRequest& request) {
    if (request.charset == Charset::wordStar && request.target != TextFormat::unixText) {
        return "wordstar is only decoded (--to=unix)";
    }
    const CharsetTable* table = charsetTable(request.charset);
    const bool encodes = table != nullptr && request.target != TextFormat::unixText;
    // A substitute below 80h, such as the default "?", passes without a look at the table.
    // setSubstitute() cannot make this check, as the target or character set may be set after it.
    if (encodes && request.substitute && *request.substitute >= 0x80 &&
        encodingOf(*table, *request.substitute) == nullptr) {
        return "invalid substitute '" + utf8Text(*request.substitute) +
               "' for --substitute (no byte for it in " +
               std::string(charsetName(request.charset)) + ")";
    }
    return {};
}

std::string choicesInWords(std::span<const std::string_view> choices) {
    std::string words;
    for (std::size_t at = 0; at < choices.size(); ++at) {
        if (at > 0) {
            // " or " goes only before the last choice: two give "a or b", three "a, b or c". A
            // single choice stands alone, and none give an empty text.
            words += at + 1 == choices.size() ? " or " : ", ";
        }
        words += choices[at];
    }
    return words;
}

}  // namespace retrotext
