/*
 * Puts the counts of a survey into one line of English, without reading or converting a byte
 * itself. describeSurvey() tells what a file holds: it gathers phrases in a fixed order and joins
 * them with commas. describeChanges() tells what a conversion does: it goes through changesMade()
 * to changePhrases(), which asks the conversion plan for its filters and matches each one with the
 * counts it would affect. An empty string or list stands for "nothing to say" on the way up, and
 * at the top it becomes the "already ..." answer.
 */
#include "formats/survey_description.h"

#include <algorithm>
#include <vector>

#include "formats/failure_words.h"

namespace retrotext {
namespace {

// "1 tab", "2 tabs".
std::string counted(std::uint64_t n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            // The separator goes before an item, so the first gets none. Of three items, the
            // second gets ", " and the third, where i + 1 is the size, gets " and ".
            list += i + 1 == items.size() ? " and " : ", ";
        }
        list += items[i];
    }
    return list;
}

// "120 CR LF and 3 LF line ends"; "1 CR line end".
std::string lineEndsPhrase(const LineEnds& ends) {
    std::vector<std::string> kinds;
    // The order of the pairs is the order of the kinds in the phrase. All three must have one
    // type, or the braced list does not compile in the loop.
    for (const auto& [count, name] :
         {std::pair{ends.crLf, "CR LF"}, std::pair{ends.lf, "LF"}, std::pair{ends.cr, "CR"}}) {
        if (count > 0) {
            kinds.push_back(std::to_string(count) + " " + name);
        }
    }
    if (kinds.empty()) {
        return "no line ends";
    }
    // Singular or plural goes by the total, not by the last count named: 1 CR LF and 1 LF give "1
    // CR LF and 1 LF line ends".
    return listed(kinds) + (ends.total() == 1 ? " line end" : " line ends");
}

std::string tabsPhrase(std::uint64_t tabs) {
    return tabs == 0 ? "no tabs" : counted(tabs, "tab");
}

// Offsets count from 0 and the words from 1, so offset 16 reads "byte 17".
std::string byteNumber(std::uint64_t offset) {
    return "byte " + std::to_string(offset + 1);
}

// Nothing for a text in ASCII; else "UTF-8 byte-order mark" where it begins
// with one, "1234 bytes above 7Fh", and "valid UTF-8" or "not UTF-8 at byte
// 17".
std::vector<std::string> characterPhrases(const Utf8Check& characters) {
    // Leaving here cannot miss a byte-order mark, as all three bytes of the UTF-8 one are above
    // 7Fh.
    if (characters.bytesAbove7F() == 0) {
        return {};
    }
    std::vector<std::string> phrases;
    if (characters.startsWithByteOrderMark()) {
        phrases.emplace_back("UTF-8 byte-order mark");
    }
    phrases.push_back(counted(characters.bytesAbove7F(), "byte") + " above 7Fh");
    const std::optional<std::uint64_t> invalid = characters.firstInvalid();
    phrases.push_back(invalid ? "not UTF-8 at " + byteNumber(*invalid) : "valid UTF-8");
    return phrases;
}

std::string endMarkPhrase(const FormatEvidence& evidence) {
    if (!evidence.firstEndMark) {
        return "no end mark";
    }
    // The offset counts the bytes before the mark, and the 1 is the mark itself: of 9984 bytes
    // with the mark at offset 9875, 108 come after it.
    const std::uint64_t after = evidence.size - *evidence.firstEndMark - 1;
    return "end mark at " + byteNumber(*evidence.firstEndMark) + " with " +
           (after == 0 ? "nothing" : counted(after, "byte")) + " after it";
}

// An empty file is said to be so, and no more: it has no records to speak of.
std::string sizePhrase(const TextSurvey& survey) {
    const std::string bytes = counted(survey.size(), "byte");
    if (survey.size() == 0) {
        return bytes;
    }
    if (!survey.inWholeRecords()) {
        return bytes + ", not whole 128-byte records";
    }
    // Exact, since sizes that are not whole records have returned above: 9984 bytes make 78. The
    // phrases spell out 128 by hand, so they must change along with recordSize.
    const std::uint64_t records = survey.size() / TextSurvey::recordSize;
    return bytes + " in " + std::to_string(records) +
           (records == 1 ? " whole 128-byte record" : " whole 128-byte records");
}

// The phrases joined: "a, b, c".
std::string joined(const std::vector<std::string>& phrases) {
    std::string text;
    for (const std::string& phrase : phrases) {
        // An empty phrase after the first would leave a stray ", ", so callers must keep empty
        // phrases out of the list.
        text += (text.empty() ? "" : ", ") + phrase;
    }
    return text;
}

bool uses(std::span<const FilterKind> filters, FilterKind kind) {
    return std::find(filters.begin(), filters.end(), kind) != filters.end();
}

