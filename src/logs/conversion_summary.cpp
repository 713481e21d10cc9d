// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/conversion_summary.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"

namespace kalvory {
namespace {

// The binned range split into bins of kPhMedianBin, rounded so that inexact division cannot drop a
// bin: 35 pH over 1e-4 pH gives 350000 bins.
const auto kBinCount =
    static_cast<size_t>(std::llround((kPhMedianHighest - kPhMedianLowest) / kPhMedianBin));

// Through the shared number text, which has room for any double.
std::string ThreeDecimals(double value) {
  return FixedText(value, 3);
}

// UTC time in ISO 8601 form, as 2026-03-14T20:00:00Z in the summary's time span.
std::string Time(StampTime time) {
  std::string text;
  AppendUtcIso8601(time, text);
  return text;
}

// "2 empty lines", "1 event without a raw value".
std::string Count(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

// Each allocated block is deep-copied because unique_ptr cannot be copied, so a copy counts on
// without touching the original; clearing before resizing leaves every block the source lacks
// null.
PhMedian& PhMedian::operator=(const PhMedian& other) {
  if (this == &other) return *this;
  blocks_.clear();
  blocks_.resize(other.blocks_.size());
  for (size_t b = 0; b < blocks_.size(); ++b) {
    if (other.blocks_[b]) blocks_[b] = std::make_unique<Block>(*other.blocks_[b]);
  }
  below_ = other.below_;
  above_ = other.above_;
  count_ = other.count_;
  lowest_ = other.lowest_;
  highest_ = other.highest_;
  return *this;
}

void PhMedian::Add(double ph) {
  if (std::isnan(ph)) return;
  // The extremes are the values' own, in range or not; ValueAt and Median clamp to them, so a
  // single value or equal values come out exactly.
  lowest_ = count_ == 0 ? ph : std::min(lowest_, ph);
  highest_ = count_ == 0 ? ph : std::max(highest_, ph);
  ++count_;
  // Written so that NaN-free values beyond the range, infinities too, count
  // below or above.
  const double position = (ph - kPhMedianLowest) / kPhMedianBin;
  if (!(position >= 0.0)) {
    ++below_;
  } else if (!(position < static_cast<double>(kBinCount))) {
    ++above_;
  } else {
    // For example, 7.2044 gives position 172044, which falls in block 42 (42 × 4096 = 172032) at
    // bin 12.
    const auto bin = static_cast<size_t>(position);
    // The block table is sized on the first value in range, to 86 entries for 350000 bins of 4096,
    // and each block is allocated only when a value first lands in it.
    if (blocks_.empty()) blocks_.resize((kBinCount + kBinsPerBlock - 1) / kBinsPerBlock);
    std::unique_ptr<Block>& block = blocks_[bin / kBinsPerBlock];
    if (!block) block = std::make_unique<Block>();
    ++block->count;
    ++block->bins[bin % kBinsPerBlock];
  }
}

std::optional<double> PhMedian::ValueAt(std::uint64_t rank) const {
  // Ranks held by values below or above the range have no bin, so their value is unknown; below_
  // and above_ are part of count_, so the subtraction cannot wrap.
  if (rank < below_ || rank >= count_ - above_) return std::nullopt;
  std::uint64_t before = below_;
  for (size_t b = 0; b < blocks_.size(); ++b) {
    // Whole blocks whose running count stays at or below the rank are skipped; absent blocks add
    // nothing.
    if (!blocks_[b] || rank >= before + blocks_[b]->count) {
      if (blocks_[b]) before += blocks_[b]->count;
      continue;
    }
    for (size_t k = 0; k < kBinsPerBlock; ++k) {
      before += blocks_[b]->bins[k];
      if (rank < before) {
        const auto bin = static_cast<double>(b * kBinsPerBlock + k);
        // The middle of the bin, clamped to the extremes.
        return std::clamp(kPhMedianLowest + (bin + 0.5) * kPhMedianBin, lowest_, highest_);
      }
    }
  }
  return std::nullopt;
}

std::optional<double> PhMedian::Median() const {
  if (count_ == 0) return std::nullopt;
  // The two middle ranks: for 4 values, ranks 1 and 2 are averaged; for 3, rank 1 is taken twice.
  const std::optional<double> lower = ValueAt((count_ - 1) / 2);
  const std::optional<double> upper = ValueAt(count_ / 2);
  if (!lower || !upper) return std::nullopt;
  return std::clamp((*lower + *upper) / 2.0, lowest_, highest_);
}

std::string SummaryText(const ConversionSummary& summary) {
  std::string text = "Rows read:   " + std::to_string(summary.rowsRead) + "\n";
  text += "Converted:   " + std::to_string(summary.converted) + "\n";
  text += "Unreadable:  " + std::to_string(summary.unreadable);
  text += summary.unreadable > 0 ? " (written without a pH, with the reason)\n" : "\n";
  if (summary.temperatureDiffers > 0) {
    text += "Temperature: " + Count(summary.temperatureDiffers, "row", "rows") +
            " read far from the calibration temperature (flagged temperature-differs)\n";
  }
  if (summary.temperatureUnknown > 0) {
    text += "Temperature: " + Count(summary.temperatureUnknown, "row", "rows") +
            " with a temperature that cannot be read (flagged temperature-unknown)\n";
  }

  std::vector<std::string> reasons;
  if (summary.emptyLines > 0) {
    reasons.push_back(Count(summary.emptyLines, "empty line", "empty lines"));
  }
  if (summary.events > 0) {
    reasons.push_back(
        Count(summary.events, "event without a raw value", "events without a raw value"));
  }
  if (summary.outsideWindow > 0) {
    reasons.push_back(Count(summary.outsideWindow, "row", "rows") + " outside --from/--to");
  }
  if (summary.badRows > 0) reasons.push_back(Count(summary.badRows, "bad row", "bad rows"));
  // Only these four reasons count as skipped; the temperature counts mark rows that are still
  // read.
  const std::uint64_t skipped =
      summary.emptyLines + summary.events + summary.outsideWindow + summary.badRows;
  text += "Skipped:     " + std::to_string(skipped);
  // The first reason opens the parenthesis and the rest follow after commas, as in "19 (1 empty
  // line, 14 events…, 2 bad rows)".
  for (size_t k = 0; k < reasons.size(); ++k) text += (k == 0 ? " (" : ", ") + reasons[k];
  text += reasons.empty() ? "\n" : ")\n";
  if (!summary.firstBadRows.empty()) {
    // "the first N" is said only when more rows were bad than were listed.
    text += summary.badRows > summary.firstBadRows.size()
                ? "Bad rows (the first " + std::to_string(summary.firstBadRows.size()) + "):\n"
                : std::string("Bad rows:\n");
    for (const std::string& row : summary.firstBadRows) text += "  " + row + "\n";
  }

  text += "Time span:   ";
  // Latest is read whenever earliest is set, so the two are expected to be set together.
  text += summary.earliest ? Time(*summary.earliest) + " to " + Time(*summary.latest) : "none";
  text += "\npH:          ";
  // With no lowest pH no pH was written, so the text ends there; otherwise the highest is read
  // too.
  if (!summary.phLowest) return text + "none\n";
  const std::optional<double> median = summary.phMedian.Median();
  // Without a median, because the middle ranks lie outside the bins, the binned range is printed
  // in its place.
  return text + "minimum " + ThreeDecimals(*summary.phLowest) + ", median " +
         (median ? ThreeDecimals(*median)
                 : "beyond " + ThreeDecimals(kPhMedianLowest) + " to " +
                       ThreeDecimals(kPhMedianHighest)) +
         ", maximum " + ThreeDecimals(*summary.phHighest) + "\n";
}

// The medians are compared rather than the bins, so two runs match when their median results are
// equal.
bool SameConversion(const ConversionSummary& first, const ConversionSummary& second) {
  return first.rowsRead == second.rowsRead && first.converted == second.converted &&
         first.unreadable == second.unreadable && first.emptyLines == second.emptyLines &&
         first.events == second.events && first.outsideWindow == second.outsideWindow &&
         first.badRows == second.badRows && first.firstBadRows == second.firstBadRows &&
         first.earliest == second.earliest && first.latest == second.latest &&
         first.phLowest == second.phLowest && first.phHighest == second.phHighest &&
         first.phMedian.Median() == second.phMedian.Median();
}

}  // namespace kalvory
