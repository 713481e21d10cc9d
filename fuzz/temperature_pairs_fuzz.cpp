// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of pairs "RAW T" (--read --with-temperature) on arbitrary
// bytes, and each pair read at its temperature. Properties:
// - the text fed in three pieces, cut anywhere, gives the same pairs as the
//   whole text: a line cut at a piece's end, a CR LF cut between its two
//   characters too, is neither lost nor split;
// - line numbers increase, and a pair is either two numbers or an error;
// - a pair read at its temperature has a pH or a reason, never both, and a
//   U95 that is not negative.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calibration/ph_reader.h"
#include "calibration/temperature_pairs.h"
#include "fuzz/property.h"

namespace kalvory {
namespace {

using fuzz::Require;

bool SamePairs(const std::vector<TemperaturePair>& a, const std::vector<TemperaturePair>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].line != b[i].line || a[i].error != b[i].error || a[i].rawText != b[i].rawText ||
        !(a[i].raw == b[i].raw) || !(a[i].temperature == b[i].temperature)) {
      return false;
    }
  }
  return true;
}

// A calibration over temperatures with every parameter a line in T.
const PhReader& Reader() {
  static const PhReader reader([] {
    Calibration c;
    c.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
    c.phMin = 3.0;
    c.phMax = 11.0;
    c.residualSd = 0.01;
    c.t975 = 2.02;
    TemperatureDependence d;
    d.model.referenceTemperature = 25.0;
    d.params = {3.217, 2.5e-4, 0.917, 1.74e-3, 6.990, -9.11e-3, 0.445, 1.4e-4};
    Matrix covariance(8, std::vector<double>(8, 0.0));
    for (size_t k = 0; k < 8; ++k) covariance[k][k] = k % 2 == 0 ? 6.4e-6 : 5.1e-8;
    covariance[4][6] = covariance[6][4] = -3.2e-6;
    d.covariance = covariance;
    d.temperatureMin = 9.89;
    d.temperatureMax = 40.14;
    c.temperature = d;
    c.params = {3.217, 0.917, 6.990, 0.445};
    return c;
  }());
  return reader;
}

void Check(std::string_view text, size_t cut1, size_t cut2) {
  const std::vector<TemperaturePair> whole = ReadTemperaturePairs(text);

  TemperaturePairReader reader;
  std::vector<TemperaturePair> pieces;
  reader.Feed(text.substr(0, cut1), pieces);
  reader.Feed(text.substr(cut1, cut2 - cut1), pieces);
  reader.Feed(text.substr(cut2), pieces);
  reader.Finish(pieces);
  Require(SamePairs(whole, pieces), "three pieces give the pairs of the whole text");

  uint64_t lastLine = 0;
  for (const TemperaturePair& pair : whole) {
    Require(pair.line > lastLine, "line numbers increase");
    lastLine = pair.line;
    if (!pair.error.empty()) {
      Require(pair.rawText.empty(), "a line that is no pair keeps no raw value");
      continue;
    }
    Require(!pair.rawText.empty(), "a pair keeps its raw value's text");
    Require(std::isfinite(pair.raw) && std::isfinite(pair.temperature), "a pair is two numbers");
    const PhReading reading = Reader().Read(pair.raw, {.celsius = pair.temperature});
    Require(reading.ph.has_value() != !reading.reason.empty(), "a pH or a reason, never both");
    if (reading.u95) Require(*reading.u95 >= 0.0, "a U95 is never negative");
  }
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose where the text is cut in three.
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  size_t cut1 = data[0] % (text.size() + 1);
  size_t cut2 = data[1] % (text.size() + 1);
  if (cut2 < cut1) std::swap(cut1, cut2);
  kalvory::Check(text, cut1, cut2);
  return 0;
}
