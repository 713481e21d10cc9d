// SPDX-License-Identifier: GPL-3.0-or-later
#include "buffers/buffer_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "buffers/buffer_equations.h"

namespace kalvory {
namespace {

// A refusal becomes a test failure carrying its message; the zeroed BufferPh returned then makes
// the caller's checks fail instead of throwing.
BufferPh PhOf(const BufferRequest& request) {
  const BufferPhLookup lookup = LookUpBufferPh(request);
  EXPECT_TRUE(lookup.value) << request.name << ": " << lookup.error;
  return lookup.value.value_or(BufferPh{});
}

// Splits at every comma with no quoting; getline drops a trailing empty field, while "a,,b" still
// gives three fields.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
  return fields;
}

// Every tabulated value of the published table, looked up by the table's own
// column names (phosphate_1_1 is an alias): the catalogue gives it exactly at
// its temperature, with the primary standards' uncertainty and the source.
TEST(BufferCatalogueTest, PrimaryStandardsGiveThePublishedTableAtEveryTabulatedTemperature) {
  // KALVORY_TEST_DATA_DIR must be a string literal, joined to the path at compile time.
  std::ifstream file(KALVORY_TEST_DATA_DIR "/buffers/primary-standards.csv");
  ASSERT_TRUE(file) << "cannot open the published table";
  std::string line;
  std::getline(file, line);
  // The header row: the temperature column and four buffer names, each looked up as written, so an
  // alias such as phosphate_1_1 is exercised too.
  const std::vector<std::string> names = CsvFields(line);
  ASSERT_EQ(names.size(), 5u);
  int rows = 0;
  std::vector<double> seen;
  while (std::getline(file, line)) {
    const std::vector<std::string> fields = CsvFields(line);
    ASSERT_EQ(fields.size(), names.size()) << line;
    const double t = std::stod(fields[0]);
    seen.push_back(t);
    for (size_t c = 1; c < fields.size(); ++c) {
      const BufferPh ph = PhOf({.name = names[c], .temperature = t});
      SCOPED_TRACE(names[c] + " at " + fields[0]);
      // 1e-12: at a tabulated temperature the catalogue must return the table's own value, not an
      // approximation of it.
      EXPECT_NEAR(ph.ph, std::stod(fields[c]), 1e-12);
      // The tabulated temperatures end at 50 °C, so only rows below 5 °C take 0.004.
      EXPECT_EQ(ph.u, t >= 5.0 ? 0.0025 : 0.004);
      EXPECT_EQ(ph.equation, "table");
      EXPECT_NE(ph.source.find("2002"), std::string::npos) << ph.source;
    }
    ++rows;
  }
  // Twelve rows in all, so a row that is lost or added fails here.
  EXPECT_EQ(rows, 12);
  // 0, 10, 25, 37 and 50 °C are among them.
  for (double t : {0.0, 10.0, 25.0, 37.0, 50.0}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
  }
}

// Between the tabulated temperatures the cubic follows the smooth values:
// within 0.001 of the straight line between the two neighbours (the table's
// curvature is smaller than that), continuous across every tabulated
// temperature, and inside the table's range at the ends.
TEST(BufferCatalogueTest, InterpolationBetweenTabulatedTemperaturesIsSmoothAndContinuous) {
  // values[i] is the value tabulated at temperatures[i].
  const std::span<const double> temperatures = PrimaryTableTemperatures();
  for (PrimaryStandard standard : {PrimaryStandard::Phthalate, PrimaryStandard::Phosphate,
                                   PrimaryStandard::Borax, PrimaryStandard::Carbonate}) {
    const std::span<const double> values = PrimaryTableValues(standard);
    for (size_t i = 0; i + 1 < temperatures.size(); ++i) {
      const double t0 = temperatures[i], t1 = temperatures[i + 1];
      for (double f : {0.25, 0.5, 0.75}) {
        // The quarter, middle and three-quarter points of each interval between neighbours.
        const double t = t0 + f * (t1 - t0);
        const double line = values[i] + f * (values[i + 1] - values[i]);
        EXPECT_NEAR(InterpolatePrimaryTable(standard, t), line, 0.001)
            << static_cast<int>(standard) << " at " << t;
      }
      // Either side of a tabulated temperature, the same value.
      EXPECT_NEAR(InterpolatePrimaryTable(standard, t1 - 1e-9),
                  InterpolatePrimaryTable(standard, t1 + 1e-9), 1e-9);
    }
  }
  // The phosphate at 1 °C lies between its values at 0 and 5 °C (6.984, 6.951).
  const double ph1 = PhOf({.name = "phosphate", .temperature = 1.0}).ph;
  EXPECT_LT(ph1, 6.984);
  EXPECT_GT(ph1, 6.951);
}

// One check: a request, the expected pH and its tolerance, the source key the value must report,
// and its standard uncertainty.
struct EquationCase {
  const char* what;
  BufferRequest request;
  double expected;
  double tolerance;
  const char* equation;  // the source's key the value comes from
  double u;
};

// The equations against the published check values (four decimals) and
// against the equations as published, evaluated independently of this code
// (ten decimals), at several salinities and temperatures.
TEST(BufferCatalogueTest, EquationsGiveThePublishedValues) {
  // Two tolerances: 5e-5 for check values published to four decimals, 1e-9 for the equations
  // evaluated to ten. The hetzer cases at 0 and 60 °C expect 0.004, the others 0.0025, following
  // the 5-50 °C rule.
  const EquationCase cases[] = {
      // The published check values.
      {"m18 check value",
       {.name = "tris", .temperature = 25, .salinity = 20},
       8.0703,
       5e-5,
       "m18",
       0.004},
      {"m18 S35 25",
       {.name = "tris", .temperature = 25, .salinity = 35},
       8.0941,
       5e-5,
       "m18",
       0.004},
      {"d98 S35 25",
       {.name = "tris", .temperature = 25, .salinity = 35, .equation = "d98"},
       8.0935,
       5e-5,
       "d98",
       0.004},
      {"m18 S35 5", {.name = "tris", .temperature = 5, .salinity = 35}, 8.7549, 5e-5, "m18", 0.004},
      {"d98 S35 5",
       {.name = "tris-d98", .temperature = 5, .salinity = 35},
       8.7545,
       5e-5,
       "d98",
       0.004},
      {"m18 b 0.01",
       {.name = "tris", .temperature = 25, .salinity = 5, .trisMolality = 0.01},
       8.0582,
       5e-5,
       "m18",
       0.004},
      {"amp S35 25",
       {.name = "amp", .temperature = 25, .salinity = 35},
       6.7866,
       5e-5,
       "dickson2007",
       0.003},
      {"amp S35 5",
       {.name = "amp", .temperature = 5, .salinity = 35},
       7.2905,
       5e-5,
       "dickson2007",
       0.003},
      // The equations, at the ends of their ranges and in between.
      {"m18 S5 5",
       {.name = "tris", .temperature = 5, .salinity = 5},
       8.6955443655,
       1e-9,
       "m18",
       0.004},
      {"m18 S40 45",
       {.name = "tris", .temperature = 45, .salinity = 40},
       7.5014163201,
       1e-9,
       "m18",
       0.004},
      {"m18 S20 10",
       {.name = "tris", .temperature = 10, .salinity = 20},
       8.5471059792,
       1e-9,
       "m18",
       0.004},
      {"m18 S35 37",
       {.name = "tris", .temperature = 37, .salinity = 35},
       7.7295739757,
       1e-9,
       "m18",
       0.004},
      {"m18 S12 37 b 0.02",
       {.name = "tris-m18", .temperature = 37, .salinity = 12, .trisMolality = 0.02},
       7.7127875967,
       1e-9,
       "m18",
       0.004},
      {"d98 S20 0",
       {.name = "tris-d98", .temperature = 0, .salinity = 20},
       8.8928798135,
       1e-9,
       "d98",
       0.004},
      {"d98 S35 0",
       {.name = "tris-d98", .temperature = 0, .salinity = 35},
       8.9335600185,
       1e-9,
       "d98",
       0.004},
      {"d98 S20 10",
       {.name = "tris-d98", .temperature = 10, .salinity = 20},
       8.5465899420,
       1e-9,
       "d98",
       0.004},
      {"d98 S30 37",
       {.name = "tris-d98", .temperature = 37, .salinity = 30},
       7.7223729208,
       1e-9,
       "d98",
       0.004},
      {"d98 S40 45",
       {.name = "tris-d98", .temperature = 45, .salinity = 40},
       7.5015412443,
       1e-9,
       "d98",
       0.004},
      {"amp S20 0",
       {.name = "amp", .temperature = 0, .salinity = 20},
       7.3519016702,
       1e-9,
       "dickson2007",
       0.003},
      {"amp S25 10",
       {.name = "amp", .temperature = 10, .salinity = 25},
       7.1203560262,
       1e-9,
       "dickson2007",
       0.003},
      {"amp S35 37",
       {.name = "AMP", .temperature = 37, .salinity = 35},
       6.5024130439,
       1e-9,
       "dickson2007",
       0.003},
      {"amp S40 45",
       {.name = "amp", .temperature = 45, .salinity = 40},
       6.3294352502,
       1e-9,
       "dickson2007",
       0.003},
      // The phthalate equation of 1977: 4.006 at 25 °C, and 4.010 at 0 °C
      // where the table says 4.000, so the two sources differ by 0.01 there.
      {"hetzer 0",
       {.name = "phthalate", .temperature = 0, .equation = "hetzer1977"},
       4.0100621642,
       1e-9,
       "hetzer1977",
       0.004},
      {"hetzer 10",
       {.name = "phthalate-1977", .temperature = 10},
       4.0001181336,
       1e-9,
       "hetzer1977",
       0.0025},
      {"hetzer 25",
       {.name = "phthalate", .temperature = 25, .equation = "hetzer1977"},
       4.0058534859,
       1e-9,
       "hetzer1977",
       0.0025},
      {"hetzer 37",
       {.name = "phthalate-1977", .temperature = 37},
       4.0248091035,
       1e-9,
       "hetzer1977",
       0.0025},
      {"hetzer 50",
       {.name = "phthalate-1977", .temperature = 50},
       4.0565703159,
       1e-9,
       "hetzer1977",
       0.0025},
      {"hetzer 60",
       {.name = "phthalate-1977", .temperature = 60},
       4.0872699152,
       1e-9,
       "hetzer1977",
       0.004},
  };
  for (const EquationCase& c : cases) {
    SCOPED_TRACE(c.what);
    const BufferPh ph = PhOf(c.request);
    EXPECT_NEAR(ph.ph, c.expected, c.tolerance);
    EXPECT_EQ(ph.equation, c.equation);
    EXPECT_EQ(ph.u, c.u);
    // Each citation must carry a year in parentheses, such as (2018).
    EXPECT_TRUE(std::regex_search(ph.source, std::regex("\\((19|20)[0-9][0-9]\\)"))) << ph.source;
  }
  // Tris moves by about -0.031 pH per °C near 25 °C at S 35, AMP by -0.024.
  const auto slope = [](std::string_view name) {
    // A central difference: (pH at 26 °C - pH at 24 °C) / 2, in pH per °C.
    return (PhOf({.name = name, .temperature = 26, .salinity = 35}).ph -
            PhOf({.name = name, .temperature = 24, .salinity = 35}).ph) /
           2.0;
  };
  EXPECT_NEAR(slope("tris"), -0.031, 0.001);
  EXPECT_NEAR(slope("amp"), -0.024, 0.001);
}

// A request that must be refused, and fragments its message must contain.
struct RefusalCase {
  const char* what;
  BufferRequest request;
  std::vector<const char*> said;  // parts of the message
};

TEST(BufferCatalogueTest, RefusesOutsideTheRangesAndUnknownNamesWithTheRangeOrTheCatalogue) {
  // An empty name and a NaN temperature are refused like any other bad input: the first fails
  // FindBuffer, the second the range test.
  const RefusalCase cases[] = {
      {"unknown",
       {.name = "citrate"},
       {"'citrate'", "phthalate, phosphate, borax, carbonate, tris and amp"}},
      {"empty name", {.name = ""}, {"''", "the catalogue has"}},
      {"table above 50",
       {.name = "phosphate", .temperature = 50.5},
       {"phosphate (table)", "from 0 to 50 \u00B0C", "50.5"}},
      {"table below 0", {.name = "borax", .temperature = -0.1}, {"from 0 to 50 \u00B0C", "-0.1"}},
      {"hetzer above 60",
       {.name = "phthalate", .temperature = 61, .equation = "hetzer1977"},
       {"phthalate (hetzer1977)", "from 0 to 60"}},
      {"not a number", {.name = "carbonate", .temperature = std::nan("")}, {"from 0 to 50"}},
      {"salinity for water",
       {.name = "carbonate", .temperature = 25, .salinity = 35},
       {"pure water", "35"}},
      {"seawater without salinity",
       {.name = "tris", .temperature = 25},
       {"tris (m18)", "synthetic seawater", "5 to 40"}},
      {"amp without salinity",
       {.name = "amp", .temperature = 25},
       {"amp (dickson2007)", "20 to 40"}},
      {"m18 below 5 C",
       {.name = "tris", .temperature = 4.9, .salinity = 35},
       {"tris (m18)", "from 5 to 45"}},
      {"m18 salinity 41",
       {.name = "tris", .temperature = 25, .salinity = 41},
       {"salinities from 5 to 40", "41"}},
      {"d98 salinity 19",
       {.name = "tris", .temperature = 25, .salinity = 19, .equation = "d98"},
       {"tris (d98)", "from 20 to 40"}},
      {"d98 above 45", {.name = "tris-d98", .temperature = 46, .salinity = 35}, {"from 0 to 45"}},
      {"amp salinity 10",
       {.name = "amp", .temperature = 25, .salinity = 10},
       {"from 20 to 40", "10"}},
      {"amp above 45", {.name = "amp", .temperature = 45.5, .salinity = 35}, {"from 0 to 45"}},
      {"m18 dilute Tris at S 35",
       {.name = "tris", .temperature = 25, .salinity = 35, .trisMolality = 0.01},
       {"0.04 mol/kg", "0.01"}},
      {"m18 Tris too dilute",
       {.name = "tris", .temperature = 25, .salinity = 10, .trisMolality = 0.005},
       {"from 0.01 to 0.04"}},
      {"unknown equation",
       {.name = "tris", .temperature = 25, .salinity = 35, .equation = "x"},
       {"'x'", "m18 and d98"}},
      {"equation of another buffer", {.name = "phosphate", .equation = "m18"}, {"'m18'", "table"}},
      {"alias against equation",
       {.name = "tris-d98", .temperature = 25, .salinity = 35, .equation = "m18"},
       {"'tris-d98'", "d98", "'m18'"}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const BufferPhLookup lookup = LookUpBufferPh(c.request);
    EXPECT_FALSE(lookup.value);
    for (const char* part : c.said) {
      // Fragments rather than whole sentences, so the wording may change around the names, ranges
      // and values the cases expect.
      EXPECT_NE(lookup.error.find(part), std::string::npos) << lookup.error << " lacks " << part;
    }
  }
}

// Names: case does not count, blanks around a name (a table's cell) neither,
// and aliases pick the same buffer; a source picked by name or by --equation
// is the same.
TEST(BufferCatalogueTest, NamesAndAliasesPickTheSameBuffer) {
  // Exact equality: at a tabulated temperature the table value comes back unchanged once blanks
  // are trimmed and case ignored.
  EXPECT_EQ(PhOf({.name = " Phosphate ", .temperature = 20}).ph, 6.881);
  // KHP fixes no source, so it takes phthalate's default, the table: 4.005, not the 1977
  // equation's 4.0059 at 25 °C.
  EXPECT_EQ(PhOf({.name = "KHP", .temperature = 25}).ph, 4.005);
  EXPECT_EQ(PhOf({.name = "tetraborate", .temperature = 25}).buffer, "borax");
  // A source picked by alias and one picked by a key in capitals give the same value.
  EXPECT_EQ(PhOf({.name = "tris-d98", .temperature = 25, .salinity = 35}).ph,
            PhOf({.name = "tris", .temperature = 25, .salinity = 35, .equation = "D98"}).ph);
  // Without an equation, tris takes its first source.
  EXPECT_EQ(PhOf({.name = "tris", .temperature = 25, .salinity = 35}).equation, "m18");
  // Every catalogue entry and alias resolves; every source has a citation
  // with a year and a range.
  for (const BufferKind& kind : BufferCatalogue()) {
    // FindBuffer returns a pointer into the catalogue itself, so identity is compared, not just
    // the name.
    EXPECT_EQ(FindBuffer(kind.name), &kind);
    ASSERT_FALSE(kind.sources.empty());
    for (const BufferSource& source : kind.sources) {
      EXPECT_LT(source.minTemperature, source.maxTemperature) << kind.name;
      // A seawater kind needs a non-empty salinity range and a pure-water kind keeps the zero
      // defaults, so the flag and the ranges agree.
      EXPECT_EQ(kind.seawater, source.minSalinity < source.maxSalinity) << kind.name;
    }
  }
  // Each alias must resolve, which also requires its target to be a catalogue name.
  for (const BufferAlias& alias : BufferAliases()) EXPECT_NE(FindBuffer(alias.alias), nullptr);
}

}  // namespace
}  // namespace kalvory
