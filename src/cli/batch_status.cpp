// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_status.h"

#include "cli/single_fit.h"

namespace kalvory {

int BatchExitStatus(std::span<const int> tableStatuses, bool batchFailed) {
  bool refused = false;
  for (const int status : tableStatuses) {
    if (status == kExitNotFittable) {
      refused = true;
    } else if (status != kExitFitted) {
      batchFailed = true;
    }
  }
  if (batchFailed) return kExitFailure;
  return refused ? kExitNotFittable : kExitFitted;
}

}  // namespace kalvory
