// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"

namespace kalvory {

// A fit is flagged when its analysis cannot vouch for it: the search stopped
// short of the least-squares optimum (kWarningBetterFitExists), or the points
// cannot tell the parameters apart (kWarningIllConditioned). Its numbers may
// be far from the sensor's, so no front end keeps it (a calibration file, a
// history entry, the calibration used for reading) without the user's word.

// The flagging warnings of an analysis, as their codes in the analysis's order;
// empty for a fit that may be kept.
std::vector<std::string_view> FlaggingWarnings(const Analysis& analysis);

// The flagging warnings in words, joined: "the search stopped short of the
// best fit, and the points cannot tell the parameters apart".
std::string FlaggedReasons(std::span<const std::string_view> codes);

}  // namespace kalvory