// What of a file a conversion's filters change: its text, or every byte
// where no filter cuts it at its end mark.
struct Changed {
    LineEnds lineEnds;
    std::uint64_t tabs = 0;
};

// The survey counts the text and what follows it apart. With 40 LF in the text and 2 after it, a
// conversion that cuts at the end mark changes 40, and one that does not changes 42.
Changed changedBytes(const TextSurvey& survey, bool cutAtEndMark) {
    Changed changed{survey.lineEnds(), survey.tabs()};
    if (!cutAtEndMark) {
        const ByteTally after = survey.afterText();
        changed.lineEnds.crLf += after.lineEnds.crLf;
        changed.lineEnds.lf += after.lineEnds.lf;
        changed.lineEnds.cr += after.lineEnds.cr;
        changed.tabs += after.tabs;
    }
    return changed;
}

// Empty for tabs that are kept, which the caller's add() then drops.
std::string tabsChangePhrase(std::uint64_t tabs, const TabRule& rule) {
    switch (rule.mode) {
        case TabMode::keep:
            break;
        case TabMode::oneBlank:
            return tabs == 1 ? "1 tab to a blank" : std::to_string(tabs) + " tabs to blanks";
        case TabMode::expand:
            return counted(tabs, "tab") + " expanded to stops every " + std::to_string(rule.width) +
                   " columns";
    }
    return {};
}

// The end mark, and the bytes after it, from the end mark on.
std::uint64_t tailSize(const FormatEvidence& evidence) {
    // Counts the mark too, so it is one more than the count in endMarkPhrase(), and 0 can only
    // mean that there is no end mark.
    return evidence.firstEndMark ? evidence.size - *evidence.firstEndMark : 0;
}

// Nothing where there is no end mark to cut at.
std::string endMarkCutPhrase(std::uint64_t tail) {
    if (tail <= 1) {
        return tail == 0 ? std::string{} : "end mark dropped";
    }
    return "end mark and " + counted(tail - 1, "byte") + " after it dropped";
}

// Whether the file ends in the end marks that its converted text is to end
// in: as many as fill its last record, and nothing else. The text grows by
// a byte for each line end `widened`, and by what tabs expanded add, which
// only the conversion can tell.
bool paddedAsConverted(const TextSurvey& survey, const Changed& changed, const TabRule& rule,
                       std::uint64_t widened) {
    const FormatEvidence evidence = survey.evidence();
    const std::uint64_t tail = tailSize(evidence);
    // The tail must consist of end marks alone, the first included. Expanded tabs make the
    // converted length unknown, so the answer is then no, even if the padding would turn out the
    // same.
    if (tail == 0 || survey.afterText().endMarks != tail ||
        (rule.mode == TabMode::expand && changed.tabs > 0)) {
        return false;
    }
    const std::uint64_t converted = *evidence.firstEndMark + widened;
    // A text of 300 bytes that does not grow leaves 44 in its last record and needs 84 marks. A
    // text that fills its records exactly needs 128, a whole record of marks, not none. Growth
    // counts: 100 bytes with 10 line ends widened come to 110 and need 18 marks, so a file padded
    // with 28 does not match.
    return tail == TextSurvey::recordSize - converted % TextSurvey::recordSize;
}

// Meant only for conversions that write whole records. It has three outcomes: padding added where
// there was no end mark, nothing where the tail is already right, and padding redone otherwise.
std::string paddingPhrase(const TextSurvey& survey, const Changed& changed, const TabRule& rule,
                          std::uint64_t widened) {
    if (tailSize(survey.evidence()) == 0) {
        return "end mark and padding to whole 128-byte records added";
    }
    return paddedAsConverted(survey, changed, rule, widened)
               ? std::string{}
               : "padding after the end mark redone to whole 128-byte records";
}

