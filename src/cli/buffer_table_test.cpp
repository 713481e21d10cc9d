// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/buffer_table.h"

#include <gtest/gtest.h>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// Tests ParseBufferTable on texts of both kinds of table. Each TableCase gives a text and either
// the buffers expected or a part of the error. The test requires no buffers when an error is
// expected, and otherwise an exact match of pH, raw value and temperature. The cases cover line
// ends, blanks, an empty text, headers in either column order, a temperature table, and lines
// refused by number.
struct TableCase {
  std::string name;
  std::string text;
  std::vector<Buffer> buffers;  // expected; empty with an error
  std::string error;            // a part of the error
};

class BufferTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(BufferTable, ReadsDataAndTemperatureTablesOrNamesTheLine) {
  const TableCase& c = GetParam();
  const BufferTableRead read = ParseBufferTable(c.text);
  // A case with an error expects no buffers at all, not a partial list.
  if (!c.error.empty()) {
    EXPECT_FALSE(read.buffers);
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
    return;
  }
  ASSERT_TRUE(read.buffers) << read.error;
  // The size is asserted first so that indexing both lists below stays in range.
  ASSERT_EQ(read.buffers->size(), c.buffers.size());
  for (size_t i = 0; i < c.buffers.size(); ++i) {
    EXPECT_EQ((*read.buffers)[i].ph, c.buffers[i].ph) << i;
    EXPECT_EQ((*read.buffers)[i].raw, c.buffers[i].raw) << i;
    EXPECT_EQ((*read.buffers)[i].temperature, c.buffers[i].temperature) << i;
  }
}

// An empty text reads as no buffers rather than an error, and a header of other names is taken for
// a temperature table, whose error mentions temperature.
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

}  // namespace
}  // namespace kalvory
