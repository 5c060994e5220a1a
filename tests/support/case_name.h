#pragma once

#include <gtest/gtest.h>

#include <string>

namespace retrotext::testing {

// Names each case of a table by its `name` field, so test names stay stable.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace retrotext::testing
