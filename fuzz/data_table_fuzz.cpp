// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a data file through everything that reads a table: decoding,
// the tolerant parser, the strict check, the re-parse of the fit, the
// validation of typed text and the report's data lines. Properties:
// - decoding and encoding give the bytes back;
// - every point read is finite, and the arrays hold exactly the points;
// - the data box's text is stable from the second parse on, and its points
//   from the third;
// - the strict check shows at most one message, and only when it refuses;
// - a table that passes the check is read whole by the re-parse, one point
//   per line with different pH values, and its report lines read back to the
//   points within the pattern's half unit;
// - validating validated typed text again removes only blanks and line ends
//   at its start.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "base/fit_state.h"
#include "base/numbers.h"
#include "base/testing/scripted_dialogs.h"
#include "data/check.h"
#include "data/parser.h"
#include "data/table_format.h"
#include "data/validation.h"
#include "fuzz/property.h"
#include "report/report.h"

namespace kalvory {
namespace {

using fuzz::Require;

// The column heads that come before the table's lines in ReportDataLines.
constexpr size_t kReportHeadLines = 7;
constexpr std::string_view kReportGap = "                                                ";  // 48

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

FitState Parse(std::string_view text, std::string& box) {
  FitState state;
  box = ParseDataTable(text, state);
  Require(state.NData >= 0, "the point count is not negative");
  Require(state.XData.size() == static_cast<size_t>(state.NData) + 1 &&
              state.YData.size() == static_cast<size_t>(state.NData) + 1,
          "the arrays hold slot 0 and the points");
  for (int32_t k = 1; k <= state.NData; ++k) {
    Require(std::isfinite(state.XData[k]) && std::isfinite(state.YData[k]),
            "every point read is finite");
  }
  Require(box.empty() || box.ends_with("\r\n"), "every kept line ends in CR LF");
  return state;
}

void CheckReportReadsBack(std::string_view line, double x, double y) {
  const size_t gap = line.find(kReportGap);
  Require(gap != std::string_view::npos, "a report line has its gap");
  const std::optional<double> first = ParseDecimal(line.substr(0, gap));
  const std::optional<double> second = ParseDecimal(line.substr(gap + kReportGap.size()));
  Require(first && second, "a report line of a checked table holds two numbers");
  Require(std::fabs(*first - x) <= 0.005 * (1 + 1e-9) + std::fabs(x) * 0x1p-52 &&
              std::fabs(*second - y) <= 0.005 * (1 + 1e-9) + std::fabs(y) * 0x1p-52,
          "a report line reads back to its point within half a hundredth");
}

void CheckTable(std::string_view text) {
  std::string box;
  Parse(text, box);
  std::string box2;
  const FitState second = Parse(box, box2);
  std::string box3;
  const FitState third = Parse(box2, box3);
  Require(box3 == box2, "the data box's text is stable from the second parse on");
  // The points may change once more: a line of tabs first becomes a line of
  // blanks and only then disappears, so "NIST" may become the first line, and
  // swap the columns, at the third parse.
  std::string box4;
  const FitState fourth = Parse(box3, box4);
  Require(SameBits(fourth.XData, third.XData) && SameBits(fourth.YData, third.YData),
          "the points are stable from the third parse on");

  testing::ScriptedDialogs dialogs;
  const bool checked = CheckDataTable(box, dialogs);
  Require(dialogs.messages.size() <= (checked ? 0U : 1U),
          "the check shows one message at most, and only when it refuses");

  const std::vector<std::string> report = ReportDataLines(box, {});
  const size_t boxLines = SplitLines(box).size();
  Require(report.size() == kReportHeadLines + boxLines - 1,
          "the report has a line for every line of the box but the last");
  if (!checked) return;

  Require(static_cast<size_t>(second.NData) == boxLines - 1,
          "the re-parse reads a point from every line of a checked table");
  std::vector<double> ph(second.XData.begin() + 1, second.XData.end());
  Require(!FirstDuplicateRows(ph), "a checked table has no two equal pH values");
  for (int32_t k = 1; k <= second.NData; ++k) {
    CheckReportReadsBack(report[kReportHeadLines + static_cast<size_t>(k) - 1], second.XData[k],
                         second.YData[k]);
  }
  Require(CheckDataTable(box2, dialogs), "the re-parsed text of a checked table passes too");
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kalvory::fuzz::Require;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = kalvory::Cp1252ToUtf8(bytes);
  Require(kalvory::Utf8ToCp1252(text) == bytes, "decoding and encoding give the bytes back");
  kalvory::CheckTable(text);

  // Validated text validated again loses at most blanks and line ends at its
  // start: a pass trims the text, and the empty lines that trimming leaves in
  // front are dropped, but a line of blanks after them stays until the next
  // pass.
  const std::string once = kalvory::NormaliseTypedTable(text);
  const std::string twice = kalvory::NormaliseTypedTable(once);
  Require(once.ends_with(twice) && once.find_first_not_of(" \r\n") >= once.size() - twice.size(),
          "validating validated text again removes only blanks and line ends at its start");
  return 0;
}
