#include "formats/format_texts.h"
#include "formats/text_survey.h"
#include "fuzz/filter_fuzz.h"

// Detection: however a file comes in blocks (of sizes the input itself
// chooses), a survey and a detector find what one block of all of it shows,
// and the format is the one its rules, written out plainly, give. The
// signatures read only the bytes they are given, whatever those are.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace retrotext;
    if (size < 2) {
        return 0;
    }
    const std::size_t sizes[] = {1u + data[0] * 131u, 1u + data[1]};
    const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
    TextSurvey whole;
    whole.add(testing::bytesOf(file));
    TextSurvey survey;
    FormatDetector detector;
    for (std::size_t at = 0, turn = 0; at < file.size(); ++turn) {
        const std::size_t n = std::min(sizes[turn % 2], file.size() - at);
        survey.add(testing::bytesOf(file).subspan(at, n));
        detector.add(testing::bytesOf(file).subspan(at, n));
        at += n;
    }
    if (!(survey.evidence() == whole.evidence()) || !(detector.evidence() == whole.evidence())) {
        fuzzing::fail("the evidence depends on how the file comes in blocks");
    }
    for (bool force : {false, true}) {
        if (whole.detectedFormat(force) != testing::detectedByTheRules(file, force)) {
            fuzzing::fail("the format detected is not the one the rules give");
        }
    }
    return 0;
}
