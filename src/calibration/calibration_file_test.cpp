// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/calibration_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/fitted_calibration.h"
#include "analysis/testing/tables.h"
#include "base/atomic_file.h"
#include "base/testing/case_name.h"
#include "base/testing/temp_folder.h"
#include "calibration/ph_reader.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using Json = nlohmann::ordered_json;

// Pairs the analysis of a fit with the file text written for the same table, so that a test can
// compare what comes back from the file with what the analysis holds.
struct Written {
  Analysis analysis;
  std::string text;
};

// The analysis and the text come from two separate calls on the same table name. The comparisons
// below hold only if both calls give the same calibration.
Written WriteExample(const std::string& table) {
  return {testing::FittedExampleCalibration(table).analysis, testing::FittedExampleFileText(table)};
}

// Read back from its file, a calibration reads every raw value exactly as the
// analysis's own does.
TEST(CalibrationFile, ReadsBackTheCalibrationExactly) {
  // Three example tables, so that more than one fit goes through the round trip.
  for (const char* table : {"p02", "p08", "p10"}) {
    SCOPED_TRACE(table);
    const Written written = WriteExample(table);
    const Calibration& original = written.analysis.calibration;
    // Every field is compared with EXPECT_EQ, not with a tolerance. Exact equality is what the
    // writer's rule promises: numbers written so that they read back exactly.
    const Calibration read = ParseCalibrationFile(written.text);
    EXPECT_EQ(read.terms, original.terms);
    EXPECT_EQ(read.params, original.params);
    EXPECT_EQ(read.phMin, original.phMin);
    EXPECT_EQ(read.phMax, original.phMax);
    EXPECT_EQ(read.residualSd, original.residualSd);
    EXPECT_EQ(read.t975, original.t975);
    EXPECT_EQ(read.covariance, original.covariance);
    // The usable range is optional. Its presence must match before its fields are compared, and
    // ASSERT stops the test before an empty optional is dereferenced.
    ASSERT_EQ(read.usableRange.has_value(), original.usableRange.has_value());
    if (read.usableRange) {
      EXPECT_EQ(read.usableRange->from, original.usableRange->from);
      EXPECT_EQ(read.usableRange->to, original.usableRange->to);
      EXPECT_EQ(read.usableRange->threshold, original.usableRange->threshold);
      EXPECT_EQ(read.usableRange->bestU95, original.usableRange->bestU95);
    }
    // Equal fields are not enough on their own. Readers built on each calibration must also agree
    // on every output (pH, U95, usable, extrapolated) over raw values spread widely.
    const PhReader before(original);
    const PhReader after(read);
    for (double raw : {0.2, 0.35, 0.8123, 1.5, 2.04, 3.1, 3.9}) {
      const PhReading a = before.Read(raw);
      const PhReading b = after.Read(raw);
      EXPECT_EQ(a.ph, b.ph);
      EXPECT_EQ(a.u95, b.u95);
      EXPECT_EQ(a.usable, b.usable);
      EXPECT_EQ(a.extrapolated, b.extrapolated);
    }
  }
}

// The temperature a calibration at one temperature was made at comes back
// exactly; a file without it, as every earlier one, has none.
TEST(CalibrationFile, KeepsTheCalibrationTemperatureWhenRecorded) {
  // An unmodified example file has no "calibration_temperature", so the parsed calibration has
  // none.
  EXPECT_FALSE(ParseCalibrationFile(testing::FittedExampleFileText("p02")).calibrationTemperature);
  Json file = Json::parse(testing::FittedExampleFileText("p02"));
  // A negative and a small fractional temperature are included, to show that the value is kept as
  // written.
  for (const double celsius : {25.0, -1.75, 0.1}) {
    file["calibration_temperature"] = celsius;
    EXPECT_EQ(ParseCalibrationFile(file.dump()).calibrationTemperature, celsius);
  }
  // A JSON null counts as no temperature, the same as a missing member.
  file["calibration_temperature"] = nullptr;
  EXPECT_FALSE(ParseCalibrationFile(file.dump()).calibrationTemperature);
  // A number given as text is refused, not converted.
  file["calibration_temperature"] = "25";
  EXPECT_THROW(ParseCalibrationFile(file.dump()), CalibrationFileError);
}

// Each bad file names what is wrong with it.
struct BadFileCase {
  std::string name;
  std::string pointer;      // a JSON pointer into a good file, "" for the whole text
  std::string replacement;  // JSON text put there; "remove" removes the member
  std::string message;
};

