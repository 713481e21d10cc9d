// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_command.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "calibration/ph_reader.h"
#include "calibration/raw_values.h"
#include "calibration/reading_text.h"
#include "calibration/temperature_pairs.h"
#include "cli/results_written.h"
#include "history/location/named_calibration.h"

namespace kalvory {
namespace {

// Output is gathered into blocks of about this size unless each line is
// flushed.
constexpr size_t kOutputBlock = 64 * 1024;
constexpr size_t kInputChunk = 64 * 1024;

// The line of a reading: "RAW<TAB>pH<TAB>±U95" and the flags, each after a
// tab, or "RAW<TAB>-<TAB>-<TAB>" and the reason there is no pH. A reading at
// a temperature has the temperature after the raw value: "RAW<TAB>T<TAB>...".
void AppendText(std::string_view raw, const std::optional<double>& temperature,
                const PhReading& reading, std::string& text) {
  const ReadingTexts texts = FormatReading(raw, reading);
  text += texts.raw;
  text += '\t';
  if (temperature) {
    text += ShortestText(*temperature);
    text += '\t';
  }
  if (!reading.ph) {
    text += "-\t-\t";
    text += texts.flags;
    text += '\n';
    return;
  }
  text += texts.ph;
  text += '\t';
  text += texts.u95.empty() ? "-" : texts.u95;
  for (const std::string_view flag : texts.flagList) {
    text += '\t';
    text += flag;
  }
  text += '\n';
}

void AppendNumber(std::optional<double> value, std::string& text) {
  if (!value || !std::isfinite(*value)) {
    text += "null";
    return;
  }
  text += ShortestText(*value);  // reads back as the same number
}

// One object a line, written field by field: building a JSON value for each of
// millions of readings would cost far more than reading them. The reason is
// quoted by nlohmann-json.
// A reading at a temperature has "temperature" after "raw" and
// "temperature_extrapolated" after "extrapolated".
void AppendJson(double raw, const std::optional<double>& temperature, const PhReading& reading,
                std::string& text) {
  text += "{\"raw\":";
  AppendNumber(raw, text);
  if (temperature) {
    text += ",\"temperature\":";
    AppendNumber(*temperature, text);
  }
  text += ",\"ph\":";
  AppendNumber(reading.ph, text);
  text += ",\"u95\":";
  AppendNumber(reading.u95, text);
  text += reading.extrapolated ? ",\"extrapolated\":true" : ",\"extrapolated\":false";
  if (temperature) {
    text += reading.temperatureExtrapolated ? ",\"temperature_extrapolated\":true"
                                            : ",\"temperature_extrapolated\":false";
  }
  // Only a calibration that records its temperature sets it: other readings
  // stay as they were.
  if (reading.temperatureDiffers) text += ",\"temperature_differs\":true";
  text += reading.usable ? ",\"usable\":true" : ",\"usable\":false";
  text += ",\"reason\":";
  text += reading.reason.empty() ? std::string("null") : nlohmann::json(reading.reason).dump();
  text += "}\n";
}

class Printer {
 public:
  Printer(const PhReader& reader, bool json, bool flushEachLine, double temperatureU,
          double maxTemperatureDifference, std::ostream& out)
      : reader_(reader),
        json_(json),
        flushEachLine_(flushEachLine),
        temperatureU_(temperatureU),
        maxTemperatureDifference_(maxTemperatureDifference),
        out_(out) {
    pending_.reserve(kOutputBlock + 1024);
  }

  // The raw value read at `temperature` when one is given.
  void Print(double raw, std::string_view rawText, const std::optional<double>& temperature) {
    const PhReading reading = temperature
                                  ? reader_.Read(raw, {.celsius = *temperature,
                                                       .standardUncertainty = temperatureU_,
                                                       .maxDifference = maxTemperatureDifference_})
                                  : reader_.Read(raw);
    if (json_) {
      AppendJson(raw, temperature, reading, pending_);
    } else {
      AppendText(rawText, temperature, reading, pending_);
    }
    if (flushEachLine_ || pending_.size() >= kOutputBlock) Flush();
  }

  // Writes what is pending. Returns false once something printed could not
  // reach the stream; NotWritten says why.
  bool Flush() {
    if (auto failure = WriteResults(out_, pending_); failure && !notWritten_) {
      notWritten_ = std::move(failure);
    }
    pending_.clear();
    return !notWritten_;
  }
  const std::optional<std::string>& NotWritten() const { return notWritten_; }

