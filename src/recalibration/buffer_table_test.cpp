// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/buffer_table.h"

#include <gtest/gtest.h>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// A non-empty error marks a case that must fail, with this text found somewhere in the error.
struct TableCase {
  std::string name;
  std::string text;
  std::vector<Buffer> buffers;  // expected; empty with an error
  std::string error;            // a part of the error
};

class BufferTable : public ::testing::TestWithParam<TableCase> {};

// Buffers are compared exactly, temperature included, so data-table buffers must carry no
// temperature.
TEST_P(BufferTable, ReadsDataAndTemperatureTablesOrNamesTheLine) {
  const TableCase& c = GetParam();
  const BufferTableRead read = ParseBufferTable(c.text);
  if (!c.error.empty()) {
    EXPECT_FALSE(read.buffers);
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    return;
  }
  ASSERT_TRUE(read.buffers) << read.error;
  ASSERT_EQ(read.buffers->size(), c.buffers.size());
  for (size_t i = 0; i < c.buffers.size(); ++i) {
    EXPECT_EQ((*read.buffers)[i].ph, c.buffers[i].ph) << i;
    EXPECT_EQ((*read.buffers)[i].raw, c.buffers[i].raw) << i;
    EXPECT_EQ((*read.buffers)[i].temperature, c.buffers[i].temperature) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BufferTable,
    ::testing::Values(
        TableCase{
            "tab_and_crlf", "4.01\t0.2873\r\n7.00\t1.4120\r\n", {{4.01, 0.2873}, {7.0, 1.412}}},
        TableCase{"blanks_blank_lines_no_final_line_end",
                  "\n  4.01   0.2873\n\n9.18 2.31",
                  {{4.01, 0.2873}, {9.18, 2.31}}},
        TableCase{"empty", "", {}},
        TableCase{"temperature_table",
                  "T [°C],pH,raw\n25.1,4.01,0.29\n24.8,7.00,1.41\n",
                  {{4.01, 0.29, 25.1}, {7.0, 1.41, 24.8}}},
        TableCase{"three_fields",
                  "4.01 0.29\n7.00 1.41 25\n",
                  {},
                  "line 2: a buffer is two numbers, its pH and its raw value; the line has 3"},
        TableCase{"a_raw_value_that_is_no_number",
                  "4.01 0.29\n7.00 1,41\n",
                  {},
                  "line 2: '1,41' is not a number"},
        TableCase{"a_header_naming_ph_and_raw", "pH raw\n4.01 0.29\n", {{4.01, 0.29}}},
        TableCase{"a_header_naming_raw_then_ph",
                  "Signal\tpH\n0.29\t4.01\n1.41\t7.00\n",
                  {{4.01, 0.29}, {7.0, 1.41}}},
        TableCase{"a_second_header", "pH raw\npH raw\n", {}, "line 2: 'pH' is not a number"},
        TableCase{"a_header_of_other_names", "pH value\n4.01 0.29\n", {}, "temperature"}),
    CaseName());

// A missing count means the read must fail with exactly the given error. The default row {} is
// three empty strings and counts as blank. In the first case the "x" is in an unread temperature
// cell.
TEST(BufferRows, ReadsTheTypedRows) {
  const struct {
    const char* what;
    std::vector<BufferCells> rows;
    bool withTemperature;
    std::optional<size_t> count;
    std::string error;
  } cases[] = {
      {"blank rows skipped", {{"", " ", ""}, {"7", "1.5", "x"}, {}}, false, 1, ""},
      {"blanks round a number", {{" 7 ", "\t1.5", ""}}, false, 1, ""},
      {"a temperature needed",
       {{"7", "1.5", ""}},
       true,
       std::nullopt,
       "Row 1: the temperature is missing."},
      {"a temperature read", {{"7", "1.5", "25"}}, true, 1, ""},
      {"a pH that is not a number",
       {{}, {"seven", "1.5", ""}},
       false,
       std::nullopt,
       "Row 2: the pH 'seven' is not a number."},
      {"a regional comma is no number",
       {{"7,1", "1.5", ""}},
       false,
       std::nullopt,
       "Row 1: the pH '7,1' is not a number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BufferRowsRead read = ReadBufferRows(c.rows, c.withTemperature);
    EXPECT_EQ(read.error, c.error);
    ASSERT_EQ(read.buffers.has_value(), c.count.has_value());
    if (c.count) {
      EXPECT_EQ(read.buffers->size(), *c.count);
    }
  }
  // The same row keeps its temperature only when the flag asks for it.
  const BufferRowsRead read = ReadBufferRows({{"7", "1.5", "25"}}, true);
  ASSERT_TRUE(read.buffers);
  EXPECT_EQ((*read.buffers)[0].temperature, 25.0);
  EXPECT_EQ(ReadBufferRows({{"7", "1.5", "25"}}, false).buffers->front().temperature, std::nullopt);
}

// A spreadsheet's copy: its header and blank lines dropped, cells split at
// tabs or blanks, whatever the line ends.
TEST(PastedRows, KeepsTheLinesWithANumberSplitIntoCells) {
  // The header "pH\traw" has no number and the \r\n blank line has no fields, so both are dropped.
  // " 7  1.6 25" keeps all three cells, and the last line is kept without a line end.
  EXPECT_EQ(PastedRows("pH\traw\r\n4.01\t2.9\r\n\r\n 7  1.6 25\n9.18\t0.5"),
            (std::vector<std::vector<std::string>>{
                {"4.01", "2.9"}, {"7", "1.6", "25"}, {"9.18", "0.5"}}));
  EXPECT_EQ(PastedRows(""), std::vector<std::vector<std::string>>{});
  // A tab-only line has no fields and a words-only line has no number, so both are dropped.
  EXPECT_EQ(PastedRows("\n\t\nno numbers here\n"), std::vector<std::vector<std::string>>{});
}

}  // namespace
}  // namespace kalvory