// One instance of this test runs for each BadFileCase listed below.
class BadCalibrationFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadCalibrationFileTest, SaysWhatIsWrong) {
  const BadFileCase& c = GetParam();
  std::string text;
  // An empty pointer means the replacement is the whole file text. This is for cases that are not
  // a JSON object at all.
  if (c.pointer.empty()) {
    text = c.replacement;
  } else {
    // The good file is fitted and parsed once, by a function-local static, for all cases. Each
    // case edits its own copy, so no change leaks into the next case.
    static const Json good = Json::parse(WriteExample("p03").text);
    Json file = good;
    const Json::json_pointer pointer(c.pointer);
    // The replacement goes in as text, so that it may be JSON that reads as
    // no double (1e999).
    constexpr std::string_view kMarker = "\"replaced here\"";
    if (c.replacement == "remove") {
      // Removal erases the pointer's last token from its parent. Every "remove" case points at an
      // object member.
      file[pointer.parent_pointer()].erase(pointer.back());
    } else {
      // Assigning through the pointer creates the member if the good file lacks it. For an
      // existing element it overwrites it with the placeholder.
      file[pointer] = "replaced here";
    }
    text = file.dump();
    // Only the first occurrence is replaced, and the placeholder is expected nowhere else. In the
    // remove case there is no marker, so the dumped text is used as it is.
    if (const size_t at = text.find(kMarker); at != std::string::npos) {
      text.replace(at, kMarker.size(), c.replacement);
    }
  }
  // If parsing returns, FAIL ends the test as a failure. An exception of any other type escapes
  // the catch and fails the test too.
  try {
    ParseCalibrationFile(text);
    FAIL() << "accepted";
  } catch (const CalibrationFileError& error) {
    // The whole message is compared, so any change in its wording has to change the matching case
    // too.
    EXPECT_EQ(error.what(), c.message);
  }
}

