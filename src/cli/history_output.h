// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "history/drift.h"
#include "history/entry.h"

namespace kalvory {

// How `kalvory history` prints what the history holds. JSON numbers are the
// shortest text that reads back as the same double; times are ISO 8601 in
// UTC ("2024-03-05T13:07:00Z").

// One entry as `list --json` prints it, one object a line: id, sensor,
// created, kind, operator (or null), note (or null), status ("active" or
// "retired"), base (or null), params and standard_errors (four numbers each
// in the order I(R,min), I(R,max), pH0, dpH, a standard error null where the
// calibration has none; both null for a model other than the sigmoid).
nlohmann::ordered_json EntryJson(const Entry& entry);

// `show --json`: EntryJson, then content_hash and retired ({at, reason} or null).
nlohmann::ordered_json EntryDetailJson(const Entry& entry);

// `list`: a table with a header line, one entry a line.
std::string EntriesText(std::span<const Entry> entries);

// `list --csv` (RFC 4180, CR LF): id, sensor, created, kind, status, base,
// operator, note, the four parameters under their captions and SE(caption)
// for each standard error; an absent value is an empty cell.
std::string EntriesCsv(std::span<const Entry> entries);

// `show`: one field a line.
std::string EntryText(const Entry& entry);

// `sensors`: a table of each sensor's active and retired calibrations and the
// latest active one.
std::string SensorsText(std::span<const SensorSummary> sensors);

// `drift --json`: sensor, calibrations (the active ones used), parameters
// (caption -> {per_day, standard_error, ci95: [low, high]}, or null when there
// is no drift), flags ([{code, message}]), latest and next_due (ISO times or
// null).
nlohmann::ordered_json DriftJson(std::string_view sensor, const DriftReport& report);

// `drift`: the same for a reader.
std::string DriftText(std::string_view sensor, const DriftReport& report);

}  // namespace kalvory