// The order of the add() calls is the order of the words in the report. Counts come from the
// survey; only substitutions and a dropped byte-order mark come from the notes, so with default
// notes those two phrases stay out.
std::vector<std::string> changePhrases(const TextSurvey& survey, TextFormat source,
                                       const ConversionRequest& request, const FilterNotes& notes) {
    const std::vector<FilterKind> filters = ConversionPlan(request).filtersFor(source).kinds;
    const bool toRecords =
        uses(filters, FilterKind::cpmRecord) || uses(filters, FilterKind::cpmRecordKeepingTabs);
    // Either record filter counts as a cut at the end mark, so line ends and tabs after the mark
    // are then left out of the counts.
    const bool cut = toRecords || uses(filters, FilterKind::endMarkCut);
    const Changed changed = changedBytes(survey, cut);
    const TabRule rule = tabRuleOf(request);
    std::vector<std::string> phrases;
    // The phrase is built before the call even where `happens` is false, so each expression passed
    // in must be able to cope with counts of 0.
    const auto add = [&](bool happens, std::string phrase) {
        if (happens && !phrase.empty()) {
            phrases.push_back(std::move(phrase));
        }
    };
    const std::string charset(charsetName(request.charset));
    add(uses(filters, FilterKind::charsetEncode), "encoded into " + charset);
    const bool strips = uses(filters, FilterKind::crStrip);
    add(strips && changed.lineEnds.crLf > 0,
        std::to_string(changed.lineEnds.crLf) + " CR LF to LF");
    add(strips && changed.lineEnds.cr > 0, counted(changed.lineEnds.cr, "bare CR") + " dropped");
    const bool widensLf = uses(filters, FilterKind::lfWiden);
    add(widensLf && changed.lineEnds.lf > 0, std::to_string(changed.lineEnds.lf) + " LF to CR LF");
    // This filter turns each CR into LF, also the one within a CR LF: 5 bare CR and 2 CR LF give
    // "7 CR to LF".
    const std::uint64_t crs = changed.lineEnds.cr + changed.lineEnds.crLf;
    add(uses(filters, FilterKind::crToLf) && crs > 0, std::to_string(crs) + " CR to LF");
    const bool narrows = uses(filters, FilterKind::lfToCr);
    add(narrows && changed.lineEnds.crLf > 0,
        std::to_string(changed.lineEnds.crLf) + " CR LF to CR");
    add(narrows && changed.lineEnds.lf > 0, std::to_string(changed.lineEnds.lf) + " LF to CR");
    const bool widensCr = uses(filters, FilterKind::crWiden);
    add(widensCr && changed.lineEnds.cr > 0, std::to_string(changed.lineEnds.cr) + " CR to CR LF");
    // No filter is looked up here: the tab rule alone decides, and a rule that keeps tabs gives an
    // empty phrase.
    add(changed.tabs > 0, tabsChangePhrase(changed.tabs, rule));
    // Excludes the padding phrase below, so the end mark is spoken of at most once.
    add(cut && !toRecords, endMarkCutPhrase(tailSize(survey.evidence())));
    // One byte for each bare LF or CR that becomes CR LF; a CR LF already there adds nothing. It
    // must count just what the two widening filters do, or paddedAsConverted() compares with the
    // wrong length.
    const std::uint64_t widened =
        (widensLf ? changed.lineEnds.lf : 0) + (widensCr ? changed.lineEnds.cr : 0);
    add(toRecords, paddingPhrase(survey, changed, rule, widened));
    add(uses(filters, FilterKind::charsetDecode) || uses(filters, FilterKind::wordStarDecode),
        "decoded from " + charset);
    add(notes.substitutions > 0, counted(notes.substitutions, "character") + " substituted");
    add(notes.byteOrderMarkDropped, "byte-order mark dropped");
    return phrases;
}

}  // namespace

std::string alreadyIn(TextFormat target) {
    return "already " + std::string(formatName(target));
}

std::string changesMade(const TextSurvey& survey, TextFormat source,
                        const ConversionRequest& request, const FilterNotes& notes) {
    return joined(changePhrases(survey, source, request, notes));
}

std::string describeChanges(const TextSurvey& survey, TextFormat source,
                            const ConversionRequest& request, const FilterNotes& notes) {
    const std::string changes = changesMade(survey, source, request, notes);
    // Goes by the changes alone, not by comparing the formats: a source of another format in which
    // nothing would change is also reported as already in the target format.
    if (changes.empty()) {
        return alreadyIn(request.target);
    }
    return std::string(formatName(source)) + " -> " + std::string(formatName(request.target)) +
           ": " + changes;
}

std::string describeSurvey(const TextSurvey& survey) {
    const FormatEvidence evidence = survey.evidence();
    std::vector<std::string> phrases{lineEndsPhrase(survey.lineEnds()), tabsPhrase(survey.tabs())};
    if (evidence.wordStar.sayWordStar()) {
        // Put in front, as the list starts out with the line ends and tabs in it.
        phrases.insert(phrases.begin(), "WordStar document");
    }
    // A survey without a character check says nothing of characters, which reads the same as one
    // that found plain ASCII.
    if (survey.characters()) {
        const std::vector<std::string> characters = characterPhrases(*survey.characters());
        phrases.insert(phrases.end(), characters.begin(), characters.end());
    }
    if (evidence.nulInText()) {
        // Reading firstNul relies on the test above: nulInText() must hold only where a NUL was
        // found.
        phrases.push_back("first NUL at " + byteNumber(*evidence.firstNul));
    }
    phrases.push_back(endMarkPhrase(evidence));
    phrases.push_back(sizePhrase(survey));
    return joined(phrases);
}

}  // namespace retrotext
