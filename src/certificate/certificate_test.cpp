// SPDX-License-Identifier: GPL-3.0-or-later
#include "certificate/certificate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/testing/tables.h"
#include "buffers/buffer_catalogue.h"
#include "calibration/calibration_file.h"
#include "calibration/ph_reader.h"
#include "certificate/certificate_json.h"
#include "history/content_hash.h"
#include "recalibration/recalibration.h"
#include "recalibration/recalibration_file.h"
#include "temperature/temperature_fit.h"
#include "temperature/temperature_json.h"
#include "temperature/temperature_table.h"

namespace kalvory {
namespace {

using std::chrono::microseconds;
using Issued = std::chrono::sys_time<microseconds>;

// The nonzero microsecond part checks that the number keeps all six sub-second digits.
const Issued kIssued = Issued(microseconds(1'797'566'292'123'456));  // 2026-12-18T03:58:12.123456Z

// All four fields are set so the tests can find each of them in the certificate's text.
LabProfile Lab() {
  return {.name = "Harbour Calibration Lab",
          .address = "1 Quay Road, Harbour Town",
          .accreditation = "ISO/IEC 17025 no. 4711",
          .statement = "Signed electronically."};
}

// The full kind's own items, pH0 6.3212 and the 40 points, are this example's values.
std::string FullText() { return testing::FittedExampleFileText("p02"); }

std::string TemperatureText() {
  const TemperatureTableRead table =
      ReadTemperatureTableFile(std::string(KALVORY_TEST_DATA_DIR) + "/temperature/t01.csv");
  const TemperatureFitOutcome fit = FitTemperatureCalibration(*table.table);
  // The created moment and program version go into the file; the certificate's calibration date is
  // taken from the file.
  return TemperatureCalibrationFileTextOf(
      *fit.fit, *table.table,
      {.tableName = "t01.csv", .created = "2024-03-05T14:07:00+01:00", .programVersion = "0.2.0"});
}

// Two named buffers, read by a sensor whose pH0 moved by 0.1 from p02's.
std::string RecalibrationText(const std::string& base) {
  // The base's parameters p[0] to p[3] give the raw values the shifted sensor would read.
  const Calibration calibration = ParseCalibrationFile(base);
  const PhReader reader(calibration);
  std::vector<Buffer> buffers;
  for (const char* name : {"phthalate", "borax"}) {
    const BufferPhLookup ph = LookUpBufferPh({.name = name, .temperature = 25.0});
    const auto& p = calibration.params;
    const double x = ph.value->ph - 0.1;
    // The model's sigmoid evaluated at x, a pH 0.1 below the buffer's. At x = p[2] it gives (p[0]
    // + p[1]) / 2, halfway between the two ends, so the base reads each buffer 0.1 pH low.
    const double raw = (p[0] - p[1]) / (1.0 + std::exp((x - p[2]) / p[3])) + p[1];
    buffers.push_back({.ph = ph.value->ph,
                       .raw = raw,
                       .temperature = 25.0,
                       .named = NamedBuffer{.name = ph.value->buffer,
                                            .equation = ph.value->equation,
                                            .source = ph.value->source,
                                            .u = ph.value->u}});
  }
  // Default options: the certificate names this mode "two-point".
  const Recalibration recalibration = Recalibrate(calibration, buffers, {});
  // The base's content hash goes into the file, and the test below looks for the same hash on the
  // certificate.
  return RecalibrationFileText(recalibration, {.baseText = base,
                                               .baseHash = ContentHash(base),
                                               .created = "2024-04-05T10:00:00+02:00",
                                               .programVersion = "0.2.0"});
}

// Leaves out the entry and the next due date, so the sensor reads "not named" and the operator
// "not recorded"; the approver and customer are filled in.
Certificate Make(const std::string& text, std::optional<std::string> base = std::nullopt) {
  return MakeCertificate({.calibrationText = text,
                          .baseText = std::move(base),
                          .lab = Lab(),
                          .approver = "A. Approver",
                          .customer = "Ocean Survey Ltd",
                          .issued = kIssued});
}

// Every kind of calibration carries the items a certificate must; each kind
// adds its own.
TEST(Certificate, CarriesEveryItemForEachKind) {
  const std::string full = FullText();
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> base;
    std::vector<std::string> own;
  };
  // Each case's `own` lists only the text its kind adds; the loop below checks the items every
  // kind shares.
  const std::vector<Case> cases = {
      {"full", full, std::nullopt,
       {"pH values as entered by the operator", "The downhill simplex search over 40 points at pH 3.05 to 11.03 (40 pH values)",
        "Usable range: pH 5.06 to 7.58", "pH0 | 6.3212 \u00B1 0.014 pH"}},
      {"temperature", TemperatureText(), std::nullopt,
       {"Per \u00B0C \u00B1 U (k = 2)", "each parameter a straight line in temperature",
        "Parameters at the reference temperature 25.0 \u00B0C", "Calibration temperature: from 9.9 to 40.1 \u00B0C (reference 25.0 \u00B0C)"}},
      {"recalibration", RecalibrationText(full), full,
       {"Before adjustment:", "After adjustment:", "phthalate: ", "borax: ",
        "Recalibration (two-point)", "Base calibration: content SHA-256 " + ContentHash(full)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = CertificatePlainText(Make(c.text, c.base));
    // The title needle ends in "\n", so the title must stand on a line by itself. "Date of
    // calibration: 20" only requires a four-digit year starting with 20.
    for (const std::string& item :
         {std::string("Calibration certificate\n"), std::string("Certificate number: KC-"),
          std::string("Harbour Calibration Lab"), std::string("1 Quay Road, Harbour Town"),
          std::string("ISO/IEC 17025 no. 4711"), std::string("Customer: Ocean Survey Ltd"),
          std::string("Item: sensor not named"), std::string("Condition: "),
          std::string("Date of calibration: 20"), std::string("Date of issue: 2026-12-18 03:58:12 UTC"),
          std::string("k = 2"), std::string("Residual SD: "), std::string("Read-back pH"),
          std::string("U95 (pH)"), std::string("Warnings"), std::string("Uncertainty budget"),
          std::string("Source | Type | Standard uncertainty | Sensitivity | Contribution (pH)"),
          std::string("Traceability"), std::string("Calibration temperature: "),
          std::string("Next calibration due"),
          std::string("The results relate only to the item calibrated."),
          std::string("Signed electronically."), std::string("Operator: not recorded"),
          std::string("Authorised by: A. Approver"), std::string("End of certificate KC-")}) {
      EXPECT_NE(text.find(item), std::string::npos) << item << "\n" << text;
    }
    for (const std::string& item : c.own) {
      EXPECT_NE(text.find(item), std::string::npos) << item << "\n" << text;
    }
  }
}

// Expanded uncertainties keep two significant digits, a trailing zero too.
TEST(Certificate, UncertaintiesKeepTwoSignificantDigits) {
  const std::string full = FullText();
  Certificate c = Make(full);
  const struct {
    double u;
    std::string text;
  } cases[] = {{0.07, "0.070"}, {0.0996, "0.10"}, {0.014, "0.014"}, {1.96, "2.0"},
               {12.3, "12"}, {0.00045, "0.00045"}};
  for (const auto& k : cases) {
    // Index 2 is pH0. The value stays 6.3212 whatever U is, so the value's decimals do not follow
    // U's.
    c.parameters[2].expanded = k.u;
    const std::string text = CertificatePlainText(c);
    EXPECT_NE(text.find("pH0 | 6.3212 \u00B1 " + k.text + " pH\n"), std::string::npos) << k.u;
  }
}

// The number is one token of the file's hash and the issue moment: two
// certificates of one calibration a microsecond apart differ, and two
// calibrations issued at one moment differ.
TEST(Certificate, NumberIsUniquePerCertificate) {
  const std::string full = FullText();
  const std::string hash = ContentHash(full);
  // The 12 hex digits come from the front of the hash; the time part is kIssued in basic ISO form.
  EXPECT_EQ(CertificateNumber(hash, kIssued), "KC-" + hash.substr(0, 12) + "-20261218T035812123456Z");
  EXPECT_NE(CertificateNumber(hash, kIssued), CertificateNumber(hash, kIssued + microseconds(1)));
  // Different files give different hashes, so their numbers differ even at one issue moment.
  EXPECT_NE(Make(full).number, Make(TemperatureText()).number);
}

// The budget's fit and noise lines recombine to the reading's own U95 (the
// reader's t sqrt(g'Cg + (dx/dy)^2 s^2)), and the combined and expanded
// uncertainties follow from the lines.
TEST(Certificate, BudgetAddsUpToTheReadingsUncertainty) {
  for (const std::string& text : {FullText(), TemperatureText()}) {
    const Certificate c = Make(text);
    ASSERT_TRUE(c.budget);
    const UncertaintyBudget& b = *c.budget;
    // Four lines, of which the first two are fit and noise.
    ASSERT_EQ(b.lines.size(), 4u);
    const Calibration calibration = ParseCalibrationFile(text);
    const PhReader reader(calibration);
    // A calibration over temperatures is read at the budget's temperature, the reference one.
    const PhReading reading = b.temperature ? reader.Read(b.raw, {.celsius = *b.temperature})
                                            : reader.Read(b.raw);
    ASSERT_TRUE(reading.u95);
    EXPECT_NEAR(*reading.ph, b.ph, 1e-9);
    const double fitAndNoise = std::hypot(b.lines[0].contribution, b.lines[1].contribution);
    // Fit and noise are standard uncertainties: combined in quadrature and scaled by the
    // calibration's t quantile, not by k = 2, they give the reader's U95.
    EXPECT_NEAR(fitAndNoise * *calibration.t975, *reading.u95, 1e-9);
    double sum = 0.0;
    for (const BudgetLine& line : b.lines) {
      EXPECT_NEAR(line.contribution, std::abs(line.sensitivity) * line.value, 1e-15);
      sum += line.contribution * line.contribution;
    }
    EXPECT_NEAR(b.combined, std::sqrt(sum), 1e-15);
    // EXPECT_DOUBLE_EQ allows a few ULPs; expanded is exactly twice combined.
    EXPECT_DOUBLE_EQ(b.expanded, 2.0 * b.combined);
  }
}

// Without a usable range the budget's reading lies in the middle of the
// table's pH range, and says so.
TEST(Certificate, BudgetWithoutUsableRangeSaysWhereItReads) {
  nlohmann::json file = nlohmann::json::parse(FullText());
  // Clearing the usable range in the file forces the budget to fall back to the table's range.
  file["analysis"]["usable_range"] = nullptr;
  const Certificate c = Make(file.dump());
  ASSERT_TRUE(c.budget);
  EXPECT_FALSE(c.budget->inUsableRange);
  const Calibration calibration = ParseCalibrationFile(file.dump());
  EXPECT_DOUBLE_EQ(c.budget->ph, (calibration.phMin + calibration.phMax) / 2.0);
  const std::string text = CertificatePlainText(c);
  EXPECT_NE(text.find("the middle of the table's pH range (there is no usable range)"),
            std::string::npos);
  EXPECT_NE(text.find("Usable range: none"), std::string::npos);
}

// A recalibration's results before adjustment are the base's: its
// parameters, and the buffers read with it; after, the new calibration's.
TEST(Certificate, RecalibrationShowsBeforeAndAfterAdjustment) {
  const std::string full = FullText();
  const std::string recalibrated = RecalibrationText(full);
  const Certificate c = Make(recalibrated, full);
  ASSERT_TRUE(c.before && c.after);
  const Calibration base = ParseCalibrationFile(full);
  const Calibration after = ParseCalibrationFile(recalibrated);
  ASSERT_EQ(c.before->buffers.size(), 2u);
  // All four parameters, compared exactly: before is the base's, after the recalibration's.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.before->parameters[i].value, base.params[i]);
    EXPECT_EQ(c.after->parameters[i].value, after.params[i]);
  }
  for (const ReadBack& row : c.before->buffers) {
    EXPECT_NEAR(*row.phRead, row.ph - 0.1, 1e-6);  // the sensor moved by 0.1
  }
  for (const ReadBack& row : c.after->buffers) EXPECT_NEAR(*row.phRead, row.ph, 1e-6);
  ASSERT_EQ(c.traceability.size(), 2u);
  EXPECT_GT(c.traceability[0].u, 0.0);
  // The budget's buffer line takes the larger of the two buffers' uncertainties rather than
  // combining them.
  EXPECT_EQ(c.budget->lines[2].value,
            std::max(c.traceability[0].u, c.traceability[1].u));

  // Without the base at hand the certificate says so rather than guess.
  const Certificate alone = Make(recalibrated);
  EXPECT_FALSE(alone.before);
  EXPECT_NE(CertificatePlainText(alone).find("the base calibration is not at hand"),
            std::string::npos);
}

TEST(Certificate, RefusesWhatIsNoCalibration) {
  // An empty JSON object, text that is not JSON, and an empty string must all surface as
  // CertificateError.
  for (const std::string& text : {std::string("{}"), std::string("not json"), std::string()}) {
    EXPECT_THROW(Make(text), CertificateError) << text;
  }
  // A valid recalibration with a base that is not a calibration file also throws.
  EXPECT_THROW(Make(RecalibrationText(FullText()), std::string("{}")), CertificateError);
}

// The history's entry gives the item, the operator and the date; the next
// due date comes from the sensor's entries.
TEST(Certificate, TakesTheSensorFromTheHistory) {
  const UtcTime created = UtcTime(std::chrono::seconds(1'790'000'000));
  Entry entry{.id = 3, .sensor = "foil-17", .created = created, .operatorName = "O. Perator"};
  // One entry, with now at its creation: the expected due date is 30 days on, set by the longest
  // interval.
  const std::optional<NextDue> due = NextDueFromHistory(std::span(&entry, 1), created);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->at, created + std::chrono::days(30));
  EXPECT_NE(due->how.find("30 days after the latest calibration"), std::string::npos);
  // An empty span has no active entry, so there is no due date.
  EXPECT_FALSE(NextDueFromHistory({}, created));

  const std::string full = FullText();
  // No approver and no customer: the text shows a blank signature line and "not stated".
  const Certificate c = MakeCertificate(
      {.calibrationText = full, .entry = entry, .nextDue = due, .lab = Lab(), .issued = kIssued});
  const std::string text = CertificatePlainText(c);
  for (const char* item :
       {"Item: sensor foil-17", "Operator: O. Perator", "Date of calibration: 2026-09-21 14:13:20 UTC",
        "Authorised by: ________________", "Customer: not stated"}) {
    EXPECT_NE(text.find(item), std::string::npos) << item << "\n" << text;
  }
  EXPECT_NE(text.find("2026-10-21: the longest interval"), std::string::npos) << text;
}

// The twin carries the PDF's facts at full precision.
TEST(Certificate, JsonTwinHoldsTheSameFacts) {
  const std::string full = FullText();
  const Certificate c = Make(RecalibrationText(full), full);
  const nlohmann::json twin = nlohmann::json::parse(CertificateJsonText(c));
  EXPECT_EQ(twin["format"], "kalvory-certificate");
  EXPECT_EQ(twin["number"], c.number);
  // Exact equality through get<double>() checks that the number reads back to the same double.
  EXPECT_EQ(twin["parameters"][2]["value"].get<double>(), c.parameters[2].value);
  EXPECT_EQ(twin["read_back"].size(), c.readBack.size());
  EXPECT_EQ(twin["adjustment"]["before"]["parameters"][2]["value"].get<double>(),
            c.before->parameters[2].value);
  EXPECT_EQ(twin["uncertainty_budget"]["expanded"].get<double>(), c.budget->expanded);
  // The first source is phthalate, the first buffer in RecalibrationText's order.
  EXPECT_EQ(twin["traceability"][0]["buffer"], "phthalate");
  EXPECT_EQ(twin["approver"], "A. Approver");
}

}  // namespace
}  // namespace kalvory
