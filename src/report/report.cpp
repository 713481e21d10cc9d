// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/report.h"

#include "base/atomic_file.h"
#include "base/code_page.h"
#include "base/numbers.h"
#include "data/check.h"
#include "data/parser.h"
#include "data/table_format.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

constexpr std::string_view kTitle = "Kalvory - pH Calibration";

// The column each result caption is padded towards, less one for the colon:
// the padding is this width minus the caption's length.
constexpr std::array<size_t, 4> kResultPadWidths = {14, 13, 15, 15};

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

// The value with at least `width` digits, zeros in front.
std::string ZeroPadded(int value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string ResultText(const std::string& text, const ReportFormat& format) {
  if (const std::optional<double> value = ParseRegionalNumber(text, format.decimalSeparator)) {
    return FormatNumber(*value, kResultPattern, format.decimalSeparator);
  }
  return text;
}

std::string DataValueText(std::string_view field, const ReportFormat& format) {
  if (const std::optional<double> value = ParseDecimal(field)) {
    return FormatNumber(*value, kDataPattern, format.decimalSeparator);
  }
  return std::string(field);
}

// The lines in Windows-1252, each followed by CR LF.
std::string EncodeLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += Utf8ToCp1252(line);
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace

std::vector<std::string> ReportHeaderLines(const std::array<std::string, 4>& results,
                                           const ReportDate& when, const ReportFormat& format) {
  std::vector<std::string> lines = {
      Blanks(50) + std::string(kTitle),
      Blanks(50) + std::string(36, '-'),
      "",
      Blanks(150) + "Date : " + ZeroPadded(when.day, 2) + "." + ZeroPadded(when.month, 2) + "." +
          ZeroPadded(when.year, 4),
      Blanks(150) + "Time : " + ZeroPadded(when.hour, 2) + format.timeSeparator +
          ZeroPadded(when.minute, 2),
      "Result",
      std::string(9, '-'),
  };
  for (size_t i = 0; i < results.size(); ++i) {
    const std::string_view caption = kParameterCaptions[i];
    lines.push_back(std::string(caption) + ":" + Blanks(kResultPadWidths[i] - caption.size()) +
                    ResultText(results[i], format));
  }
  return lines;
}

std::vector<std::string> ReportDataLines(std::string_view table, const ReportFormat& format) {
  std::vector<std::string> lines = {
      "",
      "",
      Blanks(30) + "Raw Value",
      Blanks(30) + std::string(13, '-'),
      "",
      "pH" + Blanks(50) + "Phase",
      "----" + Blanks(50) + std::string(9, '-'),
  };
  const std::vector<std::string_view> tableLines = SplitLines(table);
  for (size_t at = 0; at + 1 < tableLines.size(); ++at) {
    const std::string normalised = NormaliseLine(tableLines[at]);
    const std::vector<std::string_view> fields = SplitFields(normalised);
    const std::string_view first = fields.size() > 0 ? fields[0] : std::string_view{};
    const std::string_view second = fields.size() > 1 ? fields[1] : std::string_view{};
    lines.push_back(DataValueText(first, format) + Blanks(48) + DataValueText(second, format));
  }
  return lines;
}

std::optional<std::string> WriteCalibrationReport(const std::string& path,
                                                  const std::array<std::string, 4>& results,
                                                  std::string_view table, const ReportDate& when,
                                                  const ReportFormat& format, Dialogs& dialogs,
                                                  EqualPhValues equalPh) {
  AtomicFile file;
  if (auto error = file.Open(path)) return error;
  if (auto error = file.Write(EncodeLines(ReportHeaderLines(results, when, format)))) {
    return error;
  }
  if (CheckDataTable(table, dialogs, equalPh)) {
    if (auto error = file.Write(EncodeLines(ReportDataLines(table, format)))) return error;
  } else {
    dialogs.ShowMessage(kNoSignificantDataMessage);
  }
  return file.Commit();
}

}  // namespace kalvory
