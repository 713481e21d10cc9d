// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

namespace kalvory {

// The exit status of a batch from the exit statuses of its tables, each as
// a one-table fit returns it (kExitDone, kExitRefused or kExitFailure
// of cli/single_fit.h), and whether anything outside the tables failed (the
// summary or the output folder could not be written).
//
// A failure comes first, since some result the caller asked for is then
// missing or stale whatever the tables were: kExitFailure when the batch
// failed, or any table did, or a table's status is none of the three. Next
// kExitRefused when any table was refused, then kExitFailure when a table's
// calibration was held back (`heldBack`, its table not in `tableStatuses`).
// kExitDone when every table was fitted and kept.
int BatchExitStatus(std::span<const int> tableStatuses, bool heldBack, bool batchFailed);

}  // namespace kalvory