// Each case's text is built from the good p03 file, and its expected message is matched in full.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCalibrationFileTest,
    ::testing::Values(
        BadFileCase{"empty", "", "",
                    "The calibration file is not valid JSON (parse error at line 1, column 1: "
                    "syntax error while parsing value - unexpected end of input; expected '[', "
                    "'{', or a literal)."},
        BadFileCase{"cut_short", "", R"({"format": "kalvory-calibration", "vers)",
                    "The calibration file is not valid JSON (parse error at line 1, column 40: "
                    "syntax error while parsing object key - invalid string: missing closing "
                    "quote; last read: '\"vers'; expected string literal)."},
        BadFileCase{"a_data_table", "", "3.12\t0.4515\r\n4.93\t0.6907\r\n",
                    "The calibration file is not valid JSON (parse error at line 1, column 11: "
                    "syntax error while parsing value - unexpected number literal; expected end "
                    "of input)."},
        BadFileCase{"a_list", "", "[1, 2]",
                    "The file is not a calibration file: it holds no JSON object."},
        BadFileCase{"no_format", "/format", "remove",
                    "The file is not a calibration file: it has no \"format\"."},
        BadFileCase{"other_format", "/format", R"("kalvory-report")",
                    "The file is not a calibration file: its format is \"kalvory-report\", not "
                    "\"kalvory-calibration\"."},
        BadFileCase{"no_version", "/version", "remove",
                    "The calibration file has no version number."},
        BadFileCase{"version_as_text", "/version", R"("1")",
                    "The calibration file has no version number."},
        BadFileCase{"newer_version", "/version", "3",
                    "The calibration file has version 3; this program reads versions 1 and 2 "
                    "only."},
        BadFileCase{"version_two_without_a_kind", "/version", "2",
                    "The calibration file is damaged: \"kind\" must name the kind of "
                    "calibration, such as \"temperature\"."},
        BadFileCase{"no_model", "/model", "remove",
                    "The calibration file is damaged: \"model\" is missing."},
        BadFileCase{"unknown_term", "/model/terms", R"j(["a*Tan(bx)"])j",
                    "The calibration file is damaged: \"model.terms\": \"a*Tan(bx)\" is not a "
                    "model of the catalogue."},
        BadFileCase{"no_terms", "/model/terms", "[]",
                    "The calibration file is damaged: \"model.terms\" must be a list of the "
                    "model's terms."},
        BadFileCase{"no_params", "/params", "remove",
                    "The calibration file is damaged: \"params\" is missing."},
        BadFileCase{"three_params", "/params", "[0.45, 3.42, 7.45]",
                    "The calibration file is damaged: \"params\" must be a list of 4 numbers."},
        BadFileCase{"param_as_text", "/params/1", R"("3.42")",
                    "The calibration file is damaged: \"params\" must be a list of 4 numbers."},
        BadFileCase{"no_points", "/table/points", "[]",
                    "The calibration file is damaged: \"table.points\" must be a list of [pH, "
                    "raw] pairs."},
        BadFileCase{"point_without_raw", "/table/points/3", "[5.02]",
                    "The calibration file is damaged: \"table.points\" must be a list of [pH, "
                    "raw] pairs."},
        BadFileCase{"ph_beyond_the_double_range", "/table/points/0/0", "1e999",
                    "The calibration file is not valid JSON (number overflow parsing "
                    "'1e999')."},
        BadFileCase{"no_analysis", "/analysis", "remove",
                    "The calibration file is damaged: \"analysis\" is missing."},
        BadFileCase{"no_covariance", "/analysis/covariance", "remove",
                    "The calibration file is damaged: \"analysis.covariance\" is missing."},
        BadFileCase{"short_covariance_row", "/analysis/covariance/2", "[1e-5, 2e-6, 3e-6]",
                    "The calibration file is damaged: \"analysis.covariance\" must be a 4 x 4 "
                    "table of numbers, or null."},
        BadFileCase{"residual_sd_as_text", "/analysis/residual_sd", R"("0.02")",
                    "The calibration file is damaged: \"analysis.residual_sd\" must be a number "
                    "or null."},
        BadFileCase{"usable_range_without_end", "/analysis/usable_range/to", "remove",
                    "The calibration file is damaged: \"analysis.usable_range.to\" is missing."},
        // Statistics that would print a wrong U95 as valid.
        BadFileCase{"negative_t", "/analysis/t_975", "-2.1",
                    "The calibration file is damaged: \"analysis.t_975\" must be above 0."},
        BadFileCase{"zero_t", "/analysis/t_975", "0",
                    "The calibration file is damaged: \"analysis.t_975\" must be above 0."},
        BadFileCase{"negative_residual_sd", "/analysis/residual_sd", "-0.02",
                    "The calibration file is damaged: \"analysis.residual_sd\" must be at least "
                    "0."},
        BadFileCase{"negative_variance", "/analysis/covariance/2/2", "-1e-4",
                    "The calibration file is damaged: \"analysis.covariance\" has a negative "
                    "variance on its diagonal."},
        BadFileCase{"asymmetric_covariance", "/analysis/covariance/0/1", "0.5",
                    "The calibration file is damaged: \"analysis.covariance\" is not symmetric."},
        BadFileCase{"covariance_not_positive", "/analysis/covariance",
                    "[[1, 2, 0, 0], [2, 1, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]",
                    "The calibration file is damaged: \"analysis.covariance\" is not a "
                    "covariance: it is not positive semi-definite."},
        BadFileCase{"zero_dph", "/params/3", "0",
                    "The calibration file is damaged: \"params\": dpH (the 4th) must not be 0."},
        BadFileCase{"dph_that_reads_as_zero", "/params/3", "1e-999",
                    "The calibration file is damaged: \"params\": dpH (the 4th) must not be 0."},
        BadFileCase{"equal_plateaus", "/params", "[1.5, 1.5, 7.0, 0.6]",
                    "The calibration file is damaged: \"params\": I(R,min) and I(R,max) (the 1st "
                    "and 2nd) must differ."},
        BadFileCase{"usable_range_beyond_the_table", "/analysis/usable_range/to", "99",
                    "The calibration file is damaged: \"analysis.usable_range\" must lie within "
                    "the table's pH range."},
        BadFileCase{"usable_range_without_threshold", "/analysis/usable_range/threshold", "0",
                    "The calibration file is damaged: \"analysis.usable_range\" must have a "
                    "threshold above 0 and a best_u95 from 0 to the threshold."},
        // A value of any size is quoted by its start.
        BadFileCase{"huge_format", "/format", "\"" + std::string(1000000, 'x') + "\"",
                    "The file is not a calibration file: its format is \"" + std::string(60, 'x') +
                        "...\", not \"kalvory-calibration\"."},
        BadFileCase{"huge_term", "/model/terms", "[\"" + std::string(100000, 'y') + "\"]",
                    "The calibration file is damaged: \"model.terms\": \"" + std::string(60, 'y') +
                        "...\" is not a model of the catalogue."},
        // Shapes that cost time, memory or stack.
        BadFileCase{"deep_nesting", "/table/name",
                    std::string(100000, '[') + std::string(100000, ']'),
                    "The calibration file is damaged: its JSON nests deeper than 8 levels."},
        BadFileCase{"a_kept_object_too_large", "/analysis/usable_range",
                    [] {
                      // Builds an object with the four members a usable range needs, followed by
                      // 100 extra members. That makes 104, past the limit of 64.
                      std::string members =
                          R"({"from": 4, "to": 5, "threshold": 0.1, "best_u95": 0.05)";
                      // Each extra member is prefixed with a comma, because the four required
                      // members come before it.
                      for (int k = 0; k < 100; ++k) members += ",\"k" + std::to_string(k) + "\": 0";
                      return members + "}";
                    }(),
                    "The calibration file is damaged: \"analysis.usable_range\" has more than 64 "
                    "members."}),
    testing::CaseName());

