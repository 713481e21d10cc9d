// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_command.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "calibration/calibration_file.h"
#include "calibration/ph_reader.h"
#include "calibration/raw_values.h"
#include "calibration/reading_text.h"
#include "cli/named_calibration.h"
#include "cli/results_written.h"

namespace kalvory {
namespace {

// Output is gathered into blocks of about this size unless each line is
// flushed.
constexpr size_t kOutputBlock = 64 * 1024;
constexpr size_t kInputChunk = 64 * 1024;

// The line of a reading: "RAW<TAB>pH<TAB>±U95" and the flags, each after a
// tab, or "RAW<TAB>-<TAB>-<TAB>" and the reason there is no pH.
void AppendText(std::string_view raw, const PhReading& reading, std::string& text) {
  const ReadingTexts texts = FormatReading(raw, reading);
  text += texts.raw;
  text += '\t';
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
void AppendJson(double raw, const PhReading& reading, std::string& text) {
  text += "{\"raw\":";
  AppendNumber(raw, text);
  text += ",\"ph\":";
  AppendNumber(reading.ph, text);
  text += ",\"u95\":";
  AppendNumber(reading.u95, text);
  text += reading.extrapolated ? ",\"extrapolated\":true" : ",\"extrapolated\":false";
  text += reading.usable ? ",\"usable\":true" : ",\"usable\":false";
  text += ",\"reason\":";
  text += reading.reason.empty() ? std::string("null") : nlohmann::json(reading.reason).dump();
  text += "}\n";
}

class Printer {
 public:
  Printer(const PhReader& reader, bool json, bool flushEachLine, std::ostream& out)
      : reader_(reader), json_(json), flushEachLine_(flushEachLine), out_(out) {
    pending_.reserve(kOutputBlock + 1024);
  }

  void Print(double raw, std::string_view rawText) {
    const PhReading reading = reader_.Read(raw);
    if (json_) {
      AppendJson(raw, reading, pending_);
    } else {
      AppendText(rawText, reading, pending_);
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

// Prints the items; false at the first that is not a number, named in `err`.
bool PrintItems(const std::vector<RawItem>& items, Printer& printer, std::ostream& err) {
  for (const RawItem& item : items) {
    if (!item.value) {
      printer.Flush();
      err << "kalvory: --read: value " << item.position << " \"" << item.text
          << "\" is not a number\n";
      return false;
    }
    printer.Print(*item.value, item.text);
  }
  return true;
}

}  // namespace

int RunRead(const CommandLine& line, const InputSource& input, bool flushEachLine,
            std::ostream& out, std::ostream& err, const HistoryEnvironment& history) {
  const NamedCalibrationRead named =
      ReadNamedCalibration(line.calibrationToRead, ResolveHistoryPlace(std::nullopt, history));
  if (!named.calibration) {
    err << "kalvory: " << named.error << '\n';
    return named.status;
  }
  std::optional<PhReader> reader;
  try {
    reader.emplace(ParseNamedCalibration(*named.calibration));
  } catch (const CalibrationFileError& error) {
    err << "kalvory: " << error.what() << '\n';
    return kExitRefused;
  }
  Printer printer(*reader, line.json, flushEachLine, out);

  if (!line.rawValues.empty()) {
    for (double raw : line.rawValues) printer.Print(raw, ShortestText(raw));
    return Finish(printer, kExitDone, err);
  }

  RawValueReader values;
  std::vector<RawItem> items;
  std::vector<char> chunk(kInputChunk);
  for (;;) {
    const std::ptrdiff_t count = input(chunk);
    if (count < 0) {
      printer.Flush();
      err << "kalvory: --read: standard input cannot be read\n";
      return kExitFailure;
    }
    if (count == 0) break;
    items.clear();
    values.Feed(std::string_view(chunk.data(), static_cast<size_t>(count)), items);
    if (!PrintItems(items, printer, err)) return Finish(printer, kExitRefused, err);
  }
  items.clear();
  values.Finish(items);
  return Finish(printer, PrintItems(items, printer, err) ? kExitDone : kExitRefused, err);
}

}  // namespace kalvory
