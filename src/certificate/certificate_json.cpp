// SPDX-License-Identifier: GPL-3.0-or-later
#include "certificate/certificate_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "history/iso_time.h"

namespace kalvory {

namespace {

using Json = nlohmann::ordered_json;

// std::isfinite sends NaN and both infinities to null, so a reader of the twin meets either a JSON
// number or null in every numeric slot.
Json Number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// An absent optional and a present but non-finite value both come out as null, so the twin cannot
// tell those two apart.
Json Number(const std::optional<double>& value) { return value ? Number(*value) : Json(nullptr); }

// Absent text is null rather than "", so a missing statement, customer or approver differs from an
// empty one.
Json Text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Every parameter object carries all six keys; the optional uncertainties and per-degree values
// are null when absent rather than left out.
Json Parameters(const std::vector<CertificateParameter>& parameters) {
  Json list = Json::array();
  for (const CertificateParameter& p : parameters) {
    list.push_back({{"name", p.name},
                    {"unit", p.unit},
                    {"value", Number(p.value)},
                    {"expanded_uncertainty", Number(p.expanded)},
                    {"per_degree", Number(p.perDegree)},
                    {"per_degree_expanded_uncertainty", Number(p.perDegreeExpanded)}});
  }
  return list;
}

// An empty buffer name, which marks a typed pH, becomes null rather than an empty string.
Json ReadBacks(const std::vector<ReadBack>& rows) {
  Json list = Json::array();
  for (const ReadBack& r : rows) {
    list.push_back({{"ph", Number(r.ph)},
                    {"buffer", r.buffer.empty() ? Json(nullptr) : Json(r.buffer)},
                    {"raw", Number(r.raw)},
                    {"temperature", Number(r.temperature)},
                    {"ph_read", Number(r.phRead)},
                    {"u95", Number(r.u95)}});
  }
  return list;
}

// Shared by the before and after states, so the two have the same shape as the top-level
// parameters and read-back lists.
Json Adjustment(const std::optional<AdjustmentState>& state) {
  if (!state) return nullptr;
  return {{"parameters", Parameters(state->parameters)}, {"buffers", ReadBacks(state->buffers)}};
}

}  // namespace

// Every top-level key is always written: a section with nothing to say is null, and a list with no
// items is an empty array, so a reader need not test for missing keys.
std::string CertificateJsonText(const Certificate& c) {
  // ordered_json keeps keys in insertion order, so the text's key order is the order of the
  // assignments below.
  Json root;
  root["format"] = kCertificateFormat;
  root["version"] = kCertificateVersion;
  root["number"] = c.number;
  root["issued"] = c.issuedText;
  root["lab"] = {{"name", c.lab.name},
                 {"address", c.lab.address},
                 {"accreditation", c.lab.accreditation},
                 {"statement", Text(c.lab.statement)}};
  root["customer"] = Text(c.customer);
  root["item"] = {{"sensor", c.sensor}, {"kind", c.sensorKind}, {"condition", c.condition}};
  root["calibration"] = {{"kind", c.kind},
                         {"created", c.calibrated},
                         {"sha256", c.contentHash},
                         {"method", c.method},
                         {"model", c.model},
                         {"points", c.points}};
  root["conditions"] = {{"temperature", c.temperatureText}, {"salinity", Number(c.salinity)}};
  // Written as the fixed number 2, the same k = 2 as every parameter's expanded uncertainty, not
  // read from the budget.
  root["coverage_factor"] = 2;
  root["reference_temperature"] = Number(c.referenceTemperature);
  root["parameters"] = Parameters(c.parameters);
  root["residual_sd"] = Number(c.residualSd);
  // The range object appears only when both ends are known; its threshold can still be null inside
  // it.
  root["usable_range"] = c.usableFrom && c.usableTo
                             ? Json{{"from", Number(c.usableFrom)},
                                    {"to", Number(c.usableTo)},
                                    {"threshold", Number(c.usableThreshold)}}
                             : Json(nullptr);
  root["read_back"] = ReadBacks(c.readBack);
  Json warnings = Json::array();
  for (const Warning& w : c.warnings) warnings.push_back({{"code", w.code}, {"message", w.message}});
  root["warnings"] = warnings;
  if (c.budget) {
    Json lines = Json::array();
    for (const BudgetLine& l : c.budget->lines) {
      lines.push_back({{"source", l.source},
                       {"type", std::string(1, l.type)},
                       {"value", Number(l.value)},
                       {"unit", l.unit},
                       {"sensitivity", Number(l.sensitivity)},
                       {"contribution", Number(l.contribution)}});
    }
    root["uncertainty_budget"] = {{"ph", Number(c.budget->ph)},
                                  {"in_usable_range", c.budget->inUsableRange},
                                  {"raw", Number(c.budget->raw)},
                                  {"temperature", Number(c.budget->temperature)},
                                  {"lines", lines},
                                  {"combined", Number(c.budget->combined)},
                                  {"k", Number(c.budget->k)},
                                  {"expanded", Number(c.budget->expanded)}};
  } else {
    root["uncertainty_budget"] = nullptr;
  }
  Json sources = Json::array();
  for (const TraceabilitySource& s : c.traceability) {
    sources.push_back({{"buffer", s.buffer},
                       {"equation", s.equation},
                       {"source", s.source},
                       {"u", Number(s.u)},
                       {"salinity", Number(s.salinity)}});
  }
  root["traceability"] = sources;
  // The section depends on `after` alone: a recalibration whose base was not at hand still gets
  // it, with "before" null.
  root["adjustment"] = c.after ? Json{{"base_sha256", c.baseHash},
                                      {"mode", c.adjustment},
                                      {"before", Adjustment(c.before)},
                                      {"after", Adjustment(c.after)}}
                               : Json(nullptr);
  // The date is formatted from the due moment itself, not from nextDueText.
  root["next_due"] = c.nextDue ? Json{{"date", FormatIsoUtc(c.nextDue->at)}, {"how", c.nextDue->how}}
                               : Json(nullptr);
  root["operator"] = c.operatorName;
  root["approver"] = Text(c.approver);
  // Two-space indent; ensure_ascii off keeps "±" and "°C" as UTF-8; invalid UTF-8 in any string is
  // replaced rather than thrown on; the final "\n" is the line end.
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kalvory
