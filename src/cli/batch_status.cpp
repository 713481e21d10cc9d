// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_status.h"

#include "cli/exit_status.h"

namespace kalvory {

int BatchExitStatus(std::span<const int> tableStatuses, bool heldBack, bool batchFailed) {
  bool refused = false;
  // The loop adds to batchFailed as it goes. Any status other than done or refused, even an
  // unknown value, counts as a failure.
  for (const int status : tableStatuses) {
    if (status == kExitRefused) {
      refused = true;
    } else if (status != kExitDone) {
      batchFailed = true;
    }
  }
  if (batchFailed) return kExitFailure;
  if (refused) return kExitRefused;
  // A held-back calibration ranks below refusal: statuses {kExitDone, kExitRefused} with heldBack
  // give kExitRefused.
  return heldBack ? kExitFailure : kExitDone;
}

}  // namespace kalvory
