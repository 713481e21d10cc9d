// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_status.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/single_fit.h"

namespace kalvory {
namespace {

TEST(BatchExitStatus, AFailureComesBeforeARefusal) {
  struct Case {
    const char* name;
    std::vector<int> tables;
    bool batchFailed;
    int status;
  };
  const std::vector<Case> cases = {
      {"all_fitted", {kExitFitted, kExitFitted, kExitFitted}, false, kExitFitted},
      {"one_refused_in_the_middle",
       {kExitFitted, kExitNotFittable, kExitFitted},
       false,
       kExitNotFittable},
      {"all_refused", {kExitNotFittable, kExitNotFittable}, false, kExitNotFittable},
      {"a_table_failed", {kExitFitted, kExitFailure, kExitFitted}, false, kExitFailure},
      {"refused_and_failed", {kExitNotFittable, kExitFailure}, false, kExitFailure},
      {"summary_not_written", {kExitFitted, kExitFitted}, true, kExitFailure},
      {"refused_and_summary_not_written", {kExitNotFittable, kExitFitted}, true, kExitFailure},
      {"unknown_table_status", {kExitFitted, 7}, false, kExitFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BatchExitStatus(c.tables, c.batchFailed), c.status) << c.name;
  }
}

}  // namespace
}  // namespace kalvory
