// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/dialogs.h"
#include "data/check.h"

namespace kalvory {

// The calibration report: a plain-text file with a title block, the date and
// time, the four fitted parameters as the result boxes show them and the data
// table as two formatted columns. Lines are built as UTF-8 without line ends;
// the file is Windows-1252 with CR LF after every line.

inline constexpr std::string_view kNoResultMessage = "No Data Available in Result";
inline constexpr std::string_view kReportErrorPrefix = "Error : ";

// The moment printed in the report, from the caller's clock. The report
// prints it to the minute; the second is there for what is stamped with the
// full moment (a calibration file, a history entry).
struct ReportDate {
  int year, month, day, hour, minute;
  int second = 0;
};

// The user's regional separators.
struct ReportFormat {
  std::string decimalSeparator = ".";
  std::string timeSeparator = ":";
};

// Lines 1 to 11: title, date "DD.MM.YYYY", time "hh:mm" with the format's time
// separator, and one line per result: caption, ":", blanks up to a fixed
// column (the values start in columns 16, 15, 17 and 17), then the result
// box's text. A text that reads as a regional number with the format's decimal
// separator is written in the pattern "###0.0##" (0.58123 gives 0.581); any
// other text, the empty one included, is written as it stands.
std::vector<std::string> ReportHeaderLines(const std::array<std::string, 4>& results,
                                           const ReportDate& when, const ReportFormat& format);

// Lines 12 onward: two empty lines, the column heads, then one line for every
// line of the table except the last (the last is the empty remainder after the
// final line end; the strict check never looks at it either). Each table line
// is normalised and its first two fields are written in the pattern "##00.00"
// with 48 blanks between them, without any "NIST" column swap. The table is
// expected to have passed CheckDataTable; should a field not be numeric, it is
// written as it stands, and a missing field as nothing.
std::vector<std::string> ReportDataLines(std::string_view table, const ReportFormat& format);

// Writes the file through an AtomicFile (base/atomic_file.h): the header
// lines, then runs CheckDataTable on the table: when it is false, shows
// kNoSignificantDataMessage through `dialogs` and the file keeps the header
// only; when it is true, writes the data lines. Only then does the new report
// replace the file at `path`, whole; an existing report stays as it was until
// that moment, and after any failure.
//
// Returns nothing on success, or the description of the first error ("No
// such file or directory", "Is a named pipe, not a regular file", "No space
// left on device", ...) for the caller to show after kReportErrorPrefix. A
// path that cannot take a report (a missing folder, a folder, a pipe, a
// device) is refused before the table is checked; a named pipe is never
// opened, so that it cannot block the caller. `equalPh` is passed to the
// check: a least-squares fit of replicates reports its table as well.
std::optional<std::string> WriteCalibrationReport(const std::string& path,
                                                  const std::array<std::string, 4>& results,
                                                  std::string_view table, const ReportDate& when,
                                                  const ReportFormat& format, Dialogs& dialogs,
                                                  EqualPhValues equalPh = EqualPhValues::Refused);

}  // namespace kalvory
