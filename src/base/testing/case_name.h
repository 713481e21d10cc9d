#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kalvory::testing {

// Names the cases of a parameterised test after their `name` field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace kalvory::testing