// A file of many members, or of many useless ones, is read in time linear in
// its size and keeps only what reading needs (in a quadratic reader 100,000
// keys took 24 s). The points are folded into their range as they are read.
TEST(CalibrationFile, ManyMembersAreReadAndDropped) {
  // Built as text: an ordered JSON object finds each key by a linear search.
  const std::string good = WriteExample("p03").text;
  // Prepends an object of 100,000 keys and a list of 100,000 empty lists, built as text. Both must
  // be read and dropped without changing the calibration.
  std::string many = R"({"extra": {)";
  // The first key has no leading comma. Every later key starts with ", " so that the object text
  // stays valid.
  for (int k = 0; k < 100000; ++k) many += (k ? ", \"key" : "\"key") + std::to_string(k) + "\": 0";
  many += R"(}, "lists": [)";
  for (int k = 0; k < 100000; ++k) many += k ? ", []" : "[]";
  many += "], ";
  // Dropping the good file's opening brace lets its members continue the padded object. The extra
  // members then come first, before "format", in one object.
  const std::string padded = many + good.substr(1);
  // Adding the padding must leave the parameters exactly as they are in the plain file.
  EXPECT_EQ(ParseCalibrationFile(padded).params, ParseCalibrationFile(good).params);

  // The table's points may be many; only their pH range is kept.
  nlohmann::json file = nlohmann::json::parse(good);
  // Builds 20,000 points whose pH climbs from 3.0 in steps of 1e-4, all with raw 1.0. The last one
  // is 3.0 + 19999 × 1e-4 ≈ 4.9999.
  nlohmann::json points = nlohmann::json::array();
  for (int k = 0; k < 20000; ++k) points.push_back({3.0 + k * 1e-4, 1.0});
  file["table"]["points"] = points;
  // The stored usable range is removed because it could lie outside the new pH span of 3.0 to
  // about 5.0. The reader refuses such a file ("usable_range_beyond_the_table").
  file["analysis"]["usable_range"] = nullptr;
  const Calibration wide = ParseCalibrationFile(file.dump());
  // The minimum is exact, because the first point is 3.0 itself.
  EXPECT_EQ(wide.phMin, 3.0);
  // The maximum is compared with EXPECT_DOUBLE_EQ, because 3.0 + k × 1e-4 is computed with
  // rounding on both sides.
  EXPECT_DOUBLE_EQ(wide.phMax, 3.0 + 19999 * 1e-4);

  // A point that is no pair, also one with something nested in it.
  file = nlohmann::json::parse(good);
  // Four shapes that are not a [pH, raw] pair: too short, too long, a nested list, and a string.
  for (const char* bad : {R"([7.0])", R"([7.0, 1.0, 2.0])", R"([7.0, [1.0]])", R"("7.0")"}) {
    SCOPED_TRACE(bad);
    // Only point 5 is replaced. The rest of the good table stays as it was.
    file["table"]["points"][5] = nlohmann::json::parse(bad);
    try {
      ParseCalibrationFile(file.dump());
      FAIL() << "accepted";
    } catch (const CalibrationFileError& error) {
      EXPECT_STREQ(error.what(),
                   "The calibration file is damaged: \"table.points\" must be a list of [pH, raw] "
                   "pairs.");
    }
  }
}

