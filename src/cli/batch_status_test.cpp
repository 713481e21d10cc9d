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
      {"all_fitted", {kExitDone, kExitDone, kExitDone}, false, kExitDone},
      {"one_refused_in_the_middle", {kExitDone, kExitRefused, kExitDone}, false, kExitRefused},
      {"all_refused", {kExitRefused, kExitRefused}, false, kExitRefused},
      {"a_table_failed", {kExitDone, kExitFailure, kExitDone}, false, kExitFailure},
      {"refused_and_failed", {kExitRefused, kExitFailure}, false, kExitFailure},
      {"summary_not_written", {kExitDone, kExitDone}, true, kExitFailure},
      {"refused_and_summary_not_written", {kExitRefused, kExitDone}, true, kExitFailure},
      {"unknown_table_status", {kExitDone, 7}, false, kExitFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BatchExitStatus(c.tables, c.batchFailed), c.status) << c.name;
  }
}

}  // namespace
}  // namespace kalvory
