#include "formats/survey_description.h"

#include <vector>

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
            list += i + 1 == items.size() ? " and " : ", ";
        }
        list += items[i];
    }
    return list;
}

// "120 CR LF and 3 LF line ends"; "1 CR line end".
std::string lineEndsPhrase(const LineEnds& ends) {
    std::vector<std::string> kinds;
    for (const auto& [count, name] :
         {std::pair{ends.crLf, "CR LF"}, std::pair{ends.lf, "LF"}, std::pair{ends.cr, "CR"}}) {
        if (count > 0) {
            kinds.push_back(std::to_string(count) + " " + name);
        }
    }
    if (kinds.empty()) {
        return "no line ends";
    }
    return listed(kinds) + (ends.total() == 1 ? " line end" : " line ends");
}

std::string tabsPhrase(std::uint64_t tabs) {
    return tabs == 0 ? "no tabs" : counted(tabs, "tab");
}

std::string byteNumber(std::uint64_t offset) {
    return "byte " + std::to_string(offset + 1);
}

std::string endMarkPhrase(const FormatEvidence& evidence) {
    if (!evidence.firstEndMark) {
        return "no end mark";
    }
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
    const std::uint64_t records = survey.size() / TextSurvey::recordSize;
    return bytes + " in " + std::to_string(records) +
           (records == 1 ? " whole 128-byte record" : " whole 128-byte records");
}

}  // namespace

std::string describeSurvey(const TextSurvey& survey) {
    const FormatEvidence evidence = survey.evidence();
    std::vector<std::string> phrases{lineEndsPhrase(survey.lineEnds()), tabsPhrase(survey.tabs())};
    if (evidence.nulInText()) {
        phrases.push_back("first NUL at " + byteNumber(*evidence.firstNul));
    }
    phrases.push_back(endMarkPhrase(evidence));
    phrases.push_back(sizePhrase(survey));
    std::string description;
    for (const std::string& phrase : phrases) {
        description += (description.empty() ? "" : ", ") + phrase;
    }
    return description;
}

}  // namespace retrotext
