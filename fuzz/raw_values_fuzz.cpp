// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of raw values (the --read input and the window's Read pH box)
// on arbitrary bytes. Properties:
// - the text fed in two pieces, cut anywhere, gives the same items as the
//   whole text: an item cut at a piece's end is neither lost nor split;
// - positions count 1, 2, 3, ... and no item is empty or holds a separator;
// - an item that reads as a value reads the same through the number reader
//   again, and a kept text never exceeds the cut length plus its ellipsis;
// - every reading, formatted as the text and the JSON output write it, reads
//   back as its number: the text to its 3 decimals, the JSON exactly.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"
#include "calibration/ph_reader.h"
#include "calibration/raw_values.h"
#include "calibration/reading_text.h"
#include "fuzz/property.h"

namespace kalvory {
namespace {

using fuzz::Require;

bool SameItems(const std::vector<RawItem>& a, const std::vector<RawItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].position != b[i].position || a[i].text != b[i].text ||
        a[i].value.has_value() != b[i].value.has_value() ||
        (a[i].value && !(*a[i].value == *b[i].value))) {
      return false;
    }
  }
  return true;
}

// A sensor's calibration with uncertainties, as a fit gives it.
const PhReader& Reader() {
  static const PhReader reader([] {
    Calibration c;
    c.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
    c.params = {0.312, 2.941, 7.083, 0.587};
    c.phMin = 3.0;
    c.phMax = 11.0;
    c.residualSd = 0.01;
    c.t975 = 2.1;
    c.covariance = Matrix{{1e-4, 2e-5, 1e-5, 0.0},
                          {2e-5, 1e-4, 1e-5, 0.0},
                          {1e-5, 1e-5, 4e-4, 1e-5},
                          {0.0, 0.0, 1e-5, 2e-4}};
    c.usableRange = UsableRange{5.0, 9.0, 0.1, 0.02};
    return c;
  }());
  return reader;
}

// A number written by a formatter reads back: the text's 3 decimals within
// half their last digit, the JSON's shortest text exactly.
void CheckFormatted(double value) {
  const std::string fixed = FormatReadingNumber(value);
  const double back = std::strtod(fixed.c_str(), nullptr);
  Require(std::fabs(back - value) <= 0.0005 * (1.0 + 1e-12) + std::fabs(value) * 1e-15,
          "a reading's text reads back as its number");
  Require(std::strtod(ShortestText(value).c_str(), nullptr) == value,
          "a reading's JSON number reads back exactly");
}

void CheckReadings(const std::vector<RawItem>& items) {
  for (const RawItem& item : items) {
    const PhReading reading = ReadItem(Reader(), item);
    const ReadingTexts texts = FormatReading(item.text, reading);
    Require(texts.raw == item.text, "a reading's line starts with the raw value as given");
    if (!reading.ph) {
      Require(texts.ph.empty() && !texts.flags.empty(), "no pH says why");
      continue;
    }
    CheckFormatted(*reading.ph);
    if (reading.u95) {
      Require(*reading.u95 >= 0.0, "a U95 is never negative");
      CheckFormatted(*reading.u95);
    }
  }
}

void Check(std::string_view text, size_t cut) {
  const std::vector<RawItem> whole = ReadRawValues(text);

  RawValueReader reader;
  std::vector<RawItem> pieces;
  reader.Feed(text.substr(0, cut), pieces);
  reader.Feed(text.substr(cut), pieces);
  reader.Finish(pieces);
  Require(SameItems(whole, pieces), "two pieces give the items of the whole text");

  CheckReadings(whole);
  for (size_t i = 0; i < whole.size(); ++i) {
    const RawItem& item = whole[i];
    Require(item.position == i + 1, "positions count from 1 without gaps");
    Require(!item.text.empty(), "no item is empty");
    Require(item.text.find_first_of(" \t\r\n,") == std::string::npos, "no item holds a separator");
    Require(item.text.size() <= kMaxRawItemLength + 3, "a kept text is cut to its limit");
    if (item.value) {
      const std::vector<RawItem> again = ReadRawValues(item.text);
      Require(again.size() == 1 && again[0].value && *again[0].value == *item.value,
              "a value reads the same again");
    }
  }
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the text is cut in two.
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = text.empty() ? 0 : data[0] % (text.size() + 1);
  kalvory::Check(text, cut);
  return 0;
}
