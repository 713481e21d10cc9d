// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// The text format of the data table, shared by the parser, the strict check,
// the validation of the data box and the report: one calibration point a line,
// the pH value first and the raw value second, separated by blanks, tabs or
// commas.
//
// A field is numeric when ParseDecimal (base/numbers.h) reads the whole field:
// an optional sign, digits with at most one ".", an optional exponent. Nothing
// else counts as a number: no hexadecimal prefix, currency sign, digit
// grouping, blank, "inf" or "nan", and no value beyond the double range.
//
// Tables have no line limit here: counts and row numbers beyond 32767 are
// kept and written in full. What bounds a table is where it comes from (a data
// file is at most kMaxDataFileBytes, data/data_file.h).

// The lines of a text. When the text holds at least one CR LF it is split at
// every CR LF, and a lone LF or CR stays inside its line; otherwise it is split
// at every LF. A text ending in a line end gives an empty last element, and the
// empty text gives one empty element. The views point into the text.
std::vector<std::string_view> SplitLines(std::string_view text);

// Removes leading and trailing blanks (only the space character), then turns
// every tab and comma into a blank. Runs of blanks are kept. A tab or comma at
// either end is not trimmed and so leaves a blank there.
std::string SeparatorsToSpaces(std::string_view line);

// Every run of blanks reduced to one blank; nothing else changes.
std::string ReduceSpaceRuns(std::string_view line);

// SeparatorsToSpaces, then ReduceSpaceRuns: the complete normalisation of a
// line before it is split into fields.
std::string NormaliseLine(std::string_view line);

// The fields of a normalised line: the pieces between single blanks. A line
// with a blank at either end gives an empty first or last field; the empty line
// gives no field at all. The views point into the line.
std::vector<std::string_view> SplitFields(std::string_view normalisedLine);

}  // namespace kalvory
