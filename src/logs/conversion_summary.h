// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logs/time_stamp.h"

namespace kalvory {

// The median of any number of pH values in fixed memory: each value counts in
// a bin of kPhMedianBin pH between kPhMedianLowest and kPhMedianHighest
// (2.8 MB of counts at most, in blocks of 0.4096 pH allocated when a value
// first falls in them), and the median is the middle of its bin (the mean of
// two for an even count) kept within the values' own extremes. It is within kPhMedianBin of the
// exact median. A median outside the binned range is unknown; no calibration reads pH there but by
// wild extrapolation.
inline constexpr double kPhMedianLowest = -10.0;
inline constexpr double kPhMedianHighest = 25.0;
inline constexpr double kPhMedianBin = 1e-4;

class PhMedian {
 public:
  PhMedian() = default;
  PhMedian(const PhMedian& other) { *this = other; }
  PhMedian& operator=(const PhMedian& other);
  PhMedian(PhMedian&&) = default;
  PhMedian& operator=(PhMedian&&) = default;
  ~PhMedian() = default;

  void Add(double ph);
  std::optional<double> Median() const;

 private:
  // The value of the 0-based rank in order; none beyond the binned range.
  std::optional<double> ValueAt(std::uint64_t rank) const;

  static constexpr size_t kBinsPerBlock = 4096;
  struct Block {
    std::uint64_t count = 0;
    std::array<std::uint64_t, kBinsPerBlock> bins{};
  };
  std::vector<std::unique_ptr<Block>> blocks_;  // none where no value fell
  std::uint64_t below_ = 0;
  std::uint64_t above_ = 0;
  std::uint64_t count_ = 0;
  double lowest_ = 0.0;
  double highest_ = 0.0;
};

// What a conversion did, for the closing summary.
struct ConversionSummary {
  std::uint64_t rowsRead = 0;             // lines after the header (or the lines passed over)
  std::uint64_t converted = 0;            // rows written with a pH
  std::uint64_t unreadable = 0;           // rows written without a pH, with the reason
  std::uint64_t emptyLines = 0;           // skipped
  std::uint64_t events = 0;               // skipped: rows with an empty raw cell
  std::uint64_t outsideWindow = 0;        // skipped: before --from or after --to
  std::uint64_t badRows = 0;              // skipped under --on-bad-row skip
  std::vector<std::string> firstBadRows;  // the first kListedBadRows of them
  // Rows read with a calibration that records its calibration temperature,
  // at a temperature too far from it, or at one that could not be read.
  std::uint64_t temperatureDiffers = 0;
  std::uint64_t temperatureUnknown = 0;
  std::optional<StampTime> earliest;  // of the rows written
  std::optional<StampTime> latest;
  std::optional<double> phLowest;
  std::optional<double> phHighest;
  PhMedian phMedian;
};

// Whether two runs over a log gave the same conversion: the counts, the
// time span and the pH extremes and median (a Save after a Convert writes
// only the conversion that was shown).
bool SameConversion(const ConversionSummary& first, const ConversionSummary& second);

inline constexpr size_t kListedBadRows = 10;

// The summary as lines for standard error: rows read, converted, unreadable,
// the rows read at a temperature that differs from the calibration's or is
// unknown (only when there are any), skipped by reason, the bad rows listed,
// the time span and the pH minimum, median and maximum (three decimals, as
// --read prints pH).
std::string SummaryText(const ConversionSummary& summary);

}  // namespace kalvory
