// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/history_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/csv.h"
#include "base/text.h"
#include "fit/model_builder.h"
#include "history/history_numbers.h"
#include "history/iso_time.h"

namespace kalvory {
namespace {

using Json = nlohmann::ordered_json;

// An absent text becomes JSON null instead of an empty string, so absent and empty stay
// distinguishable.
Json OrNull(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json OrNull(std::optional<double> value) {
  // JSON has no NaN or infinity, so a non-finite number is written as null.
  return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

std::string_view Status(const Entry& entry) {
  return entry.Active() ? "active" : "retired";
}

// The shortest text that reads back as the same double; empty for none.
std::string Exact(std::optional<double> value) {
  // An empty cell stands both for no value and for a non-finite one.
  if (!value || !std::isfinite(*value)) return {};
  std::array<char, 32> text{};
  // to_chars without a precision gives the shortest text that reads back as the same double, so
  // 0.4213 stays "0.4213". Thirty-two characters hold any double written this way.
  return {text.data(), std::to_chars(text.data(), text.data() + text.size(), *value).ptr};
}

// A text on one line of a table: tabs and line ends become blanks.
std::string OneLine(std::string_view text) {
  // Used only for the text tables: a tab or line break inside a typed value would break the
  // alignment of the columns.
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return line;
}

// Columns padded to their widest cell (in characters), two blanks apart; the
// last column is not padded.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
  // Widths are counted in characters, not bytes, so a cell holding "±" lines up with plain ASCII
  // cells. Rows may differ in length, and the widths grow to the longest row.
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], CharacterCount(row[k]));
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t k = 0; k < row.size(); ++k) {
      line += row[k];
      // Each column gets two blanks plus whatever its cell falls short of the width: a width of 5
      // and the cell "12" gives 3 + 2 = 5 blanks.
      if (k + 1 < row.size()) line.append(widths[k] - CharacterCount(row[k]) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// "6.8051 ±0.0123", "6.8051" without a standard error, "-" without the value.
std::string WithError(const Entry& entry, size_t k) {
  // No parameters means the model is not the sigmoid. A single "-" then fills each parameter cell.
  if (!entry.params) return "-";
  std::string text = ParameterText((*entry.params)[k]);
  if (entry.standardErrors[k]) text += " \u00b1" + HistoryStandardErrorText(*entry.standardErrors[k]);
  return text;
}

}  // namespace

// The key order is fixed because ordered_json keeps insertion order, and the tests compare the
// exact text. Both arrays are null when the entry has no parameters. Inside the arrays, a missing
// or non-finite value is null.
Json EntryJson(const Entry& entry) {
  Json params = nullptr;
  Json errors = nullptr;
  if (entry.params) {
    params = Json::array();
    errors = Json::array();
    for (size_t k = 0; k < kSigmoidParams; ++k) {
      params.push_back(OrNull((*entry.params)[k]));
      errors.push_back(OrNull(entry.standardErrors[k]));
    }
  }
  return {{"id", entry.id},
          {"sensor", entry.sensor},
          {"created", FormatIsoUtc(entry.created)},
          {"kind", KindName(entry.kind)},
          {"operator", OrNull(entry.operatorName)},
          {"note", OrNull(entry.note)},
          {"status", Status(entry)},
          {"base", entry.base ? Json(*entry.base) : Json(nullptr)},
          {"params", params},
          {"standard_errors", errors}};
}

// Adds what only `show` prints: the content hash, and the retirement as a time and reason, or null
// while the entry is active.
Json EntryDetailJson(const Entry& entry) {
  Json json = EntryJson(entry);
  json["content_hash"] = entry.contentHash;
  json["retired"] = entry.retired ? Json{{"at", FormatIsoUtc(entry.retired->at)},
                                         {"reason", entry.retired->reason}}
                                  : Json(nullptr);
  return json;
}

std::string EntriesText(std::span<const Entry> entries) {
  std::vector<std::vector<std::string>> rows = {{"ID", "CREATED", "SENSOR", "KIND", "STATUS"}};
  // The header is the five fixed columns, then one column per parameter caption, then operator and
  // note.
  for (const std::string_view caption : kParameterCaptions) rows[0].emplace_back(caption);
  rows[0].insert(rows[0].end(), {"OPERATOR", "NOTE"});
  for (const Entry& entry : entries) {
    std::vector<std::string> row = {std::to_string(entry.id), FormatIsoUtc(entry.created),
                                    OneLine(entry.sensor), std::string(KindName(entry.kind)),
                                    std::string(Status(entry))};
    for (size_t k = 0; k < kSigmoidParams; ++k) row.push_back(WithError(entry, k));
    row.push_back(entry.operatorName ? OneLine(*entry.operatorName) : "-");
    row.push_back(entry.note ? OneLine(*entry.note) : "-");
    rows.push_back(std::move(row));
  }
  return Table(rows);
}

std::string EntriesCsv(std::span<const Entry> entries) {
  std::vector<std::string> header = {"id",     "sensor", "created",  "kind",
                                     "status", "base",   "operator", "note"};
  // One header cell per parameter, then one per standard error as "SE(caption)". Sixteen columns
  // in all.
  for (const std::string_view caption : kParameterCaptions) header.emplace_back(caption);
  for (const std::string_view caption : kParameterCaptions) {
    header.push_back("SE(" + std::string(caption) + ")");
  }
  std::string csv;
  // The sensor, the operator and the note are typed: a spreadsheet must read
  // them as text, whatever they start with.
  const auto append = [&csv](const std::vector<std::string>& fields) {
    std::vector<CsvCell> cells;
    for (size_t k = 0; k < fields.size(); ++k) {
      // Columns 1, 6 and 7 are the sensor, the operator and the note. Only these are marked for
      // guarding, so number columns keep their sign. The header row passes through the same flags.
      cells.push_back({fields[k], k == 1 || k == 6 || k == 7});
    }
    AppendCsvRecord(cells, csv);
  };
  append(header);
  for (const Entry& entry : entries) {
    std::vector<std::string> row = {
        std::to_string(entry.id),        entry.sensor,
        FormatIsoUtc(entry.created),     std::string(KindName(entry.kind)),
        std::string(Status(entry)),      entry.base ? std::to_string(*entry.base) : "",
        entry.operatorName.value_or(""), entry.note.value_or("")};
    for (size_t k = 0; k < kSigmoidParams; ++k) {
      row.push_back(entry.params ? Exact((*entry.params)[k]) : "");
    }
    // Standard errors are written even when the parameters are absent. A missing error gives an
    // empty cell.
    for (size_t k = 0; k < kSigmoidParams; ++k) row.push_back(Exact(entry.standardErrors[k]));
    append(row);
  }
  return csv;
}

std::string EntryText(const Entry& entry) {
  // A two-column table, so the values line up after labels of different lengths. A retired entry's
  // status line carries its retirement time and reason.
  std::vector<std::vector<std::string>> rows = {
      {"Entry:", std::to_string(entry.id)},
      {"Sensor:", entry.sensor},
      {"Created:", FormatIsoUtc(entry.created)},
      {"Kind:", std::string(KindName(entry.kind)) +
                    (entry.base ? ", derived from entry " + std::to_string(*entry.base) : "")},
      {"Status:", entry.Active() ? "active"
                                 : "retired " + FormatIsoUtc(entry.retired->at) + ": " +
                                       OneLine(entry.retired->reason)},
      {"Operator:", entry.operatorName ? OneLine(*entry.operatorName) : "-"},
      {"Note:", entry.note ? OneLine(*entry.note) : "-"}};
  if (entry.params) {
    for (size_t k = 0; k < kSigmoidParams; ++k) {
      rows.push_back({std::string(kParameterCaptions[k]) + ":", WithError(entry, k)});
    }
  } else {
    // One line replaces the parameter rows when the model is not the sigmoid.
    rows.push_back({"Parameters:", "- (the model is not the sigmoid)"});
  }
  rows.push_back({"SHA-256:", entry.contentHash});
  return Table(rows);
}

std::string SensorsText(std::span<const SensorSummary> sensors) {
  std::vector<std::vector<std::string>> rows = {{"SENSOR", "ACTIVE", "RETIRED", "LATEST"}};
  for (const SensorSummary& sensor : sensors) {
    // "-" when the sensor has no active calibration to date.
    rows.push_back({OneLine(sensor.sensor), std::to_string(sensor.active),
                    std::to_string(sensor.retired),
                    sensor.latestActive ? FormatIsoUtc(*sensor.latestActive) : "-"});
  }
  return Table(rows);
}

Json DriftJson(std::string_view sensor, const DriftReport& report) {
  // Parameters stay null when the report has none, as with too few calibrations. Each ci95 is a
  // two-element array whose ends may be null.
  Json parameters = nullptr;
  if (report.parameters) {
    parameters = Json::object();
    for (size_t k = 0; k < kSigmoidParams; ++k) {
      const ParameterDrift& drift = (*report.parameters)[k];
      parameters[std::string(kParameterCaptions[k])] = {
          {"per_day", OrNull(drift.perDay)},
          {"standard_error", OrNull(drift.standardError)},
          {"ci95", {OrNull(drift.ciLow), OrNull(drift.ciHigh)}},
          {"entries", drift.entries}};
    }
  }
  Json flags = Json::array();
  for (const DriftFlag& flag : report.flags) {
    flags.push_back({{"code", flag.code}, {"message", flag.message}});
  }
  const auto time = [](const std::optional<UtcTime>& at) {
    return at ? Json(FormatIsoUtc(*at)) : Json(nullptr);
  };
  return {{"sensor", sensor},
          {"calibrations", report.calibrations},
          {"parameters", parameters},
          {"flags", flags},
          {"latest", time(report.latest)},
          {"next_due", time(report.nextDue)}};
}

std::string DriftText(std::string_view sensor, const DriftReport& report) {
  // "calibration" takes an s for any count other than 1, including 0.
  std::string text = "Sensor " + std::string(sensor) + ": " + std::to_string(report.calibrations) +
                     " active calibration" + (report.calibrations == 1 ? "" : "s") +
                     " with standard errors\n";
  if (report.parameters) {
    text += "Drift a day, with its standard error and 95 % interval:\n";
    std::vector<std::vector<std::string>> rows;
    for (size_t k = 0; k < kSigmoidParams; ++k) {
      const ParameterDrift& drift = (*report.parameters)[k];
      // The first column is indented two blanks, so the table sits under its heading line.
      rows.push_back({"  " + std::string(kParameterCaptions[k]), DriftRateText(drift.perDay),
                      "\u00b1" + HistoryStandardErrorText(drift.standardError),
                      DriftRateText(drift.ciLow) + " to " + DriftRateText(drift.ciHigh)});
    }
    text += Table(rows);
  }
  // With no flags, "none" is printed on the same line as the label, so the line never ends with
  // nothing after it.
  text += report.flags.empty() ? "Flags: none\n" : "Flags:\n";
  for (const DriftFlag& flag : report.flags) {
    text += "  " + std::string(flag.code) + ": " + flag.message + "\n";
  }
  text += "Latest calibration: " + (report.latest ? FormatIsoUtc(*report.latest) : "none") + "\n";
  text += "Next calibration due: " + (report.nextDue ? FormatIsoUtc(*report.nextDue) : "-") + "\n";
  return text;
}

}  // namespace kalvory
