// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kalvory {

// The one way the program writes CSV (RFC 4180, UTF-8 without a byte-order
// mark, every record ended by CR LF): the batch's summary, the history's list
// and a converted log all write their records here.

// A cell of a record: the text and whether a person typed it (a path, a
// sensor's or an operator's name, a note), so that a spreadsheet must read it
// as text. The program's own cells (numbers, times, codes) are written as
// they are: "-0.5" stays a number.
struct CsvCell {
  std::string_view text;
  bool typed = false;
};

// A typed text as a spreadsheet must read it: one that starts with "=", "+",
// "-", "@", a tab or a CR would be taken as a formula, so it gets a leading
// apostrophe ("'=HYPERLINK(...)"), which spreadsheets read as "this is text"
// and do not show. Any other text is as it is.
std::string TextCell(std::string_view text);

// One field: the text as it is, or between double quotes, its double quotes
// doubled, when it holds a comma, a double quote, a CR or an LF.
std::string CsvField(std::string_view text);
void AppendCsvField(std::string_view text, std::string& csv);

// One record: the cells as fields (a typed one through TextCell), separated
// by commas, and CR LF.
void AppendCsvRecord(std::span<const CsvCell> cells, std::string& csv);

}  // namespace kalvory