 private:
  const PhReader& reader_;
  bool json_;
  bool flushEachLine_;
  double temperatureU_;
  double maxTemperatureDifference_;
  std::ostream& out_;
  std::string pending_;
  std::optional<std::string> notWritten_;
};

// The exit status once the reading ended with `status`: a failure, said on
// `err`, when the readings did not all reach the output.
int Finish(Printer& printer, int status, std::ostream& err) {
  printer.Flush();
  if (printer.NotWritten()) return ResultsNotWritten(*printer.NotWritten(), err);
  return status;
}

// Prints the items, read at `temperature` when one is given; false at the
// first that is not a number, named in `err`.
bool PrintItems(const std::vector<RawItem>& items, const std::optional<double>& temperature,
                Printer& printer, std::ostream& err) {
  for (const RawItem& item : items) {
    if (!item.value) {
      printer.Flush();
      err << "kalvory: --read: value " << item.position << " \"" << item.text
          << "\" is not a number\n";
      return false;
    }
    printer.Print(*item.value, item.text, temperature);
  }
  return true;
}

// Prints the pairs; false at the first line that is no pair, named in `err`.
bool PrintPairs(const std::vector<TemperaturePair>& pairs, Printer& printer, std::ostream& err) {
  for (const TemperaturePair& pair : pairs) {
    if (!pair.error.empty()) {
      printer.Flush();
      err << "kalvory: --read --with-temperature: line " << pair.line << ": " << pair.error << '\n';
      return false;
    }
    printer.Print(pair.raw, pair.rawText, pair.temperature);
  }
  return true;
}

// Whether the calibration and the temperature options agree: a calibration
// over temperatures reads nothing without a temperature, and a calibration of
// one table cannot honour one (it would silently be read as if none were
// given) unless it records the temperature it was made at, which the
// temperature is checked against. Said on `err`.
bool TemperatureAgrees(const CommandLine& line, const PhReader& reader, std::ostream& err) {
  const bool given = line.readTemperature || line.withTemperature;
  if (reader.NeedsTemperature() && !given) {
    err << "kalvory: " << line.calibrationToRead
        << " is a calibration over temperatures: give the sample's temperature with "
           "--temperature T, or pairs 'RAW T' with --with-temperature\n";
    return false;
  }
  if (!reader.ChecksTemperature() && given) {
    err << "kalvory: " << line.calibrationToRead
        << " is a calibration at one temperature and cannot read at another: leave out "
        << (line.withTemperature ? "--with-temperature" : "--temperature")
        << ", or read with a calibration made by --fit-temperature\n";
    return false;
  }
  return true;
}

}  // namespace

int RunRead(const CommandLine& line, const InputSource& input, bool flushEachLine,
            std::ostream& out, std::ostream& err, const HistoryEnvironment& history) {
  const NamedReaderRead named =
      OpenNamedReader(line.calibrationToRead, ResolveHistoryPlace(std::nullopt, history));
  if (!named.reader) {
    err << "kalvory: " << named.error << '\n';
    return named.failed ? kExitFailure : kExitRefused;
  }
  const PhReader& reader = *named.reader;
  if (!TemperatureAgrees(line, reader, err)) return kExitRefused;
  Printer printer(reader, line.json, flushEachLine, line.temperatureU.value_or(0.0),
                  line.maxTemperatureDifference.value_or(kDefaultMaxTemperatureDifference), out);
  const std::optional<double>& temperature = line.readTemperature;

  if (!line.rawValues.empty()) {
    for (double raw : line.rawValues) printer.Print(raw, ShortestText(raw), temperature);
    return Finish(printer, kExitDone, err);
  }

  RawValueReader values;
  TemperaturePairReader pairReader;
  std::vector<RawItem> items;
  std::vector<TemperaturePair> pairs;
  // Reads what `chunk` completes (all that is left at the end); false at the
  // first value or line that cannot be read.
  const auto printPiece = [&](std::string_view chunk, bool last) {
    if (line.withTemperature) {
      pairs.clear();
      pairReader.Feed(chunk, pairs);
      if (last) pairReader.Finish(pairs);
      return PrintPairs(pairs, printer, err);
    }
    items.clear();
    values.Feed(chunk, items);
    if (last) values.Finish(items);
    return PrintItems(items, temperature, printer, err);
  };
  std::vector<char> chunk(kInputChunk);
  for (;;) {
    const std::ptrdiff_t count = input(chunk);
    if (count < 0) {
      printer.Flush();
      err << "kalvory: --read: standard input cannot be read\n";
      return kExitFailure;
    }
    if (count == 0) break;
    if (!printPiece(std::string_view(chunk.data(), static_cast<size_t>(count)), false)) {
      return Finish(printer, kExitRefused, err);
    }
  }
  return Finish(printer, printPiece({}, true) ? kExitDone : kExitRefused, err);
}

}  // namespace kalvory
