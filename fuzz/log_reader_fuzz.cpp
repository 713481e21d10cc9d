// SPDX-License-Identifier: GPL-3.0-or-later
// The log conversion on arbitrary bytes, in dialects the first byte chooses.
// Properties:
// - the text fed whole, in two pieces cut anywhere, and in pieces of 3 bytes
//   gives the same rows, the same refusal and the same summary;
// - a row written has a pH or a reason, never both, and flags only with a pH;
// - a conversion that succeeds accounts for every row it read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/property.h"
#include "logs/log_converter.h"
#include "logs/row_writers.h"
#include "logs/testing/sample_calibration.h"

namespace kalvory {
namespace {

using fuzz::Require;

struct Outcome {
  std::string text;
  std::optional<std::string> refusal;
  std::string summary;
};

// Writes the rows and checks each as it comes.
class CheckedWriter : public RowSink {
 public:
  void Row(const ConvertedRow& row) override {
    const PhReading& reading = row.reading.reading;
    Require(reading.ph.has_value() == reading.reason.empty(), "a pH or a reason, never both");
    std::string flags;
    AppendFlags(row.reading, flags);
    Require(reading.ph || flags.empty(), "flags only with a pH");
    writer.Row(row);
  }
  RowWriter writer{RowWriter::Format::Csv};
};

LogSettings SettingsOf(std::uint8_t choice) {
  LogSettings settings;
  if (choice & 1) {
    settings.decimalComma = true;  // and ";" as the delimiter
  }
  if (choice & 2) {
    settings.header = false;
    settings.timeColumn = "1";
    settings.rawColumn = "2";
    settings.temperatureColumn = "3";
  }
  if (choice & 4) settings.timeFormat = "%m/%d/%y %H:%M";
  if (choice & 8) settings.skipLines = 1;
  if (choice & 16) settings.onBadRow = LogSettings::BadRows::Skip;
  if (choice & 32) {
    static const date::time_zone* berlin = date::locate_zone("Europe/Berlin");
    settings.placement.zone = berlin;
  } else {
    settings.placement.utcOffset = std::chrono::minutes{60};
  }
  if (choice & 64) settings.from = "2026-03-14T00:00Z";
  return settings;
}

template <typename Feed>
Outcome Convert(const LogSettings& settings, Feed feed) {
  static const RowReader reader = ReadIgnoringTemperature(PhReader(testing::SampleCalibration()));
  CheckedWriter sink;
  LogConverter converter(settings, reader, sink);
  feed(converter);
  converter.Finish();
  const ConversionSummary& s = converter.Summary();
  if (!converter.Refusal()) {
    Require(s.converted + s.unreadable + s.emptyLines + s.events + s.outsideWindow + s.badRows ==
                s.rowsRead,
            "every row read is accounted for");
    Require(s.firstBadRows.size() <= kListedBadRows, "at most ten bad rows listed");
  }
  return {sink.writer.Text(), converter.Refusal(), SummaryText(s)};
}

bool Same(const Outcome& a, const Outcome& b) {
  return a.text == b.text && a.refusal == b.refusal && a.summary == b.summary;
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kalvory::LogConverter;
  if (size < 2) return 0;
  const kalvory::LogSettings settings = kalvory::SettingsOf(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t cut = text.empty() ? 0 : data[1] % (text.size() + 1);

  const auto whole = kalvory::Convert(settings, [&](LogConverter& c) { c.Feed(text); });
  const auto halves = kalvory::Convert(settings, [&](LogConverter& c) {
    c.Feed(text.substr(0, cut));
    c.Feed(text.substr(cut));
  });
  const auto threes = kalvory::Convert(settings, [&](LogConverter& c) {
    for (size_t at = 0; at < text.size(); at += 3) c.Feed(text.substr(at, 3));
  });
  kalvory::fuzz::Require(kalvory::Same(whole, halves), "two pieces convert as the whole");
  kalvory::fuzz::Require(kalvory::Same(whole, threes), "3-byte pieces convert as the whole");
  return 0;
}
