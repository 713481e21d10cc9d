// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kalvory {

// The exit statuses of the command line, for --fit (one table or a batch)
// and --read alike. Unscoped, so that main returns them as they are.
enum ExitStatus : int {
  kExitDone = 0,     // everything was done: every table fitted, every value read
  kExitFailure = 1,  // anything else, such as a failed fit or output that cannot be written
  kExitRefused = 2,  // bad input: a command line, a table or a calibration file that cannot be
                     // used, or a value that is no number
};

}  // namespace kalvory
