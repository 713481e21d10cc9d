// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/warnings.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/numbers.h"
#include "calibration/ph_reader.h"

namespace kalvory {
namespace {

// A number in a message: four significant digits, whatever the locale.
std::string Short(double value) {
  // SignificantText gives four significant digits whatever the locale, for example for pH0 and the
  // sums of squares in the messages.
  return SignificantText(value, 4);
}

// "row 3", "rows 3 and 7", "rows 1, 2 and 5", "rows 1, 2, ..., 10 and 4 more";
// "line 3", "lines 3 and 7" ... for lines.
std::string RowList(const std::vector<int>& rows, bool lines) {
  // The singular noun is used only for a single row or line.
  std::string text =
      lines ? (rows.size() == 1 ? "line " : "lines ") : (rows.size() == 1 ? "row " : "rows ");
  // At most kMaxRowsNamed numbers are written; the rest are only counted.
  const size_t named = std::min(rows.size(), kMaxRowsNamed);
  for (size_t i = 0; i < named; ++i) {
    // " and " comes before the last named row only when every row is named, so {1, 2, 5} gives
    // "rows 1, 2 and 5". When rows are left out, the separators are all commas and the count
    // follows.
    if (i > 0) text += (i + 1 == named && named == rows.size()) ? " and " : ", ";
    text += std::to_string(rows[i]);
  }
  if (named < rows.size()) text += " and " + std::to_string(rows.size() - named) + " more";
  return text;
}

// For a non-monotonic curve the row list follows the sentence. For any other reason the list
// starts the sentence. Every reason but outside-table falls to the calibration curve's limits.
std::string UnreadableMessage(const std::vector<int>& rows, bool lines, std::string_view reason) {
  if (reason == kReasonNotMonotonic) {
    return "No pH can be read from " + RowList(rows, lines) +
           ": the calibration curve is not monotonic over the table's pH range.";
  }
  const bool one = rows.size() == 1;
  std::string subject = RowList(rows, lines);
  // RowList always starts with "row" or "line", so the first character exists. std::toupper gets
  // it as an unsigned char, as the function requires.
  subject[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(subject[0])));
  const std::string where = reason == kReasonOutsideTable
                                ? "outside the values the curve takes over the table's pH range"
                                : "outside the limits of the calibration curve";
  return subject + (one ? " has a raw value " : " have raw values ") + where +
         "; no pH can be read from " + (one ? "it." : "them.");
}

}  // namespace

// Each check is separate, and the warnings come out in the order of the checks below.
std::vector<AnalysisWarning> CollectWarnings(const WarningFacts& facts) {
  std::vector<AnalysisWarning> warnings;
  // With 5 points for 4 parameters, dof is 1 and the few-points warning is added.
  const int dof = facts.points - facts.params;
  if (dof < 2) {
    warnings.push_back(
        {kWarningFewPoints, "Only " + std::to_string(facts.points) + " points for " +
                                std::to_string(facts.params) +
                                " parameters: too few to say how well the parameters are "
                                "known; measure more calibration points."});
  }
  if (facts.illConditioned) {
    warnings.push_back({kWarningIllConditioned,
                        "These points cannot tell the parameters apart (the fit is "
                        "ill-conditioned), so no uncertainties and no usable range are given."});
  }
  // No warning without a pH0. Otherwise either side having fewer than kMinPointsPerSide points is
  // enough.
  if (facts.ph0 &&
      (facts.pointsBelowPh0 < kMinPointsPerSide || facts.pointsAbovePh0 < kMinPointsPerSide)) {
    warnings.push_back(
        {kWarningOneSided, std::to_string(facts.pointsBelowPh0) + " points lie below pH0 (" +
                               Short(*facts.ph0) + ") and " + std::to_string(facts.pointsAbovePh0) +
                               " above it: calibrate with at least 3 points on each side of "
                               "the sensor's transition."});
  }
  // No warning when there are no statistics, since the missing range could not be judged.
  if (facts.hasStatistics && !facts.hasUsableRange) {
    warnings.push_back({kWarningNoUsableRange,
                        "No pH in the table's range can be read with an uncertainty (U95) of " +
                            Short(facts.rangeThreshold) + " pH or better."});
  }
  // The refined fit must beat the fit's sum of squares by the factor kBetterFitShare, not merely
  // be lower.
  if (facts.refinedSumOfSquares &&
      *facts.refinedSumOfSquares < kBetterFitShare * facts.fitSumOfSquares) {
    warnings.push_back(
        {kWarningBetterFitExists,
         "The fit stopped short of the best fit: a refined fit has a sum of squares of " +
             Short(*facts.refinedSumOfSquares) + " against " + Short(facts.fitSumOfSquares) +
             "; try other initial values or more iterations."});
  }
  if (!facts.unreadableRows.empty()) {
    warnings.push_back(
        {kWarningUnreadablePoints,
         UnreadableMessage(facts.unreadableRows, facts.rowsAreLines, facts.unreadableReason)});
  }
  // Without a lack-of-fit test there is no warning. With one, it is given when the p-value is
  // below kLackOfFitLevel.
  if (facts.lackOfFit && facts.lackOfFit->pValue < kLackOfFitLevel) {
    warnings.push_back(
        {kWarningLackOfFit,
         "The curve misses the shape of the data: the scatter about it is larger than the "
         "replicates' own scatter (lack-of-fit F = " +
             Short(facts.lackOfFit->f) + ", p = " + Short(facts.lackOfFit->pValue) +
             "); look for an outlying point or a plateau the table does not reach."});
  }
  return warnings;
}

}  // namespace kalvory
