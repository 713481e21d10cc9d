// SPDX-License-Identifier: GPL-3.0-or-later
#include "certificate/certificate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/numbers.h"
#include "calibration/calibration_file.h"
#include "calibration/curve.h"
#include "calibration/ph_reader.h"
#include "history/content_hash.h"
#include "history/drift.h"
#include "history/iso_time.h"

namespace kalvory {

namespace {

using Json = nlohmann::json;
using std::chrono::microseconds;

// The standard uncertainty of the temperature a calibration was measured at,
// which no file records: a calibrated thermometer in a thermostatted bath.
constexpr double kTemperatureU = 0.1;  // °C
// How far an optical sensor's transition moves with temperature, for a
// calibration at one temperature, which cannot tell: pH0 of a sensor foil
// falls by about 0.009 pH per °C.
constexpr double kTypicalPh0PerDegree = 0.009;  // pH/°C
// Samples in the chart's curve and U95 band, which CurveOf takes over the pH range widened by a
// tenth of its span at each end.
constexpr int kCurvePoints = 121;

// Returns a reference to one static null for a non-object or a missing key, so chains like
// Member(Member(root, "fit"), "method") never throw and end in null at the first missing step; the
// reference outlives the call either way.
const Json& Member(const Json& object, std::string_view key) {
  static const Json null;
  if (!object.is_object()) return null;
  const auto found = object.find(key);
  return found == object.end() ? null : *found;
}

// Any non-string, including the null that Member hands back, gives the fallback, which is empty
// unless one is passed.
std::string TextOf(const Json& value, std::string fallback = {}) {
  return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

// Integers count too, as is_number covers them; anything else, null included, gives no number.
std::optional<double> NumberOf(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

bool IsSigmoid(const Calibration& calibration) {
  return Curve(calibration.terms).IsSigmoid();
}

// A parameter's unit: pH for pH0 and dpH, the raw value's for the plateaus
// (and for every parameter of another model, whose units the program cannot
// know).
std::string UnitOf(bool sigmoid, std::size_t index) {
  // For a sigmoid curve every index from kPh0 on is in pH and those below get an empty unit; an
  // empty unit makes WithUncertainty append no unit at all.
  return sigmoid && index >= kPh0 ? "pH" : "";
}

// One entry per fitted parameter, in the calibration's order: the value, U = 2 sqrt(variance) from
// the covariance's diagonal (variance 0.0004 gives U 0.04), and for a calibration over
// temperatures the slope of that parameter's line in temperature with its own U from the
// temperature fit's covariance.
std::vector<CertificateParameter> ParametersOf(const Calibration& calibration,
                                               const std::vector<std::string>& names) {
  const bool sigmoid = IsSigmoid(calibration);
  std::vector<CertificateParameter> parameters;
  for (std::size_t i = 0; i < calibration.params.size(); ++i) {
    // A missing name falls back to a letter by position, so the third unnamed parameter is "c"; a
    // name that the file gave as a non-string was stored empty and stays empty.
    CertificateParameter p{.name = i < names.size() ? names[i] : std::string(1, char('a' + i)),
                           .unit = UnitOf(sigmoid, i),
                           .value = calibration.params[i]};
    // A negative variance, or NaN, fails the test and leaves expanded empty, so the value is
    // printed without a ± part.
    if (calibration.covariance && (*calibration.covariance)[i][i] >= 0.0) {
      p.expanded = 2.0 * std::sqrt((*calibration.covariance)[i][i]);
    }
    if (calibration.temperature) {
      const TemperatureDependence& t = *calibration.temperature;
      // SlopeIndex maps the parameter to the index of its per-degree slope in the temperature fit;
      // no index leaves perDegree empty, which the parameter table prints as "constant".
      if (const std::optional<int> slope = t.model.SlopeIndex(static_cast<int>(i))) {
        p.perDegree = t.params[static_cast<std::size_t>(*slope)];
        if (t.covariance) {
          const double v = (*t.covariance)[static_cast<std::size_t>(*slope)]
                                          [static_cast<std::size_t>(*slope)];
          if (v >= 0.0) p.perDegreeExpanded = 2.0 * std::sqrt(v);
        }
      }
    }
    parameters.push_back(std::move(p));
  }
  return parameters;
}

// Reads with the sample temperature when one is given, else with the one-argument Read. U95 is
// kept only beside a pH, so a raw value that reads to no pH gives neither.
ReadBack ReadWith(const PhReader& reader, double ph, double raw, std::optional<double> temperature,
                  std::string buffer) {
  const PhReading reading =
      temperature ? reader.Read(raw, SampleTemperature{.celsius = *temperature}) : reader.Read(raw);
  return {.ph = ph,
          .raw = raw,
          .temperature = temperature,
          .phRead = reading.ph,
          .u95 = reading.ph ? reading.u95 : std::nullopt,
          .buffer = std::move(buffer)};
}

// A buffer of the file's table or derivation.
struct FileBuffer {
  double ph = 0.0;
  double raw = 0.0;
  // Only three-column rows and derivation buffers that record a temperature carry one.
  std::optional<double> temperature;
  // Set only where the file names the buffer; ReadAll shows that name and SourcesOf lists the
  // source under traceability.
  std::optional<TraceabilitySource> source;
};

// A buffer entry counts only when its "buffer" member is a string; a missing equation or source
// becomes empty text, a missing u becomes 0, which adds nothing to the budget's largest buffer
// uncertainty, and a missing salinity stays unset.
std::optional<TraceabilitySource> SourceOf(const Json& buffer) {
  if (!Member(buffer, "buffer").is_string()) return std::nullopt;
  return TraceabilitySource{.buffer = TextOf(Member(buffer, "buffer")),
                            .equation = TextOf(Member(buffer, "equation")),
                            .source = TextOf(Member(buffer, "source")),
                            .u = NumberOf(Member(buffer, "u")).value_or(0.0),
                            .salinity = NumberOf(Member(buffer, "salinity"))};
}

// The points of the file's table: [pH, raw] or [temperature, pH, raw], with
// the buffer each named when the table recorded them.
std::vector<FileBuffer> TablePoints(const Json& table) {
  std::vector<FileBuffer> points;
  const Json& list = Member(table, "points");
  const Json& buffers = Member(table, "buffers");
  // No "points" array gives no points; rows that are not arrays or have neither two nor three
  // cells are skipped, while a non-numeric cell becomes NaN and its row is kept.
  if (!list.is_array()) return points;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& row = list[i];
    if (!row.is_array()) continue;
    FileBuffer point;
    if (row.size() == 3) {
      // Three cells are temperature, pH and raw: [25, 7.0, 1200] gives pH 7.0 and raw 1200 at 25
      // °C.
      point = {.ph = NumberOf(row[1]).value_or(NAN),
               .raw = NumberOf(row[2]).value_or(NAN),
               .temperature = NumberOf(row[0])};
    } else if (row.size() == 2) {
      point = {.ph = NumberOf(row[0]).value_or(NAN), .raw = NumberOf(row[1]).value_or(NAN)};
    } else {
      continue;
    }
    // The buffer is matched by the row's position in the whole list, skipped rows included, so a
    // skipped row does not shift the names of the rows after it.
    if (buffers.is_array() && i < buffers.size()) point.source = SourceOf(buffers[i]);
    points.push_back(std::move(point));
  }
  return points;
}

// Copies the derivation's own buffers with their recorded temperatures and, where present, the
// buffer definition each was named by.
std::vector<FileBuffer> DerivationBuffers(const Derivation& derivation) {
  std::vector<FileBuffer> buffers;
  for (const DerivationBuffer& b : derivation.buffers) {
    FileBuffer buffer{.ph = b.ph, .raw = b.raw, .temperature = b.temperature};
    if (b.buffer) {
      buffer.source = TraceabilitySource{.buffer = b.buffer->name,
                                         .equation = b.buffer->equation,
                                         .source = b.buffer->source,
                                         .u = b.buffer->u,
                                         .salinity = b.buffer->salinity};
    }
    buffers.push_back(std::move(buffer));
  }
  return buffers;
}

// One read-back row per buffer, in input order; a buffer without a source gets an empty name,
// which AddReadBack prints as "-".
std::vector<ReadBack> ReadAll(const PhReader& reader, const std::vector<FileBuffer>& buffers) {
  std::vector<ReadBack> rows;
  for (const FileBuffer& b : buffers) {
    rows.push_back(
        ReadWith(reader, b.ph, b.raw, b.temperature, b.source ? b.source->buffer : std::string()));
  }
  return rows;
}

// The sources, each once, in the order first named.
std::vector<TraceabilitySource> SourcesOf(const std::vector<FileBuffer>& buffers) {
  // Two sources are the same only when buffer name and equation both match, so one name under two
  // equations is listed twice; later repeats are dropped.
  std::vector<TraceabilitySource> sources;
  std::set<std::pair<std::string, std::string>> seen;
  for (const FileBuffer& b : buffers) {
    if (!b.source) continue;
    if (seen.insert({b.source->buffer, b.source->equation}).second) sources.push_back(*b.source);
  }
  return sources;
}

// The distinct pH values, in order, for the method's words.
std::string PhValuesText(std::vector<double> phs) {
  // Only values that are exactly equal after sorting collapse into one: {7, 4, 7, 10} gives "4.00,
  // 7.00 and 10.00".
  std::sort(phs.begin(), phs.end());
  phs.erase(std::unique(phs.begin(), phs.end()), phs.end());
  // A long table is told by its range; a few buffers one by one.
  constexpr std::size_t kListedValues = 8;
  // Nine or more distinct values are told as their range, as in "2.00 to 10.00 (9 pH values)".
  if (phs.size() > kListedValues) {
    return FixedText(phs.front(), 2) + " to " + FixedText(phs.back(), 2) + " (" +
           std::to_string(phs.size()) + " pH values)";
  }
  std::string text;
  for (std::size_t i = 0; i < phs.size(); ++i) {
    // Two values are joined by " and ", and more by commas with " and " before the last; one value
    // stands alone and none gives empty text.
    if (i > 0) text += i + 1 == phs.size() ? " and " : ", ";
    text += FixedText(phs[i], 2);
  }
  return text;
}

// Only a count of exactly 1 takes the singular, so zero reads "0 points".
std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The wording follows the first case that applies: a derivation is told as a recalibration even
// when the calibration also has a temperature model, then a calibration over temperatures with its
// measured range, then a one-temperature fit named by the file's fit method. The count and pH
// values come from the buffers actually used.
std::string MethodText(const Json& root, const Calibration& calibration,
                       const std::vector<FileBuffer>& points,
                       const std::optional<Derivation>& derivation) {
  std::vector<double> phs;
  for (const FileBuffer& p : points) phs.push_back(p.ph);
  if (derivation) {
    std::string changed;
    // The changed parameter names are joined by " and ": ["pH0", "dpH"] gives "pH0 and dpH".
    for (std::size_t i = 0; i < derivation->changed.size(); ++i) {
      if (i > 0) changed += " and ";
      changed += derivation->changed[i];
    }
    return "Recalibration (" + derivation->mode + ") of a base calibration: " + changed +
           " adjusted by least squares to " + Plural(points.size(), "buffer", "buffers") +
           " at pH " + PhValuesText(phs) + ", the other parameters kept from the base";
  }
  if (calibration.temperature) {
    std::set<double> temperatures;
    for (const FileBuffer& p : points) {
      if (p.temperature) temperatures.insert(*p.temperature);
    }
    return "Least squares (Levenberg-Marquardt) over " + Plural(points.size(), "point", "points") +
           " measured from " + FixedText(calibration.temperature->temperatureMin, 1) + " to " +
           FixedText(calibration.temperature->temperatureMax, 1) +
           " \u00B0C, each parameter a straight line in temperature about " +
           FixedText(calibration.temperature->model.referenceTemperature, 1) + " \u00B0C; pH " +
           PhValuesText(phs);
  }
  // Only the exact text "lm" names Levenberg-Marquardt; a missing or any other method is told as
  // the simplex search.
  const bool lm = TextOf(Member(Member(root, "fit"), "method")) == "lm";
  return std::string(lm ? "Least squares (Levenberg-Marquardt) from a start read off the table"
                        : "The downhill simplex search") +
         " over " + Plural(points.size(), "point", "points") + " at pH " + PhValuesText(phs);
}

std::string ModelText(const Calibration& calibration, const Json& root) {
  if (IsSigmoid(calibration)) {
    return "raw = (I(R,min) - I(R,max)) / (1 + exp((pH - pH0) / dpH)) + I(R,max)";
  }
  // Any other model is written as the sum of its terms as the file names them; no terms leave "raw
  // = " alone.
  std::string terms;
  for (const std::string& term : calibration.terms) {
    if (!terms.empty()) terms += " + ";
    terms += term;
  }
  (void)root;
  return "raw = " + terms;
}

// The budget of a reading at the middle of the usable range (of the table's
// pH range without one): the fit's part and the noise's part of the reading's
// U95 (PhReader's t sqrt(g'Cg + (dx/dy)^2 s^2), split by dx/dy), the
// buffers' reference uncertainty and the temperature's.
std::optional<UncertaintyBudget> BudgetOf(const Calibration& calibration, const PhReader& reader,
                                          const std::vector<TraceabilitySource>& sources) {
  // All three are needed: the residual SD for the noise part, t975 to undo the coverage of U95,
  // and the covariance for the reader's U95.
  if (!calibration.residualSd || !calibration.t975 || !calibration.covariance) return std::nullopt;
  UncertaintyBudget budget;
  budget.inUsableRange = calibration.usableRange.has_value();
  // A usable range from pH 5.0 to 8.0 puts the reading at 6.5; without one, a table from 4.0 to
  // 10.0 puts it at 7.0.
  budget.ph = calibration.usableRange
                  ? (calibration.usableRange->from + calibration.usableRange->to) / 2.0
                  : (calibration.phMin + calibration.phMax) / 2.0;
  const Curve curve(calibration.terms);
  ParamVector p{};
  // The parameters fill the vector from index 1 on, with index 0 left at zero.
  for (std::size_t i = 0; i < calibration.params.size(); ++i) p[i + 1] = calibration.params[i];
  // The budget reads back the raw value that the curve gives at that pH, a point on the curve; the
  // slope there turns raw noise into pH.
  budget.raw = curve.Value(p, budget.ph);
  const double slope = curve.Slope(p, budget.ph);
  if (calibration.temperature) budget.temperature = calibration.temperature->model.referenceTemperature;
  const ReadBack reading = ReadWith(reader, budget.ph, budget.raw, budget.temperature, {});
  // Without a U95 there is nothing to split, and a zero or non-finite slope leaves no dx/dy;
  // either case gives no budget.
  if (!reading.u95 || slope == 0.0 || !std::isfinite(slope)) return std::nullopt;
  const double s = *calibration.residualSd;
  const double dxdy = 1.0 / slope;
  // U95 over t975 is the reading's standard uncertainty; the noise part is |dx/dy| s and the fit
  // part is what is left in quadrature, clamped at zero. U95 0.06 with t975 2.0 gives 0.03, and
  // noise 0.018 leaves a fit part of sqrt(0.0009 - 0.000324) = 0.024.
  const double standard = *reading.u95 / *calibration.t975;
  const double noise = std::abs(dxdy) * s;
  const double fit = std::sqrt(std::max(0.0, standard * standard - noise * noise));
  double bufferU = 0.0;
  // The largest u among the sources stands for all buffers; no source leaves 0.
  for (const TraceabilitySource& source : sources) bufferU = std::max(bufferU, source.u);
  double perDegree = kTypicalPh0PerDegree;
  std::string temperatureSource =
      "Temperature of the calibration (typical shift of the transition, 0.009 pH/\u00B0C)";
  // A calibration over temperatures measures the sensitivity instead: it reads the pH at 0.5 °C
  // above and below the reference, a 1 °C step, so their difference is pH per °C. If either read
  // gives no pH the typical value stays, though the line is still labelled as the sample's
  // temperature.
  if (calibration.temperature) {
    const double t = *budget.temperature;
    const ReadBack warmer = ReadWith(reader, budget.ph, budget.raw, t + 0.5, {});
    const ReadBack cooler = ReadWith(reader, budget.ph, budget.raw, t - 0.5, {});
    if (warmer.phRead && cooler.phRead) perDegree = std::abs(*warmer.phRead - *cooler.phRead);
    temperatureSource = "Temperature of the sample (the calibration's own lines in temperature)";
  }
  // Each line holds the source, type A or B, the standard uncertainty, its unit, the sensitivity
  // to pH and the contribution, which is uncertainty times sensitivity; the temperature line at
  // the typical 0.009 pH/°C gives 0.1 × 0.009 = 0.0009 pH.
  budget.lines = {
      {"Fit parameters (their covariance)", 'A', fit, "pH", 1.0, fit},
      {"Raw-value noise (residual SD)", 'A', s, "raw", std::abs(dxdy), noise},
      {sources.empty() ? "Buffers' reference values (not stated: pH values as entered)"
                       : "Buffers' reference values (largest of the buffers used)",
       'B', bufferU, "pH", 1.0, bufferU},
      {temperatureSource, 'B', kTemperatureU, "\u00B0C", perDegree, perDegree * kTemperatureU},
  };
  // The contributions add in quadrature; U is budget.k times the combined value, with k as the
  // budget struct holds it, since it is not set here.
  double sum = 0.0;
  for (const BudgetLine& line : budget.lines) sum += line.contribution * line.contribution;
  budget.combined = std::sqrt(sum);
  budget.expanded = budget.k * budget.combined;
  return budget;
}

// Takes the first that exists: the temperature model's measured range with its reference, then the
// single calibration temperature the file records, then the range of the points' own temperatures.
std::string TemperatureText(const Calibration& calibration, const std::vector<FileBuffer>& points) {
  if (calibration.temperature) {
    return "from " + FixedText(calibration.temperature->temperatureMin, 1) + " to " +
           FixedText(calibration.temperature->temperatureMax, 1) + " \u00B0C (reference " +
           FixedText(calibration.temperature->model.referenceTemperature, 1) + " \u00B0C)";
  }
  if (calibration.calibrationTemperature) {
    return FixedText(*calibration.calibrationTemperature, 1) + " \u00B0C";
  }
  double low = INFINITY;
  double high = -INFINITY;
  for (const FileBuffer& p : points) {
    if (!p.temperature) continue;
    low = std::min(low, *p.temperature);
    high = std::max(high, *p.temperature);
  }
  // Low still above high means no point had a temperature; equal ends give one value, and 20.0 and
  // 25.0 give "from 20.0 to 25.0 °C".
  if (low > high) return "not recorded";
  if (low == high) return FixedText(low, 1) + " \u00B0C";
  return "from " + FixedText(low, 1) + " to " + FixedText(high, 1) + " \u00B0C";
}

// A file's "2024-03-05T14:07:00+01:00" as "2024-03-05 14:07:00 +01:00", in
// the issue date's manner; another text as it is.
std::string CreatedText(std::string created) {
  // Text shorter than 20 characters or without 'T' at index 10, such as "not recorded", passes
  // unchanged; a 'Z' at index 19 becomes " UTC", and an offset there is set off by a space.
  if (created.size() < 20 || created[10] != 'T') return created;
  created[10] = ' ';
  if (created[19] == 'Z') return created.substr(0, 19) + " UTC";
  return created.substr(0, 19) + " " + created.substr(19);
}

std::string IssuedText(std::chrono::sys_time<microseconds> issued) {
  // Floored to whole seconds, so the microseconds that the certificate number keeps are dropped
  // here; the slices take the ten date characters and the eight time characters after the 'T'.
  const std::string iso = FormatIsoUtc(std::chrono::floor<std::chrono::seconds>(issued));
  // "2026-12-18T03:58:12Z" -> "2026-12-18 03:58:12 UTC"
  return iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
}

std::vector<BandPoint> CurveOf(const Calibration& calibration) {
  // The band reaches a tenth of the span past each end, so a table from pH 4 to 10 is drawn from
  // 3.4 to 10.6. An invalid_argument from ConfidenceBand leaves the chart without a curve instead
  // of failing the certificate.
  const double span = calibration.phMax - calibration.phMin;
  try {
    return ConfidenceBand(calibration, calibration.phMin - span / 10.0,
                          calibration.phMax + span / 10.0, kCurvePoints);
  } catch (const std::invalid_argument&) {
    return {};
  }
}

// Six significant digits, used for raw values, the residual SD and parameters not in pH.
std::string NumberText(double value) { return SignificantText(value, 6); }

// An uncertainty to two significant digits, a trailing zero kept ("0.070",
// not "0.07"): it tells the place the value is known to.
std::string UncertaintyText(double u) {
  // decimals = 1 - floor(log10 u) keeps two significant digits: 0.07 has floor(log10) = -2, so it
  // gets three decimals, "0.070". A zero, negative, NaN or infinite u, a u of 100 or more
  // (negative decimals) and a tiny u (more than 17 decimals) fall back to SignificantText.
  if (!(u > 0.0) || !std::isfinite(u)) return SignificantText(u, 2);
  const int decimals = 1 - static_cast<int>(std::floor(std::log10(u)));
  if (decimals < 0 || decimals > 17) return SignificantText(u, 2);
  // Rounding may carry into a third digit (0.0996 -> 0.100): one decimal fewer.
  const bool carries = std::round(u * std::pow(10.0, decimals)) >= 100.0;
  // For 0.0996, three decimals round its last two places to 100, so two decimals are used and it
  // prints "0.10".
  return FixedText(u, carries && decimals > 0 ? decimals - 1 : decimals);
}

// The expanded uncertainty to two significant digits, the value to the
// same last decimal; pH0 and pH values to four decimals at least.
std::string WithUncertainty(double value, std::optional<double> expanded, std::string_view unit,
                            bool ph) {
  // The ph flag gives four fixed decimals and other values get six significant digits; the ± part
  // and the unit follow only when present.
  std::string text = ph ? FixedText(value, 4) : NumberText(value);
  if (expanded) text += " \u00B1 " + UncertaintyText(*expanded);
  if (!unit.empty()) text += " " + std::string(unit);
  return text;
}

// An absent value prints as "-".
std::string Optional(const std::optional<double>& value, int decimals) {
  return value ? FixedText(*value, decimals) : std::string("-");
}

// Builds one table: the name and the value with U, plus, with perDegree, a third column holding
// either the slope per °C in the parameter's unit over °C ("/°C" alone for a unitless one) or
// "constant". Only the parameter named exactly "pH0" gets the four-decimal formatting.
void AddParameters(std::vector<CertificateBlock>& blocks,
                   const std::vector<CertificateParameter>& parameters, bool perDegree) {
  CertificateBlock table{.kind = CertificateBlock::Kind::Table};
  table.header = {"Parameter", "Value \u00B1 U (k = 2)"};
  if (perDegree) table.header.push_back("Per \u00B0C \u00B1 U (k = 2)");
  for (const CertificateParameter& p : parameters) {
    std::vector<std::string> row = {
        p.name, WithUncertainty(p.value, p.expanded, p.unit, p.name == "pH0")};
    if (perDegree) {
      row.push_back(p.perDegree ? WithUncertainty(*p.perDegree, p.perDegreeExpanded,
                                                  p.unit.empty() ? "/\u00B0C" : p.unit + "/\u00B0C",
                                                  false)
                                : std::string("constant"));
    }
    table.rows.push_back(std::move(row));
  }
  blocks.push_back(std::move(table));
}

void AddReadBack(std::vector<CertificateBlock>& blocks, const std::vector<ReadBack>& rows) {
  // The °C column appears when any row has a temperature; rows without one show "-" there.
  const bool temperatures =
      std::any_of(rows.begin(), rows.end(), [](const ReadBack& r) { return r.temperature; });
  CertificateBlock table{.kind = CertificateBlock::Kind::Table};
  table.header = {"Reference pH", "Buffer", "Raw value"};
  if (temperatures) table.header.push_back("\u00B0C");
  table.header.insert(table.header.end(), {"pH read back", "Error (pH)", "U95 (pH)"});
  for (const ReadBack& r : rows) {
    std::vector<std::string> row = {FixedText(r.ph, 3), r.buffer.empty() ? "-" : r.buffer,
                                    NumberText(r.raw)};
    if (temperatures) row.push_back(Optional(r.temperature, 1));
    row.push_back(Optional(r.phRead, 3));
    // An error that rounds to nothing is 0.000, whichever its sign.
    const auto error = [](double e) { return FixedText(std::abs(e) < 0.0005 ? 0.0 : e, 3); };
    // The error is read-back minus reference; a raw value that reads to no pH shows "no pH" here
    // and "-" under pH read back and U95.
    row.push_back(r.phRead ? error(*r.phRead - r.ph) : std::string("no pH"));
    row.push_back(Optional(r.u95, 3));
    table.rows.push_back(std::move(row));
  }
  blocks.push_back(std::move(table));
}

// Any kind other than these two, the default "full" among them, is told as a calibration from its
// own table.
std::string KindText(std::string_view kind) {
  if (kind == "temperature") return "calibration over temperatures";
  if (kind == "recalibration") return "recalibration";
  return "calibration from a table of its own";
}

}  // namespace

std::string CertificateNumber(std::string_view contentHash,
                              std::chrono::sys_time<microseconds> issued) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(issued);
  const std::string iso = FormatIsoUtc(seconds);  // "2026-12-18T03:58:12Z"
  std::string compact;
  for (char c : iso.substr(0, 19)) {
    if (c != '-' && c != ':') compact += c;
  }
  // Eight bytes hold the six digits and the terminator; the part below a second is in 0 to 999999
  // because the time was floored.
  char fraction[8] = {};
  std::snprintf(fraction, sizeof fraction, "%06lld",
                static_cast<long long>((issued - seconds).count()));
  return "KC-" + std::string(contentHash.substr(0, 12)) + "-" + compact + fraction + "Z";
}

Certificate MakeCertificate(const CertificateRequest& request) {
  // The text is read twice: as a calibration, and as plain JSON for the members that the
  // Calibration does not carry (names, kind, table, warnings). Either failure becomes a
  // CertificateError.
  CalibrationFileRead read;
  Json root;
  try {
    read = ReadCalibrationFile(request.calibrationText);
    root = Json::parse(request.calibrationText);
  } catch (const CalibrationFileError& error) {
    throw CertificateError(error.what());
  } catch (const Json::exception&) {
    throw CertificateError("the calibration file is not JSON");
  }
  const Calibration& calibration = read.calibration;
  // PhReader's invalid_argument becomes a CertificateError; this one reader serves both the
  // read-back and the budget.
  PhReader reader = [&] {
    try {
      return PhReader(calibration);
    } catch (const std::invalid_argument& error) {
      throw CertificateError(std::string("the calibration cannot read pH: ") + error.what());
    }
  }();
  std::vector<std::string> names;
  // A missing list gives no names, as iterating a null Json visits nothing; a name that is not a
  // string becomes empty text and is kept as an empty name.
  for (const Json& name : Member(Member(root, "model"), "parameter_names")) {
    names.push_back(TextOf(name));
  }

  Certificate c;
  // The hash covers the exact file text, so the number changes with any byte of it as well as with
  // the issue time.
  c.contentHash = ContentHash(request.calibrationText);
  c.number = CertificateNumber(c.contentHash, request.issued);
  c.lab = request.lab;
  c.customer = request.customer;
  c.approver = request.approver;
  c.issuedText = IssuedText(request.issued);
  c.kind = TextOf(Member(root, "kind"), "full");
  // The sensor, operator and calibration date come from the history entry when there is one, else
  // from fallbacks or the file's "created".
  c.sensor = request.entry ? request.entry->sensor : std::string("not named");
  c.sensorKind = IsSigmoid(calibration) ? "optical pH sensor (sigmoid calibration curve)"
                                        : "pH sensor";
  c.operatorName = request.entry && request.entry->operatorName ? *request.entry->operatorName
                                                                 : std::string("not recorded");
  c.calibrated = CreatedText(request.entry ? FormatIsoUtc(request.entry->created)
                                           : TextOf(Member(root, "created"), "not recorded"));
  c.model = ModelText(calibration, root);

  // The table's points are the buffers used unless the file is a derivation, whose own buffers
  // replace them entirely.
  const std::vector<FileBuffer> table = TablePoints(Member(root, "table"));
  std::vector<FileBuffer> used = table;
  if (read.derivation) {
    used = DerivationBuffers(*read.derivation);
    // The buffers' names and sources as the file records them beside each.
    const Json& recorded = Member(Member(root, "derivation"), "buffers");
    // Names and sources recorded beside the derivation's buffers fill in only the buffers that
    // have none, matched by position; extra entries on either side are ignored.
    for (std::size_t i = 0; i < used.size() && recorded.is_array() && i < recorded.size(); ++i) {
      if (!used[i].source) used[i].source = SourceOf(recorded[i]);
    }
    c.baseHash = read.derivation->baseSha256;
    c.adjustment = read.derivation->mode;
  }
  c.points = static_cast<int>(used.size());
  c.method = MethodText(root, calibration, used, read.derivation);
  c.parameters = ParametersOf(calibration, names);
  if (calibration.temperature) {
    c.referenceTemperature = calibration.temperature->model.referenceTemperature;
  }
  c.readBack = ReadAll(reader, used);
  // Without a usable range, a calibration over temperatures still gives its threshold, which the
  // document uses to say that each reading is judged at its own temperature.
  if (calibration.usableRange) {
    c.usableFrom = calibration.usableRange->from;
    c.usableTo = calibration.usableRange->to;
    c.usableThreshold = calibration.usableRange->threshold;
  } else if (calibration.temperature) {
    c.usableThreshold = calibration.temperature->rangeThreshold;
  }
  c.residualSd = calibration.residualSd;
  // A missing warnings list leaves none, and the condition line follows from whether any were
  // found.
  for (const Json& warning : Member(Member(root, "analysis"), "warnings")) {
    c.warnings.push_back({TextOf(Member(warning, "code")), TextOf(Member(warning, "message"))});
  }
  c.condition = c.warnings.empty()
                    ? "calibrated without findings"
                    : "calibrated with the findings under Warnings";
  c.traceability = SourcesOf(used);
  // The first source, in order of first use, that records a salinity gives the one salinity shown.
  for (const TraceabilitySource& source : c.traceability) {
    if (source.salinity) {
      c.salinity = source.salinity;
      break;
    }
  }
  c.temperatureText = TemperatureText(calibration, used);
  c.budget = BudgetOf(calibration, reader, c.traceability);
  // After holds the file's own results; before is computed only when the base calibration's text
  // is given, using this file's parameter names and read back at the same buffers, so the two
  // tables line up row by row.
  if (read.derivation) {
    c.after = AdjustmentState{c.parameters, c.readBack};
    if (request.baseText) {
      try {
        const Calibration base = ParseCalibrationFile(*request.baseText);
        c.before = AdjustmentState{ParametersOf(base, names), ReadAll(PhReader(base), used)};
      } catch (const CalibrationFileError& error) {
        throw CertificateError(std::string("the base calibration: ") + error.what());
      } catch (const std::invalid_argument& error) {
        throw CertificateError(std::string("the base calibration cannot read pH: ") +
                               error.what());
      }
    }
  }
  c.nextDue = request.nextDue;
  c.curve = CurveOf(calibration);
  // The chart marks the used buffers at their pH and raw value.
  for (const FileBuffer& p : used) c.chartPoints.push_back({p.ph, p.raw});
  return c;
}

std::optional<NextDue> NextDueFromHistory(std::span<const Entry> entries, UtcTime now) {
  // Only now is set; the drift analysis keeps its other defaults, and the explanation quotes their
  // interval and tolerance.
  const DriftOptions options{.now = now};
  const DriftReport report = AnalyseDrift(entries, options);
  // No due date, or no latest calibration, gives no due date at all.
  if (!report.nextDue || !report.latest) return std::nullopt;
  // Turns the interval in days into whole seconds: 365 days gives 31,536,000 s.
  const auto interval = std::chrono::round<std::chrono::seconds>(
      std::chrono::duration<double, std::ratio<86400>>(options.intervalDays));
  // A due date at or past the longest interval, or a report without parameter drifts, is explained
  // by the interval; an earlier date is explained by the drift of pH0 reaching the tolerance.
  if (*report.nextDue >= *report.latest + interval || !report.parameters) {
    return NextDue{*report.nextDue, "the longest interval, " + FixedText(options.intervalDays, 0) +
                                        " days after the latest calibration"};
  }
  const double rate = (*report.parameters)[kPh0].perDay;
  return NextDue{*report.nextDue, "pH0 drifts " + SignificantText(rate, 2) +
                                      " pH a day over " + std::to_string(report.calibrations) +
                                      " calibrations: by then it will have moved by " +
                                      SignificantText(options.tolerance, 2) + " pH"};
}

// Lays out the certificate as a flat list of blocks in a fixed section order; heading and line
// each append one block, and tables and the chart come as their own blocks for a renderer to draw.
std::vector<CertificateBlock> CertificateDocument(const Certificate& c) {
  using Kind = CertificateBlock::Kind;
  std::vector<CertificateBlock> blocks;
  const auto heading = [&](std::string text) { blocks.push_back({Kind::Heading, std::move(text)}); };
  const auto line = [&](std::string text) { blocks.push_back({Kind::Line, std::move(text)}); };

  blocks.push_back({Kind::Title, "Calibration certificate"});
  line("Certificate number: " + c.number);
  line(c.lab.name);
  line(c.lab.address);
  line("Accreditation: " + c.lab.accreditation);

  heading("Customer and item");
  line("Customer: " + c.customer.value_or("not stated"));
  line("Item: sensor " + c.sensor + ", " + c.sensorKind);
  line("Condition: " + c.condition);
  line("Calibration: " + KindText(c.kind) + ", content SHA-256 " + c.contentHash);

  heading("Dates");
  line("Date of calibration: " + c.calibrated);
  line("Date of issue: " + c.issuedText);

  heading("Method");
  line(c.method + ".");
  line("Model: " + c.model);

  heading("Conditions");
  line("Calibration temperature: " + c.temperatureText);
  if (c.salinity) line("Salinity: " + FixedText(*c.salinity, 1));

  heading("Results");
  line("Expanded uncertainties U with coverage factor k = 2 (about 95 % coverage).");
  if (c.referenceTemperature) {
    line("Parameters at the reference temperature " + FixedText(*c.referenceTemperature, 1) +
         " \u00B0C, each with its line in temperature:");
  }
  AddParameters(blocks, c.parameters, c.referenceTemperature.has_value());
  line("Residual SD: " + (c.residualSd ? NumberText(*c.residualSd) + " (raw value)"
                                       : std::string("none (no degrees of freedom)")));
  // There are three cases: a usable range with its threshold, a calibration over temperatures with
  // only a threshold, and otherwise no usable range.
  if (c.usableFrom && c.usableTo) {
    line("Usable range: pH " + FixedText(*c.usableFrom, 2) + " to " + FixedText(*c.usableTo, 2) +
         " (U95 of one reading at most " + SignificantText(*c.usableThreshold, 3) + " pH)");
  } else if (c.kind == "temperature" && c.usableThreshold) {
    line("Usable range: each reading judged by its own U95 (at most " +
         SignificantText(*c.usableThreshold, 3) + " pH) at its temperature");
  } else {
    line("Usable range: none (no reading stays within the threshold)");
  }
  line(c.kind == "recalibration" ? "Read-back pH at the buffers of the recalibration, with U95:"
                                 : "Read-back pH at the calibration points, with U95:");
  AddReadBack(blocks, c.readBack);
  if (c.warnings.empty()) {
    line("Warnings: none");
  } else {
    line("Warnings:");
    for (const Warning& w : c.warnings) line("- " + w.message + " (" + w.code + ")");
  }

  // Only a recalibration has an after state; the before tables appear only when the base text was
  // given.
  if (c.after) {
    heading("Adjustment");
    line("Base calibration: content SHA-256 " + c.baseHash + "; adjustment: " + c.adjustment);
    line("Before adjustment:");
    if (c.before) {
      AddParameters(blocks, c.before->parameters, false);
      AddReadBack(blocks, c.before->buffers);
    } else {
      line("the base calibration is not at hand (named by a file): its results are not shown");
    }
    line("After adjustment:");
    AddParameters(blocks, c.after->parameters, false);
    AddReadBack(blocks, c.after->buffers);
  }

  heading("Uncertainty budget");
  if (c.budget) {
    const UncertaintyBudget& b = *c.budget;
    // The temperature appears only for a calibration over temperatures, and the closing words say
    // whether the pH is the middle of the usable range or of the table.
    line("For a reading of pH " + FixedText(b.ph, 2) + " (raw value " + NumberText(b.raw) + ")" +
         (b.temperature ? " at " + FixedText(*b.temperature, 1) + " \u00B0C" : std::string()) +
         (b.inUsableRange ? ", the middle of the usable range:"
                          : ", the middle of the table's pH range (there is no usable range):"));
    CertificateBlock table{.kind = Kind::Table};
    table.header = {"Source", "Type", "Standard uncertainty", "Sensitivity", "Contribution (pH)"};
    for (const BudgetLine& l : b.lines) {
      table.rows.push_back({l.source, std::string(1, l.type),
                            SignificantText(l.value, 3) + " " + l.unit,
                            SignificantText(l.sensitivity, 3) + " pH/" + l.unit,
                            SignificantText(l.contribution, 3)});
    }
    // The combined and expanded rows fill only the last column.
    table.rows.push_back({"Combined standard uncertainty", "", "", "",
                          SignificantText(b.combined, 3)});
    table.rows.push_back({"Expanded uncertainty (k = 2)", "", "", "",
                          SignificantText(b.expanded, 3)});
    blocks.push_back(std::move(table));
  } else {
    line("None: the calibration has no covariance or no degrees of freedom.");
  }

  heading("Traceability");
  if (c.traceability.empty()) {
    line("pH values as entered by the operator.");
  } else {
    for (const TraceabilitySource& s : c.traceability) {
      line(s.buffer + ": " + s.source + " (" + s.equation + "), u = " + SignificantText(s.u, 2) +
           " pH (k = 1)" + (s.salinity ? ", salinity " + FixedText(*s.salinity, 1) : std::string()));
    }
  }

  heading("Next calibration due");
  if (c.nextDue) {
    // Only the date part of the due time is printed.
    const std::string at = FormatIsoUtc(c.nextDue->at);
    line(at.substr(0, 10) + ": " + c.nextDue->how);
  } else {
    line("Not set: the calibration is not in a sensor's history.");
  }

  heading("Calibration curve");
  blocks.push_back({Kind::Chart, "Points, fitted curve and its U95 band"});

  heading("Statements");
  line("The results relate only to the item calibrated.");
  if (c.lab.statement) line(*c.lab.statement);
  line("Operator: " + c.operatorName);
  // A named approver is printed as given; without one, a line of underscores is left to sign on.
  line("Authorised by: " + c.approver.value_or("") + (c.approver ? "" : "________________"));
  blocks.push_back({Kind::End, "End of certificate " + c.number});
  return blocks;
}

// Renders the same blocks as text: each table becomes its header and rows with cells joined by " |
// ", and every other block, the chart included, becomes its text on one line.
std::string CertificatePlainText(const Certificate& certificate) {
  std::string text;
  for (const CertificateBlock& block : CertificateDocument(certificate)) {
    if (block.kind == CertificateBlock::Kind::Table) {
      const auto row = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) text += (i > 0 ? " | " : "") + cells[i];
        text += '\n';
      };
      row(block.header);
      for (const auto& r : block.rows) row(r);
    } else {
      text += block.text + '\n';
    }
  }
  return text;
}

}  // namespace kalvory
