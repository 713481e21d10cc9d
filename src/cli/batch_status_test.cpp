// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_status.h"

#include <gtest/gtest.h>

#include <vector>

#include "cli/single_fit.h"

namespace kalvory {
namespace {

// Checks BatchExitStatus against a table of cases, each giving the tables' statuses, whether a
// calibration was held back, whether the batch itself failed, and the status expected. The cases
// fix the ranking. Any failure, an unknown table status such as 7, or a failed batch wins over a
// refusal. A refusal wins over a held-back calibration. A held-back calibration alone, even with
// no tables, still ends with kExitFailure.
TEST(BatchExitStatus, AFailureComesBeforeARefusalWhichComesBeforeAHeldBackCalibration) {
  struct Case {
    const char* name;
    std::vector<int> tables;
    bool heldBack;
    bool batchFailed;
    int status;
  };
  const std::vector<Case> cases = {
      {"all_fitted", {kExitDone, kExitDone, kExitDone}, false, false, kExitDone},
      {"one_refused_in_the_middle",
       {kExitDone, kExitRefused, kExitDone},
       false,
       false,
       kExitRefused},
      {"all_refused", {kExitRefused, kExitRefused}, false, false, kExitRefused},
      {"a_table_failed", {kExitDone, kExitFailure, kExitDone}, false, false, kExitFailure},
      {"refused_and_failed", {kExitRefused, kExitFailure}, false, false, kExitFailure},
      {"summary_not_written", {kExitDone, kExitDone}, false, true, kExitFailure},
      {"refused_and_summary_not_written", {kExitRefused, kExitDone}, false, true, kExitFailure},
      {"unknown_table_status", {kExitDone, 7}, false, false, kExitFailure},
      {"held_back", {kExitDone}, true, false, kExitFailure},
      {"held_back_and_refused", {kExitDone, kExitRefused}, true, false, kExitRefused},
      {"held_back_alone", {}, true, false, kExitFailure},
  };
  for (const Case& c : cases) {
    // The case's name goes with any mismatch, so the failing row can be told from the others.
    EXPECT_EQ(BatchExitStatus(c.tables, c.heldBack, c.batchFailed), c.status) << c.name;
  }
}

}  // namespace
}  // namespace kalvory