// A model that turns back between two points of a 0.01 pH grid: x + Sin(b x)
// with a period of exactly 0.01 pH looks strictly rising on that grid, yet
// hundreds of pH values give one raw value. It reads no pH.
TEST(CalibrationFile, AModelThatTurnsBetweenGridPointsReadsNothing) {
  // The calibration is built in code, not read from a file. With these terms and params, raw = x +
  // sin(2π x / 0.01).
  Calibration c;
  c.terms = {"a*x", "a*Sin(bx+c)"};
  // Where x is a multiple of 0.01, sin(2π x / 0.01) = 0, so on that grid raw equals x and looks
  // strictly rising. Its slope, 1 + (2π / 0.01)·cos(…), still changes sign between grid points.
  c.params = {1.0, 1.0, 2.0 * std::numbers::pi / 0.01, 0.0};
  c.phMin = 3.0;
  c.phMax = 11.0;
  // Raw 5.0 falls inside the model's turning stretch, so the reader must refuse to read it.
  const PhReading reading = PhReader(c).Read(5.0);
  EXPECT_FALSE(reading.ph);
  // The refusal must carry the reason kReasonNotMonotonic, not merely an empty pH.
  EXPECT_EQ(reading.reason, kReasonNotMonotonic);

  // A slow wave on a steep line is monotonic and reads.
  c.params = {1.0, 0.01, 2.0, 0.0};
  const PhReading slow = PhReader(c).Read(5.0);
  ASSERT_TRUE(slow.ph) << slow.reason;
  // Putting the pH that was read back through the model must give raw 5.0 to within 1e-9.
  EXPECT_NEAR(*slow.ph + 0.01 * std::sin(2.0 * *slow.ph), 5.0, 1e-9);
}

// All four statistics are set to null. The file must still parse, and the reader must still give a
// pH.
TEST(CalibrationFile, NullStatisticsAreAllowed) {
  Json file = Json::parse(WriteExample("p03").text);
  for (const char* key : {"residual_sd", "t_975", "covariance", "usable_range"}) {
    file["analysis"][key] = nullptr;
  }
  const Calibration calibration = ParseCalibrationFile(file.dump());
  // Null statistics come back as empty optionals, not as zeros.
  EXPECT_FALSE(calibration.covariance || calibration.usableRange || calibration.residualSd);
  EXPECT_TRUE(PhReader(calibration).Read(1.5).ph);
}

class LoadCalibrationFileTest : public ::testing::Test {
 protected:
  // Gives each test its own temporary folder for the files it writes.
  testing::TempFolder folder_;
};

TEST_F(LoadCalibrationFileTest, ReadsAWrittenFileAndNamesAFileItCannotUse) {
  const std::string path = folder_.Path("p03.json");
  // The test requires WriteFileAtomically to return no error value before it loads the file.
  ASSERT_EQ(WriteFileAtomically(path, WriteExample("p03").text), std::nullopt);
  // Compared exactly, with all digits, so the file on disk must carry the parameter at full
  // precision.
  EXPECT_EQ(LoadCalibrationFile(path).params[2], 7.4471938097234398);

  // This path is never written, so loading it must fail.
  const std::string missing = folder_.Path("missing.json");
  // The inner try checks the message and rethrows. EXPECT_THROW then also requires that a
  // CalibrationFileError is thrown at all.
  EXPECT_THROW(
      {
        try {
          LoadCalibrationFile(missing);
        } catch (const CalibrationFileError& error) {
          // The message quotes the path and ends with the system's reason followed by a full stop.
          EXPECT_EQ(error.what(), "Cannot read the calibration file \"" + missing +
                                      "\": No such file or directory.");
          throw;
        }
      },
      CalibrationFileError);

  // A pH/raw data table is not JSON. Only the start of the message is checked: the path in quotes,
  // then the JSON complaint, since the parser's details depend on the file's content.
  const std::string table = testing::SourcePath("examples/p03.txt");
  try {
    LoadCalibrationFile(table);
    FAIL() << "accepted";
  } catch (const CalibrationFileError& error) {
    EXPECT_TRUE(std::string(error.what())
                    .starts_with("\"" + table + "\": The calibration file is not valid JSON"))
        << error.what();
  }
}

}  // namespace
}  // namespace kalvory
