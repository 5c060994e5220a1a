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
    testing::feedInBlocks(survey, file, sizes);
    FormatDetector detector;
    testing::feedInBlocks(detector, file, sizes);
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
