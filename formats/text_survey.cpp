#include "formats/text_survey.h"

namespace retrotext {

LineEnds TextSurvey::lineEnds() const {
    const scan::GroupCounts& counts = scanner_.counts();
    return {counts.crLfs, counts.lineFeeds - counts.crLfs, counts.carriageReturns - counts.crLfs};
}

}  // namespace retrotext
