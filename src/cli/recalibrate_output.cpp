// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/recalibrate_output.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/numbers.h"
#include "calibration/curve.h"
#include "cli/json_text.h"

namespace kalvory {
namespace {

using Json = nlohmann::ordered_json;

// The square root of the k-th diagonal element of the covariance. It is absent when there is no
// covariance, or when that element is negative or NaN, since the negated comparison also catches
// NaN.
std::optional<double> StandardError(const Calibration& c, size_t k) {
  if (!c.covariance) return std::nullopt;
  const double variance = (*c.covariance)[k][k];
  if (!(variance >= 0.0)) return std::nullopt;
  return std::sqrt(variance);
}

// Turns an absent number into JSON null, so optional fields keep their key with a null value.
Json Optional(const std::optional<double>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// The same for other optional values, such as entry ids and file names.
template <typename T>
Json OptionalValue(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Pads with spaces up to the width but never truncates. "offset" at width 9 becomes "offset   ",
// while a longer name stays whole and pushes the columns right.
std::string Padded(std::string text, size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

std::string PhText(const PhReading& reading) {
  if (!reading.ph) return "no pH";
  return FixedText(*reading.ph, 3) + (reading.extrapolated ? " (extrapolated)" : "");
}

// A linear search of the changed parameter indices.
bool Changed(const Recalibration& r, size_t k) {
  return std::find(r.changed.begin(), r.changed.end(), k) != r.changed.end();
}

}  // namespace

// "changed  " and "kept     " are both nine characters, so the new values line up after a padded
// name. A changed parameter also shows its base value first, to six significant digits. Standard
// errors show three significant digits.
std::string RecalibrationText(const RecalibrationReport& report) {
  const Recalibration& r = report.recalibration;
  const Calibration& c = r.calibration;
  const Curve curve(c.terms);
  std::string text = "Mode: " + std::string(ModeName(r.mode)) + "\n";
  text += "Base: " + report.baseName + " (content hash " + report.baseHash + ")\n";
  text += "Parameters (base -> new ± standard error):\n";
  for (size_t k = 0; k < c.params.size(); ++k) {
    const std::optional<double> se = StandardError(c, k);
    text += "  " + Padded(curve.ParameterNames()[k], 9);
    text += Changed(r, k) ? "changed  " + SignificantText(r.baseParams[k], 6) + " -> "
                          : std::string("kept     ");
    text += SignificantText(c.params[k], 6);
    text += se ? " ± " + SignificantText(*se, 3) : " (no standard error)";
    text += "\n";
  }
  // The "before" pH is what the base calibration read and the "after" pH is what the new one
  // reads. The ± U95 part appears only when the new reading has one.
  text += "Buffers (pH read by the base -> by the new calibration ± U95):\n";
  for (const BufferReading& b : r.buffers) {
    text += "  pH " + ShortestText(b.buffer.ph) + ", raw " + ShortestText(b.buffer.raw);
    if (b.buffer.temperature) text += " at " + ShortestText(*b.buffer.temperature) + " °C";
    text += ": " + PhText(b.before) + " -> " + PhText(b.after);
    if (b.after.u95) text += " ± " + FixedText(*b.after.u95, 3);
    text += "\n";
  }
  for (const RecalibrationWarning& w : r.warnings) {
    text += "Warning (" + std::string(w.code) + "): " + w.message + "\n";
  }
  if (report.calibrationFile) text += "Calibration file: " + *report.calibrationFile + "\n";
  // When no sensor is set, the line prints the sensor as ''.
  if (report.historyEntry) {
    text += "History: entry " + std::to_string(*report.historyEntry) + " of the sensor '" +
            report.sensor.value_or("") + "'" +
            (report.linkedBase ? ", derived from entry " + std::to_string(*report.linkedBase)
                               : std::string()) +
            "\n";
  }
  return text;
}

std::string RecalibrationJsonText(const RecalibrationReport& report) {
  const Recalibration& r = report.recalibration;
  const Calibration& c = r.calibration;
  const Curve curve(c.terms);
  Json params = Json::array();
  for (double value : c.params) params.push_back(value);
  // Null as a whole without a covariance. Otherwise it is an array parallel to params, with null
  // wherever a variance is negative or NaN.
  Json errors = nullptr;
  if (c.covariance) {
    errors = Json::array();
    for (size_t k = 0; k < c.params.size(); ++k) errors.push_back(Optional(StandardError(c, k)));
  }
  Json changed = Json::array();
  // The changed indices are written as parameter names, not numbers.
  for (size_t k : r.changed) changed.push_back(curve.ParameterNames()[k]);
  Json buffers = Json::array();
  for (const BufferReading& b : r.buffers) {
    buffers.push_back({{"ph", b.buffer.ph},
                       {"raw", b.buffer.raw},
                       {"temperature", Optional(b.buffer.temperature)},
                       {"ph_before", Optional(b.before.ph)},
                       {"ph_after", Optional(b.after.ph)},
                       {"u95_after", Optional(b.after.u95)}});
  }
  Json warnings = Json::array();
  for (const RecalibrationWarning& w : r.warnings) {
    warnings.push_back({{"code", w.code}, {"message", w.message}});
  }
  // ordered_json keeps insertion order, so the keys appear in exactly this order in the output.
  const Json json = {
      {"mode", ModeName(r.mode)},
      {"base", {{"content_hash", report.baseHash}, {"entry", OptionalValue(report.baseEntry)}}},
      {"params", params},
      {"standard_errors", errors},
      {"changed", changed},
      {"gain", Optional(r.gain)},
      {"offset", Optional(r.offset)},
      {"buffers", buffers},
      {"warnings", warnings},
      {"calibration_file", OptionalValue(report.calibrationFile)},
      {"history_entry", OptionalValue(report.historyEntry)},
  };
  // The compact form keeps the object on one line, ended by a newline.
  return CompactJson(json) + "\n";
}

}  // namespace kalvory
