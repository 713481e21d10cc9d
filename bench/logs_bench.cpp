// SPDX-License-Identifier: GPL-3.0-or-later
// The log conversion must keep up with the disk: a million rows a second from
// a three-column CSV with ISO 8601 stamps to CSV output. BM_ConvertIso is
// that path whole, in memory; its parts beside it say where the time goes:
// the line splitter alone, the stamp parsers (the hand-written ISO 8601 one
// and the date library's pattern parser), the pH reading alone, and the other
// placements of a stamp (a pattern at a fixed offset, an IANA zone).

#include <benchmark/benchmark.h>

#include <string>

#include "logs/log_converter.h"
#include "logs/row_writers.h"
#include "logs/testing/sample_calibration.h"

namespace kalvory {
namespace {

constexpr int kRows = 100'000;

// A logger's rows every 10 s from 1 March 2026 (before the clocks change in
// Europe), raw values between 0.9 and 2.9, temperatures around 21 °C, stamps
// written by `stamp`.
template <typename StampText>
std::string Log(StampText stamp) {
  std::string text = "time,raw,temp\n";
  for (int k = 0; k < kRows; ++k) {
    const int seconds = 10 * k;
    text += stamp(seconds) + "," + std::to_string(0.9 + (k % 2000) * 0.001) + "," +
            std::to_string(21.0 + (k % 37) * 0.01) + "\n";
  }
  return text;
}

std::string Two(int value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string IsoStamp(int seconds, std::string_view zone) {
  const int day = 1 + seconds / 86400;
  const int rest = seconds % 86400;
  return "2026-03-" + Two(day) + "T" + Two(rest / 3600) + ":" + Two(rest / 60 % 60) + ":" +
         Two(rest % 60) + std::string(zone);
}

std::string UsStamp(int seconds) {
  const int day = 1 + seconds / 86400;
  const int rest = seconds % 86400;
  return "03/" + Two(day) + "/26 " + Two(rest / 3600) + ":" + Two(rest / 60 % 60);
}

class CountingSink : public RowSink {
 public:
  void Row(const ConvertedRow& row) override { benchmark::DoNotOptimize(row.reading.reading.ph); }
};

void Convert(benchmark::State& bench, const std::string& text, const LogSettings& settings) {
  const RowReader reader = ReadIgnoringTemperature(PhReader(testing::SampleCalibration()));
  constexpr size_t kPiece = 256 * 1024;
  for (auto _ : bench) {
    RowWriter writer(RowWriter::Format::Csv);
    LogConverter converter(settings, reader, writer);
    for (size_t at = 0; at < text.size(); at += kPiece) {
      converter.Feed(std::string_view(text).substr(at, kPiece));
      writer.Text().clear();  // written out as it comes
    }
    converter.Finish();
    if (converter.Refusal()) bench.SkipWithError(converter.Refusal()->c_str());
    benchmark::DoNotOptimize(writer.Text().data());
  }
  bench.SetItemsProcessed(bench.iterations() * kRows);
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ConvertIso(benchmark::State& bench) {
  Convert(bench, Log([](int s) { return IsoStamp(s, "Z"); }), {});
}
BENCHMARK(BM_ConvertIso)->Unit(benchmark::kMillisecond);

void BM_ConvertIsoJsonLines(benchmark::State& bench) {
  const std::string text = Log([](int s) { return IsoStamp(s, "+01:00"); });
  const RowReader reader = ReadIgnoringTemperature(PhReader(testing::SampleCalibration()));
  for (auto _ : bench) {
    RowWriter writer(RowWriter::Format::JsonLines);
    LogConverter converter({}, reader, writer);
    converter.Feed(text);
    converter.Finish();
    benchmark::DoNotOptimize(writer.Text().data());
  }
  bench.SetItemsProcessed(bench.iterations() * kRows);
}
BENCHMARK(BM_ConvertIsoJsonLines)->Unit(benchmark::kMillisecond);

void BM_ConvertPatternAtOffset(benchmark::State& bench) {
  Convert(bench, Log(UsStamp),
          {.timeFormat = "%m/%d/%y %H:%M", .placement = {.utcOffset = std::chrono::minutes{-300}}});
}
BENCHMARK(BM_ConvertPatternAtOffset)->Unit(benchmark::kMillisecond);

void BM_ConvertIsoInTimeZone(benchmark::State& bench) {
  Convert(bench, Log([](int s) { return IsoStamp(s, ""); }),
          {.placement = {.zone = date::locate_zone("Europe/Berlin")}});
}
BENCHMARK(BM_ConvertIsoInTimeZone)->Unit(benchmark::kMillisecond);

// The parts, each over the same rows.
void BM_SplitLinesOnly(benchmark::State& bench) {
  const std::string text = Log([](int s) { return IsoStamp(s, "Z"); });
  class Nothing : public CsvLineSink {
    bool Line(std::uint64_t, std::string_view, std::span<const std::string_view> f) override {
      benchmark::DoNotOptimize(f.data());
      return true;
    }
    bool BadLine(std::uint64_t, std::string) override { return true; }
    void Broken(std::uint64_t, std::string) override {}
  } sink;
  for (auto _ : bench) {
    CsvLineSplitter splitter(',');
    splitter.Feed(text, sink);
    splitter.Finish(sink);
  }
  bench.SetItemsProcessed(bench.iterations() * kRows);
}
BENCHMARK(BM_SplitLinesOnly)->Unit(benchmark::kMillisecond);

void BM_ReadPhOnly(benchmark::State& bench) {
  const PhReader reader(testing::SampleCalibration());
  for (auto _ : bench) {
    for (int k = 0; k < kRows; ++k) {
      benchmark::DoNotOptimize(reader.Read(0.9 + (k % 2000) * 0.001).ph);
    }
  }
  bench.SetItemsProcessed(bench.iterations() * kRows);
}
BENCHMARK(BM_ReadPhOnly)->Unit(benchmark::kMillisecond);

void ParseStamps(benchmark::State& bench, const std::string& format, std::string (*stamp)(int)) {
  std::vector<std::string> stamps;
  for (int k = 0; k < 1000; ++k) stamps.push_back(stamp(10 * k));
  StampFormat parser(format);
  for (auto _ : bench) {
    for (const std::string& text : stamps) benchmark::DoNotOptimize(parser.Parse(text));
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(stamps.size()));
}

void BM_ParseIso8601(benchmark::State& bench) {
  ParseStamps(bench, "", [](int s) { return IsoStamp(s, "Z"); });
}
BENCHMARK(BM_ParseIso8601);

// The same stamps through the date library's pattern parser: what every row
// would cost without the hand-written ISO 8601 reader.
void BM_ParseIso8601AsPattern(benchmark::State& bench) {
  ParseStamps(bench, "%Y-%m-%dT%H:%M:%S%z", [](int s) { return IsoStamp(s, "+0000"); });
}
BENCHMARK(BM_ParseIso8601AsPattern);

}  // namespace
}  // namespace kalvory
