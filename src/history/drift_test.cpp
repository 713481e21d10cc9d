// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/drift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "history/iso_time.h"

namespace kalvory {
namespace {

UtcTime At(std::string_view iso) {
  const TimeParse parse = ParseIsoTime(iso, [](auto) { return std::nullopt; });
  EXPECT_TRUE(parse.time) << parse.error;
  return parse.time.value_or(UtcTime{});
}

Entry Calibration(EntryId id, std::string_view created, const SigmoidValues& params,
                  const SigmoidValues& errors) {
  Entry entry;
  entry.id = id;
  entry.sensor = "PSt3-0417";
  entry.created = At(created);
  entry.params = params;
  for (size_t k = 0; k < kSigmoidParams; ++k) entry.standardErrors[k] = errors[k];
  return entry;
}

// Six calibrations over 106 days, the numbers of testdata/drift_expected.py.
std::vector<Entry> SixCalibrations() {
  return {
      Calibration(1, "2024-01-08T09:15:00Z", {0.4213, 3.1304, 6.8051, 0.8459},
                  {0.0041, 0.0118, 0.0123, 0.0167}),
      Calibration(2, "2024-01-29T14:40:00Z", {0.4087, 3.0712, 6.7203, 0.8502},
                  {0.0039, 0.0124, 0.0131, 0.0158}),
      Calibration(3, "2024-02-19T08:05:00Z", {0.4251, 3.0133, 6.6412, 0.8437},
                  {0.0044, 0.0109, 0.0119, 0.0171}),
      Calibration(4, "2024-03-11T16:20:00Z", {0.4039, 2.9587, 6.5488, 0.8514},
                  {0.0040, 0.0121, 0.0127, 0.0162}),
      Calibration(5, "2024-04-02T10:45:00Z", {0.4176, 2.8961, 6.4703, 0.8468},
                  {0.0042, 0.0115, 0.0124, 0.0165}),
      Calibration(6, "2024-04-23T13:30:00Z", {0.4008, 2.8406, 6.3917, 0.8491},
                  {0.0038, 0.0119, 0.0129, 0.0169}),
  };
}

DriftOptions Options(std::string_view now) {
  return {.now = At(now)};
}

std::vector<std::string_view> Codes(const DriftReport& report) {
  std::vector<std::string_view> codes;
  for (const DriftFlag& flag : report.flags) codes.push_back(flag.code);
  return codes;
}

TEST(Drift, EachParameterAsNumpyFitsIt) {
  const std::vector<Entry> entries = SixCalibrations();
  const DriftReport report = AnalyseDrift(entries, Options("2024-04-30T00:00:00Z"));
  EXPECT_EQ(report.calibrations, 6);
  ASSERT_TRUE(report.parameters);
  // per day, standard error, 95 % interval and the line's value at the first
  // calibration: testdata/drift_expected.py. I(R,min) scatters (reduced
  // chi-square 5.13), so its error is scaled; the others not.
  const std::array<std::array<double, 5>, kSigmoidParams> expected = {{
      {-0.00013239567527388195, 0.00010125986658994743, -0.0004135381362205236,
       0.0001487467856727597, 0.4192697554910536},
      {-0.002728186019747905, 0.0001333547159054025, -0.003098438067978503, -0.0023579339715173076,
       3.129440266710034},
      {-0.0039135578335575405, 0.00014193916224318107, -0.004307644125803497,
       -0.0035194715413115842, 6.803504668585013},
      {1.6703175222110116e-05, 0.00018696302064934042, -0.0005023893883127461,
       0.0005357957387569663, 0.8470772515891942},
  }};
  for (size_t p = 0; p < kSigmoidParams; ++p) {
    const ParameterDrift& drift = (*report.parameters)[p];
    const double scale = std::abs(expected[p][1]);
    EXPECT_NEAR(drift.perDay, expected[p][0], 1e-9 * scale) << p;
    EXPECT_NEAR(drift.standardError, expected[p][1], 1e-9 * scale) << p;
    EXPECT_NEAR(drift.ciLow, expected[p][2], 1e-9 * scale) << p;
    EXPECT_NEAR(drift.ciHigh, expected[p][3], 1e-9 * scale) << p;
    EXPECT_NEAR(drift.atFirst, expected[p][4], 1e-12 * std::abs(expected[p][4])) << p;
  }
  // The lines run over the calibrations fitted.
  EXPECT_EQ(report.fittedFrom, At("2024-01-08T09:15:00Z"));
  EXPECT_EQ(report.fittedTo, At("2024-04-23T13:30:00Z"));
  EXPECT_EQ(report.latest, At("2024-04-23T13:30:00Z"));
  // 0.05 pH at 0.0039136 pH a day: 12.776098406 days after the latest, to the second.
  EXPECT_EQ(report.nextDue, At("2024-05-06T08:07:34Z"));
}

TEST(Drift, TheOrderOfTheEntriesDoesNotMatterAndRetiredOnesLeave) {
  std::vector<Entry> entries = SixCalibrations();
  const DriftReport plain = AnalyseDrift(entries, Options("2024-04-30T00:00:00Z"));
  Entry outlier =
      Calibration(7, "2024-03-01T00:00:00Z", {0.9, 1.1, 8.2, 0.2}, {0.01, 0.01, 0.01, 0.01});
  outlier.retired = Retirement{At("2024-03-02T00:00:00Z"), "wrong buffer"};
  entries.push_back(outlier);
  std::reverse(entries.begin(), entries.end());
  const DriftReport mixed = AnalyseDrift(entries, Options("2024-04-30T00:00:00Z"));
  ASSERT_TRUE(mixed.parameters);
  EXPECT_EQ(mixed.calibrations, 6);
  for (size_t p = 0; p < kSigmoidParams; ++p) {
    EXPECT_NEAR((*mixed.parameters)[p].perDay, (*plain.parameters)[p].perDay,
                1e-12 * std::abs((*plain.parameters)[p].perDay));
  }
  EXPECT_EQ(Codes(mixed), Codes(plain));
  EXPECT_EQ(mixed.nextDue, plain.nextDue);
}

TEST(Drift, FlagsDriftAndExpiryAtTheirLimits) {
  const std::vector<Entry> entries = SixCalibrations();
  DriftOptions options = Options("2024-05-23T13:30:00Z");  // exactly 30 days after the latest
  options.maxDriftPerDay = 0.0039;
  DriftReport report = AnalyseDrift(entries, options);
  // pH0 moves about 0.08 between calibrations three weeks apart, far more
  // than their standard errors, but along its line: a drift, and no step.
  EXPECT_EQ(Codes(report), (std::vector<std::string_view>{"drift"}));
  EXPECT_NE(report.flags[0].message.find("-0.00391"), std::string::npos) << report.flags[0].message;

  options.maxDriftPerDay = 0.004;
  options.now = At("2024-05-23T13:30:01Z");
  report = AnalyseDrift(entries, options);
  EXPECT_EQ(Codes(report), (std::vector<std::string_view>{"expired"}));
  EXPECT_NE(report.flags.back().message.find("entry 6"), std::string::npos);
}

// A sensor whose pH0 drifts by `perDay` from 6.8, calibrated weekly, each pH0
// with a standard error of 0.01; `jumps` adds to the pH0 of the entry it names.
std::vector<Entry> WeeklyCalibrations(double perDay, std::map<EntryId, double> jumps = {}) {
  std::vector<Entry> entries;
  for (EntryId id = 1; id <= 6; ++id) {
    const double days = 7.0 * static_cast<double>(id - 1);
    entries.push_back(Calibration(id, "2024-03-01T09:00:00Z",
                                  {0.4, 3.0, 6.8 + perDay * days + jumps[id], 0.85},
                                  {0.004, 0.012, 0.01, 0.016}));
    entries.back().created += std::chrono::days(7 * (id - 1));
  }
  return entries;
}

std::vector<std::string> StepMessages(const DriftReport& report) {
  std::vector<std::string> steps;
  for (const DriftFlag& flag : report.flags) {
    if (flag.code == kFlagStep) steps.push_back(flag.message);
  }
  return steps;
}

// A step is an entry off the line through the others, by more than 4
// combined standard errors: its own and the line's at its time.
TEST(Drift, AStepIsAnEntryOffTheLineThroughTheOthers) {
  // Leaving out the sixth (day 35), the other five (days 0 to 28) lie on the line: its value
  // there has the standard error √(1/50000 + 21²/4900000) = 0.0104881, which
  // with the entry's 0.01 combines to 0.0144914; 4 of them are 0.0579655.
  const struct {
    double perDay;
    EntryId jumped;
    double jump;
    bool step;
  } cases[] = {
      {-0.004, 0, 0.0, false},  // a steady drift: each entry on the line
      {0.0, 6, 0.0579, false},  // the last of a stable sensor, just within
      {0.0, 6, 0.0581, true},   // and just beyond
      {0.0, 6, -0.0581, true},  // either way
      {-0.004, 4, 0.15, true},  // a jump inside a drifting sensor
      {-0.004, 1, 0.15, true},  // the first is judged too
  };
  for (const auto& c : cases) {
    const std::vector<Entry> entries = WeeklyCalibrations(c.perDay, {{c.jumped, c.jump}});
    const DriftReport report = AnalyseDrift(entries, Options("2024-04-06T00:00:00Z"));
    const std::vector<std::string> steps = StepMessages(report);
    ASSERT_EQ(steps.size(), c.step ? 1u : 0u) << c.perDay << " " << c.jumped << " " << c.jump;
    if (c.step) {
      EXPECT_EQ(steps[0].rfind("entry " + std::to_string(c.jumped) + " (", 0), 0u) << steps[0];
    }
  }
}

TEST(Drift, NoStepWithoutAnotherLineToJudgeBy) {
  // Three entries leave two for a line through the others: no step is judged.
  std::vector<Entry> entries = WeeklyCalibrations(0.0, {{3, 1.0}});
  entries.resize(3);
  EXPECT_TRUE(StepMessages(AnalyseDrift(entries, Options("2024-03-20T00:00:00Z"))).empty());
}

// A two-point recalibration of the last of six weekly calibrations: its
// plateaus are new, its pH0 and dpH its base's, kept.
Entry TwoPointRecalibration(const Entry& base, UtcTime at) {
  Entry recalibration = base;
  recalibration.id = base.id + 1;
  recalibration.created = at;
  recalibration.kind = CalibrationKind::Recalibration;
  recalibration.base = base.id;
  (*recalibration.params)[0] = 0.36;
  (*recalibration.params)[1] = 2.71;
  recalibration.measured = {true, true, false, false};
  return recalibration;
}

// The kept parameters are no observation: the drift and the due date are
// those of the full calibrations alone, whether the recalibration came soon
// after the last of them or months later; it counts only for the plateaus.
TEST(Drift, ARecalibrationCountsOnlyForWhatItMeasured) {
  // pH0 drifts by −0.004 pH a day, with a scatter within its errors.
  const std::vector<Entry> full = WeeklyCalibrations(-0.004, {{2, 0.004}, {4, -0.005}, {5, 0.003}});
  const DriftOptions options = Options("2024-04-06T00:00:00Z");
  const DriftReport alone = AnalyseDrift(full, options);
  ASSERT_TRUE(alone.parameters);
  // 0.05 pH at about 0.004 a day: due 12.5 days after the last, within 30.
  ASSERT_LT(*alone.nextDue - full.back().created, std::chrono::days(13));
  for (const int daysAfter : {5, 200}) {
    std::vector<Entry> entries = full;
    entries.push_back(
        TwoPointRecalibration(full.back(), full.back().created + std::chrono::days(daysAfter)));
    DriftOptions later = options;
    later.now = entries.back().created + std::chrono::days(1);
    const DriftReport report = AnalyseDrift(entries, later);
    ASSERT_TRUE(report.parameters) << daysAfter;
    for (const size_t p : {kPh0, size_t{3}}) {
      const ParameterDrift& with = (*report.parameters)[p];
      const ParameterDrift& without = (*alone.parameters)[p];
      EXPECT_NEAR(with.perDay, without.perDay, 1e-9) << daysAfter << " " << p;
      EXPECT_NEAR(with.standardError, without.standardError, 1e-9) << daysAfter << " " << p;
      EXPECT_EQ(with.entries, 6);
      EXPECT_EQ(with.to, full.back().created);
    }
    EXPECT_NEAR((*report.parameters)[kPh0].perDay, -0.004, 2e-4);
    EXPECT_EQ((*report.parameters)[0].entries, 7);
    EXPECT_EQ((*report.parameters)[0].to, entries.back().created);
    EXPECT_EQ(report.calibrations, 7);
    EXPECT_EQ(report.latest, entries.back().created);
    // Due from the last pH0 measured; the recalibration moves only the cap.
    EXPECT_EQ(report.nextDue, alone.nextDue) << daysAfter;
  }
}

TEST(Drift, TheIntervalRunsFromTheLatestEntryOfAnyKind) {
  // A stable pH0 leaves the interval: 30 days after the recalibration.
  std::vector<Entry> entries = WeeklyCalibrations(0.0);
  const UtcTime at = entries.back().created + std::chrono::days(10);
  entries.push_back(TwoPointRecalibration(entries.back(), at));
  const DriftReport report = AnalyseDrift(entries, Options("2024-04-20T00:00:00Z"));
  EXPECT_EQ(report.nextDue, at + std::chrono::days(30));
}

// A recalibration needs the standard errors only of what it measured; an
// offset measures pH0 alone, and two of them do not make a dpH drift.
TEST(Drift, ARecalibrationIsLeftOutOnlyForWantOfItsOwnErrors) {
  std::vector<Entry> entries = WeeklyCalibrations(-0.004);
  Entry kept = TwoPointRecalibration(entries.back(), entries.back().created + std::chrono::days(3));
  kept.standardErrors[kPh0].reset();  // a kept parameter: not needed
  Entry bare = TwoPointRecalibration(kept, kept.created + std::chrono::days(3));
  bare.standardErrors[0].reset();  // a measured one: needed
  entries.push_back(kept);
  entries.push_back(bare);
  DriftReport report = AnalyseDrift(entries, Options("2024-04-20T00:00:00Z"));
  EXPECT_EQ(report.calibrations, 7);
  EXPECT_EQ(Codes(report).back(), "left-out");
  EXPECT_NE(report.flags.back().message.find("entry 8"), std::string::npos);

  std::vector<Entry> offsets = WeeklyCalibrations(-0.004);
  offsets.resize(2);
  for (EntryId id : {3, 4}) {
    Entry offset =
        TwoPointRecalibration(offsets.back(), offsets.back().created + std::chrono::days(7));
    offset.id = id;
    offset.measured = {false, false, true, false};
    offsets.push_back(offset);
  }
  report = AnalyseDrift(offsets, Options("2024-04-20T00:00:00Z"));
  EXPECT_FALSE(report.parameters);
  EXPECT_EQ(Codes(report).back(), "few-calibrations");
  EXPECT_NE(report.flags.back().message.find("measured I(R,min); 2 of the 4 did"),
            std::string::npos)
      << report.flags.back().message;
}

TEST(Drift, CalibrationsWithoutStandardErrorsAreLeftOutByNumber) {
  std::vector<Entry> entries = SixCalibrations();
  Entry ill = Calibration(7, "2024-04-25T00:00:00Z", {0.4, 2.8, 6.1, 0.85}, {});
  ill.standardErrors = {};
  Entry other = Calibration(8, "2024-04-26T00:00:00Z", {}, {});
  other.params.reset();
  other.standardErrors = {};
  entries.push_back(ill);
  entries.push_back(other);
  const DriftReport report = AnalyseDrift(entries, Options("2024-04-30T00:00:00Z"));
  EXPECT_EQ(report.calibrations, 6);
  EXPECT_EQ(Codes(report).back(), "left-out");
  EXPECT_NE(report.flags.back().message.find("entries 7, 8"), std::string::npos)
      << report.flags.back().message;
  // The latest active calibration is the latest, whatever it holds.
  EXPECT_EQ(report.latest, At("2024-04-26T00:00:00Z"));
}

TEST(Drift, CalibrationsAllAtOneTimeGiveNoDrift) {
  std::vector<Entry> entries = SixCalibrations();
  for (Entry& entry : entries) entry.created = At("2024-01-08T09:15:00Z");
  const DriftReport report = AnalyseDrift(entries, Options("2024-01-09T00:00:00Z"));
  EXPECT_FALSE(report.parameters);
  EXPECT_EQ(Codes(report).back(), "few-calibrations");
  EXPECT_NE(report.flags.back().message.find("same time"), std::string::npos);
}

TEST(Drift, ASlowDriftLeavesTheIntervalAndNoActiveCalibrationLeavesNothing) {
  std::vector<Entry> entries = SixCalibrations();
  DriftOptions options = Options("2024-04-30T00:00:00Z");
  options.intervalDays = 10.0;
  EXPECT_EQ(AnalyseDrift(entries, options).nextDue, At("2024-05-03T13:30:00Z"));

  for (Entry& entry : entries)
    entry.retired = Retirement{At("2024-04-29T00:00:00Z"), "foil replaced"};
  const DriftReport none = AnalyseDrift(entries, options);
  EXPECT_FALSE(none.latest);
  EXPECT_FALSE(none.nextDue);
  EXPECT_EQ(none.calibrations, 0);
  EXPECT_EQ(Codes(none), (std::vector<std::string_view>{"few-calibrations"}));
}

TEST(Drift, OptionsOutOfRangeAreAMistakeOfTheCaller) {
  const std::vector<Entry> entries = SixCalibrations();
  for (const DriftOptions& options :
       {DriftOptions{.intervalDays = 0.0}, DriftOptions{.intervalDays = kMaxIntervalDays * 2},
        DriftOptions{.tolerance = -0.05}, DriftOptions{.maxDriftPerDay = std::nan("")}}) {
    EXPECT_THROW(AnalyseDrift(entries, options), std::invalid_argument);
  }
}

// Each flag has a heading in words, so that a window never shows a bare code.
TEST(Drift, EveryFlagHasATitleInWords) {
  for (const std::string_view code :
       {kFlagDrift, kFlagStep, kFlagExpired, kFlagFewCalibrations, kFlagLeftOut}) {
    EXPECT_NE(FlagTitle(code), code);
    EXPECT_EQ(FlagTitle(code).find('-'), std::string_view::npos) << FlagTitle(code);
  }
}

}  // namespace
}  // namespace kalvory
