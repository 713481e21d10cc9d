// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "base/testing/temp_folder.h"
#include "buffers/buffer_catalogue.h"
#include "data/data_file.h"

namespace kalvory {
namespace {

using testing::PrintTo;

struct ReadCase {
  std::string name;
  std::string text;
  // Only temperature, pH, raw and line are compared; the buffer is not looked at.
  std::vector<TemperaturePoint> points;
  // nullopt means the names are recognised; a value passes them through options.columns.
  std::optional<TemperatureColumnNames> columns = std::nullopt;
};

class TemperatureTableReads : public ::testing::TestWithParam<ReadCase> {};

// Every point with its line: header names in any order, with units and
// quotes, further columns left alone, any of the separators and line ends.
TEST_P(TemperatureTableReads, GivesEveryPointWithItsLine) {
  const ReadCase& c = GetParam();
  // The options carry no temperature, so each text needs a temperature column.
  const TemperatureTableRead read = ParseTemperatureTable(c.text, {.columns = c.columns});
  ASSERT_TRUE(read.table) << read.error;
  ASSERT_EQ(read.table->points.size(), c.points.size());
  for (size_t i = 0; i < c.points.size(); ++i) {
    const TemperaturePoint& p = read.table->points[i];
    // The values are compared exactly, not within a tolerance.
    EXPECT_EQ(p.temperature, c.points[i].temperature) << i;
    EXPECT_EQ(p.ph, c.points[i].ph) << i;
    EXPECT_EQ(p.raw, c.points[i].raw) << i;
    EXPECT_EQ(p.line, c.points[i].line) << i;
  }
}

// The cases cover: the note column, which is ignored; "Signal (counts)", recognised as raw with a
// quoted value; a final line with no line end after lone CRs; and names given outright, where
// "PROBE_T" matches "probe_t" regardless of case and the trailing "T" column is left alone, so the
// temperature is 25.1, not 99.
INSTANTIATE_TEST_SUITE_P(
    Texts, TemperatureTableReads,
    ::testing::Values(
        ReadCase{"commas_crlf",
                 "temperature,pH,raw\r\n10.07,3.97,3.22251\r\n9.92,5.03,3.17944\r\n",
                 {{10.07, 3.97, 3.22251, 2}, {9.92, 5.03, 3.17944, 3}}},
        ReadCase{"tabs_other_order_with_a_note_column",
                 "pH\traw\tnote\ttemperature\n4.19\t0.312396\tfresh buffer\t4.86\n",
                 {{4.86, 4.19, 0.312396, 2}}},
        ReadCase{"blanks_and_blank_lines",
                 "\n  T   pH  signal\n\n 12.0  4.5   1.25 \n\t22.1 5.5 1.5\n\n",
                 {{12.0, 4.5, 1.25, 4}, {22.1, 5.5, 1.5, 5}}},
        ReadCase{"quoted_names_with_units_and_blanks_around_commas",
                 "\"T [\u00B0C]\", \"pH\" , \"Signal (counts)\"\n 31.88 , 5.49 , \"12500\"\n",
                 {{31.88, 5.49, 12500.0, 2}}},
        ReadCase{"lone_cr_line_ends",
                 "T_C,pH,raw\r9.99,4,3.21\r20,4.5,3.2",
                 {{9.99, 4.0, 3.21, 2}, {20.0, 4.5, 3.2, 3}}},
        ReadCase{"columns_named_outright",
                 "probe_t,buffer pH,cot,T\n25.1,7.02,1.89,99\n",
                 {{25.1, 7.02, 1.89, 2}},
                 TemperatureColumnNames{"PROBE_T", "buffer pH", "cot"}}),
    testing::CaseName());

struct RefusalCase {
  std::string name;
  std::string text;
  std::string error;
  std::optional<TemperatureColumnNames> columns = std::nullopt;
};

class TemperatureTableRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TemperatureTableRefusals, NameTheCulprit) {
  const RefusalCase& c = GetParam();
  // Like the reads, the refusals are parsed with recognised names unless a case gives columns.
  const TemperatureTableRead read = ParseTemperatureTable(c.text, {.columns = c.columns});
  EXPECT_FALSE(read.table);
  // The whole sentence must match, so any change of wording breaks these cases.
  EXPECT_EQ(read.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TemperatureTableRefusals,
    ::testing::Values(
        RefusalCase{"not_a_number", "T,pH,raw\n10,4.0,1.2\n\n10,5.0,abc\n",
                    "line 4, column 3: 'abc' is not a number."},
        RefusalCase{"nan_temperature", "pH,raw,temperature\n4.0,1.2,NaN\n",
                    "line 2, column 3: 'NaN' is not a number."},
        RefusalCase{"the_first_culprit_in_the_line", "raw,pH,T\nx,y,z\n",
                    "line 2, column 1: 'x' is not a number."},
        RefusalCase{"decimal_comma_in_a_tab_table", "T\tpH\traw\n20\t7,5\t1.2\n",
                    "line 2, column 2: '7,5' is not a number."},
        RefusalCase{"a_missing_value", "T,pH,raw\n20,7.5\n",
                    "line 2, column 3: the raw value is missing."},
        RefusalCase{"an_empty_field", "T,pH,raw\n20,,1.2\n",
                    "line 2, column 2: the pH is missing."},
        RefusalCase{"a_long_field_is_cut", "T,pH,raw\n20,7.5," + std::string(100, '9') + "x\n",
                    "line 2, column 3: '" + std::string(40, '9') + "...' is not a number."},
        RefusalCase{"no_temperature_column", "pH,raw,time\n4,1,0\n",
                    "The header line names no temperature column (temperature, temp or T; pH; "
                    "raw or signal; a unit may follow); its names are 'pH', 'raw' and 'time'."},
        RefusalCase{"two_columns_missing", "Time (s)\tph\n",
                    "The header line names no temperature and no raw value column (temperature, "
                    "temp or T; pH; raw or signal; a unit may follow); its names are 'Time (s)' "
                    "and 'ph'."},
        RefusalCase{"kelvin", "Temp (K),pH,raw\n298.15,7,1\n",
                    "The temperature column 'Temp (K)' is not in \u00B0C; temperatures are read "
                    "in \u00B0C."},
        RefusalCase{"fahrenheit", "pH raw T_degF\n7 1 77\n",
                    "The temperature column 'T_degF' is not in \u00B0C; temperatures are read in "
                    "\u00B0C."},
        RefusalCase{"two_temperature_columns", "T,pH,raw,Temp_C\n",
                    "The header line names two temperature columns: 'T' (column 1) and 'Temp_C' "
                    "(column 4)."},
        RefusalCase{"numbers_instead_of_names", "10.0 4.0 1.2\n20.0 5.0 1.5\n",
                    "The first line holds numbers, not the names of the columns: a temperature "
                    "table starts with a header line such as \"temperature,pH,raw\"."},
        RefusalCase{"empty", "",
                    "The table is empty: it needs a header line naming the columns temperature, "
                    "pH and raw, then one point a line."},
        RefusalCase{"only_blanks", " \r\n\t\r\n",
                    "The table is empty: it needs a header line naming the columns temperature, "
                    "pH and raw, then one point a line."},
        RefusalCase{"header_only", "temperature,pH,raw\r\n",
                    "The table has a header line but no points."},
        RefusalCase{"a_named_column_that_is_not_there", "t,pH,raw\n",
                    "The header line has no column named 'Temp_K' for the temperature; its names "
                    "are 't', 'pH' and 'raw'.",
                    TemperatureColumnNames{"Temp_K", "pH", "raw"}}),
    testing::CaseName());

// A table that names its buffers: each point's pH is the catalogue's at the
// point's own temperature (and salinity), with its uncertainty and source; an
// empty salinity cell is none, for the buffers in pure water; names are taken
// as the catalogue takes them (aliases, case, quotes).
TEST(TemperatureTableNamingBuffers, GivesEachPointTheCataloguesPhAtItsTemperature) {
  // The rows test: an empty salinity for phosphate; "Borax" quoted and capitalised; tris at
  // salinity 35; and "tris-d98", which the expectations give as buffer tris with equation d98.
  const TemperatureTableRead read = ParseTemperatureTable(
      "T,buffer,salinity,raw\n"
      "10,phosphate,,1.5\n"
      "37,\"Borax\",0,2.5\n"
      "25,tris,35,2.0\n"
      "5,tris-d98,35,2.1\n");
  ASSERT_TRUE(read.table) << read.error;
  EXPECT_TRUE(read.table->namesBuffers);
  struct Expected {
    const char* name;
    double temperature;
    std::optional<double> salinity;
    const char* equation;
  };
  const Expected expected[] = {{"phosphate", 10, std::nullopt, "table"},
                               {"borax", 37, 0.0, "table"},
                               {"tris", 25, 35.0, "m18"},
                               {"tris", 5, 35.0, "d98"}};
  ASSERT_EQ(read.table->points.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TemperaturePoint& p = read.table->points[i];
    // The expected pH is computed again through LookUpBufferPh with the equation given outright,
    // so the table must have picked the same equation, pH, uncertainty and source.
    const BufferPhLookup lookup =
        LookUpBufferPh({.name = expected[i].name,
                        .temperature = expected[i].temperature,
                        .salinity = expected[i].salinity,
                        .equation = std::string_view(expected[i].equation)});
    ASSERT_TRUE(lookup.value) << lookup.error;
    ASSERT_TRUE(p.buffer) << i;
    EXPECT_EQ(p.temperature, expected[i].temperature) << i;
    EXPECT_EQ(p.ph, lookup.value->ph) << i;
    EXPECT_EQ(p.line, static_cast<int>(i) + 2) << i;
    EXPECT_EQ(p.buffer->name, lookup.value->buffer) << i;
    EXPECT_EQ(p.buffer->equation, expected[i].equation) << i;
    EXPECT_EQ(p.buffer->u, lookup.value->u) << i;
    EXPECT_EQ(p.buffer->source, lookup.value->source) << i;
    EXPECT_EQ(p.buffer->salinity, expected[i].salinity) << i;
  }
  // The phosphate at 10 °C is the tabulated 6.923, not its 25 °C value.
  EXPECT_EQ(read.table->points[0].ph, 6.923);
  // A table of pH values carries no buffers.
  const TemperatureTableRead plain = ParseTemperatureTable("T,pH,raw\n10,6.923,1.5\n");
  ASSERT_TRUE(plain.table);
  EXPECT_FALSE(plain.table->namesBuffers);
  EXPECT_FALSE(plain.table->points[0].buffer);
}

// A table measured at one temperature needs no temperature column when the
// caller gives the temperature: its buffers are looked up there. A
// temperature column, when there is one, is read as always.
TEST(TemperatureTableNamingBuffers, ATableWithoutTemperaturesIsReadAtTheGivenOne) {
  const TemperatureTableRead read =
      ParseTemperatureTable("buffer raw\nphosphate 1.5\nborax 2.5\n", {.temperature = 10.0});
  ASSERT_TRUE(read.table) << read.error;
  ASSERT_EQ(read.table->points.size(), 2u);
  EXPECT_EQ(read.table->points[0].temperature, 10.0);
  EXPECT_EQ(read.table->points[0].ph, 6.923);
  EXPECT_EQ(read.table->points[1].ph, 9.332);
  // A table of typed pH values without a temperature column also takes the given temperature.
  const TemperatureTableRead typed = ParseTemperatureTable("pH,raw\n7,1.5\n", {.temperature = 20});
  ASSERT_TRUE(typed.table) << typed.error;
  EXPECT_EQ(typed.table->points[0].temperature, 20.0);
  // A temperature column wins over the given one: phosphate at 25 °C is 6.865, not its 10 °C
  // value.
  const TemperatureTableRead own =
      ParseTemperatureTable("T,buffer,raw\n25,phosphate,1.5\n", {.temperature = 10.0});
  ASSERT_TRUE(own.table) << own.error;
  EXPECT_EQ(own.table->points[0].ph, 6.865);
  // A given temperature outside the buffer's range is refused by the lookup. Column 1 is the
  // buffer, the first name in the blanks-separated header.
  const TemperatureTableRead hot =
      ParseTemperatureTable("buffer raw\nphosphate 1.5\n", {.temperature = 60.0});
  EXPECT_EQ(
      hot.error,
      "line 2, column 1: phosphate (table) is valid from 0 to 50 \u00B0C, not at 60 \u00B0C.");
}

INSTANTIATE_TEST_SUITE_P(
    NamedBuffers, TemperatureTableRefusals,
    ::testing::Values(
        RefusalCase{"unknown_buffer", "T raw buffer\n25 1.2 phosphate\n25 1.3 citrate\n",
                    "line 3, column 3: There is no buffer named 'citrate'; the catalogue has "
                    "phthalate, phosphate, borax, carbonate, tris and amp."},
        RefusalCase{"outside_the_range", "T,buffer,raw\n55,phosphate,1.2\n",
                    "line 2, column 2: phosphate (table) is valid from 0 to 50 \u00B0C, not at "
                    "55 \u00B0C."},
        RefusalCase{"seawater_without_a_salinity_column", "T,buffer,raw\n25,tris,1.2\n",
                    "line 2, column 2: tris (m18) is a buffer in synthetic seawater and needs "
                    "its salinity (5 to 40)."},
        RefusalCase{"seawater_with_an_empty_salinity", "T,buffer,S,raw\n25,amp,,1.2\n",
                    "line 2, column 2: amp (dickson2007) is a buffer in synthetic seawater and "
                    "needs its salinity (20 to 40)."},
        RefusalCase{"salinity_outside_the_range", "T,buffer,salinity,raw\n25,amp,10,1.2\n",
                    "line 2, column 2: amp (dickson2007) is valid for salinities from 20 to 40, "
                    "not at 10."},
        RefusalCase{"salinity_not_a_number", "T,buffer,salinity,raw\n25,tris,high,1.2\n",
                    "line 2, column 3: 'high' is not a number."},
        RefusalCase{"missing_buffer", "T,buffer,raw\n25,,1.2\n",
                    "line 2, column 2: the buffer is missing."},
        RefusalCase{"raw_checked_before_the_buffer_after_it", "T,raw,buffer\n25,x,nothing\n",
                    "line 2, column 2: 'x' is not a number."},
        RefusalCase{"both_ph_and_buffer", "T,pH,buffer,raw\n25,6.865,phosphate,1.2\n",
                    "The header line names both a pH column, 'pH', and a buffer column, "
                    "'buffer': a point's pH is typed or comes from its buffer, not both."},
        RefusalCase{"two_buffer_columns", "T,buffer,raw,Buffer (lot)\n",
                    "The header line names two buffer columns: 'buffer' (column 2) and "
                    "'Buffer (lot)' (column 4)."},
        RefusalCase{"two_salinity_columns", "T,buffer,raw,S,salinity\n",
                    "The header line names two salinity columns: 'S' (column 4) and "
                    "'salinity' (column 5)."},
        RefusalCase{"buffer_without_temperature", "buffer raw\nphosphate 1.2\n",
                    "The header line names no temperature column (temperature, temp or T; pH; "
                    "raw or signal; a unit may follow); its names are 'buffer' and 'raw'."}),
    testing::CaseName());

// Files: UTF-8 with a byte-order mark, 8-bit text, the size limit, a path
// that is not there. An error names the file.
TEST(ReadTemperatureTableFile, ReadsUtf8And8BitTextAndRefusesWhatItCannotRead) {
  // Each file is written into the folder, and the returned path is passed to the reader.
  const testing::TempFolder folder;
  // The two files spell the header's non-ASCII character in different bytes, and both must come
  // out as the same UTF-8 header.
  const TemperatureTableRead utf8 =
      ReadTemperatureTableFile(folder.File("utf8.csv",
                                           "\xEF\xBB\xBFT [\xC2\xB0"
                                           "C],pH,raw\r\n20,7,1\r\n"));
  ASSERT_TRUE(utf8.table) << utf8.error;
  EXPECT_EQ(utf8.table->header.front(), "T [\u00B0C]");

  const TemperatureTableRead latin =
      ReadTemperatureTableFile(folder.File("latin.csv",
                                           "T [\xB0"
                                           "C],pH,raw\r\n20,7,1\r\n"));
  ASSERT_TRUE(latin.table) << latin.error;
  EXPECT_EQ(latin.table->header.front(), "T [\u00B0C]");

  // A parse error gets the quoted path in front of the line-and-column sentence.
  const std::string bad = folder.File("bad.csv", "T,pH,raw\n20,7,x\n");
  EXPECT_EQ(ReadTemperatureTableFile(bad).error,
            "\"" + bad + "\": line 2, column 3: 'x' is not a number.");

  // A file that cannot be opened gives the "Cannot read" sentence, with the reason from
  // ReadFileBytes.
  const std::string missing = folder.Path("missing.csv");
  EXPECT_EQ(ReadTemperatureTableFile(missing).error,
            "Cannot read the temperature table \"" + missing + "\": No such file or directory.");

  // The loop stops as soon as the text exceeds kMaxDataFileBytes, so the file is just over the
  // limit.
  std::string large = "T,pH,raw\n";
  while (large.size() <= static_cast<size_t>(kMaxDataFileBytes)) large += "20.000,7.000,1.000\n";
  const TemperatureTableRead tooLarge = ReadTemperatureTableFile(folder.File("large.csv", large));
  EXPECT_FALSE(tooLarge.table);
  // Only the added phrase is checked, since the rest of the sentence comes from ReadFileBytes.
  EXPECT_NE(tooLarge.error.find("too large for a temperature table"), std::string::npos)
      << tooLarge.error;
}

}  // namespace
}  // namespace kalvory
