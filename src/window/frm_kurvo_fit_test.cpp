// SPDX-License-Identifier: GPL-3.0-or-later
// The fit command of the calibration window and its companions (Transfer
// Result, Enter in an initial value, the calibration report), driven through
// the real buttons and keys on the offscreen platform with scripted dialogs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/fit_state.h"
#include "base/numbers.h"
#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "fit/calibration.h"
#include "fit/simplex.h"
#include "plot/plot.h"
#include "report/report.h"
#include "window/frm_kurvo.h"
#include "window/frm_kurvo_fixture.h"
#include "window/picture_box.h"

namespace kalvory {
namespace {

using testing::CrLfLines;
using testing::JoinCrLf;
using testing::PrintTo;
using testing::ReadBytes;
using testing::TempFolder;

const std::string kSourceDir = KALVORY_SOURCE_DIR;
const std::string kGoldenReport = kSourceDir + "/src/report/testdata/report_p01.txt";
const Strings kStartUpGuesses = {"0.3", "3.0", "7.0", "0.58"};
// The fit of examples/p01.txt with the start-up settings, as the result boxes
// show it.
const Strings kP01Answers = {"0.421", "3.13", "6.805", "0.846"};
constexpr char kHeaderTable[] = "pH raw\r\n3.12 0.4515\r\n4.93 0.6907\r\n6.45 1.4997\r\n";
constexpr char kThreePoints[] = "4.1 0.52\r\n6.3 1.37\r\n8.9 2.81\r\n";

std::string ExamplePath(const char* name) {
  return kSourceDir + "/examples/" + name;
}

std::string Text(const QLineEdit* box) {
  return box->text().toStdString();
}

Strings Texts(const std::array<QLineEdit*, FrmKurvo::kSlotCount>& boxes) {
  Strings texts;
  for (const QLineEdit* box : boxes) texts.push_back(Text(box));
  return texts;
}

std::array<QLineEdit*, FrmKurvo::kSlotCount> Guesses(const FrmKurvo& window) {
  return {window.txtGuess(0), window.txtGuess(1), window.txtGuess(2), window.txtGuess(3)};
}

std::array<QLineEdit*, FrmKurvo::kSlotCount> Answers(const FrmKurvo& window) {
  return {window.txtAns(0), window.txtAns(1), window.txtAns(2), window.txtAns(3)};
}

void SetTexts(const std::array<QLineEdit*, FrmKurvo::kSlotCount>& boxes, const Strings& texts) {
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->setText(QString::fromStdString(texts[i]));
}

// What a fit leaves in the window.
struct FitOutcome {
  Strings answers;
  std::string iterations;
  std::string rms;
  std::string info;
  ParamVector params{};
  QImage plot;
};

FitOutcome Outcome(const FrmKurvo& window) {
  return {Texts(Answers(window)), Text(window.txtIter()),
          Text(window.txtRMS()),  window.lblInfo()->text().toStdString(),
          window.State().Params,  window.picGraph()->Image()};
}

void ExpectSameOutcome(const FitOutcome& actual, const FitOutcome& expected) {
  EXPECT_EQ(actual.answers, expected.answers);
  EXPECT_EQ(actual.iterations, expected.iterations);
  EXPECT_EQ(actual.rms, expected.rms);
  EXPECT_EQ(actual.info, expected.info);
  EXPECT_EQ(actual.params, expected.params);
  EXPECT_TRUE(actual.plot == expected.plot) << "the plot changed";
}

// The window on the screen, the focus on the fit button so that no click
// runs the validation of the data box first.
class FitCommandTest : public FrmKurvoTest {
 protected:
  void SetUp() override {
    FrmKurvoTest::SetUp();
    Show();
    window->cmdSimplex()->setFocus();
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  void Fit() { Click(window->cmdSimplex()); }
  void LoadExample(const char* name) { window->OpenDataFile(ExamplePath(name)); }
  // A search of at most 100 evaluations: enough to change every result.
  void ShortSearch() { window->txtMaxIters()->setText(QStringLiteral("20")); }
};

struct FailureCase {
  std::string name;
  Strings guesses;     // the initial values before the click
  std::string maxTry;  // txtMaxTry(1) before the click
  std::string table;   // the data box before the click; empty keeps examples/p01.txt
  Strings messages;
  Strings guessesAfter;
  std::string maxTryAfter;
  int nData;  // NData after the click
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

// Starts from a finished fit, so that every failure can be seen to leave its
// results alone. The rows prove the window's hooks of the fit command, whose
// failures are a table of their own in fit/fit_command_test.cpp.
class FitFailureTest : public FitCommandTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    LoadExample("p01.txt");
    ShortSearch();
    Fit();
    ASSERT_TRUE(dialogs.messages.empty());
    ASSERT_FALSE(window->txtAns(0)->text().isEmpty());
  }
};

TEST_P(FitFailureTest, SaysWhyAndLeavesTheResults) {
  const FailureCase& c = GetParam();
  const FitOutcome before = Outcome(*window);
  SetTexts(Guesses(*window), c.guesses);
  window->txtMaxTry()->setText(QString::fromStdString(c.maxTry));
  if (!c.table.empty()) window->SetInfoText(c.table);
  // The boxes as each message finds them.
  std::vector<Strings> seen;
  dialogs.onMessage = [&] {
    Strings boxes = Texts(Guesses(*window));
    boxes.push_back(Text(window->txtMaxTry()));
    seen.push_back(boxes);
  };

  Fit();

  EXPECT_EQ(dialogs.messages, c.messages);
  EXPECT_EQ(Texts(Guesses(*window)), c.guessesAfter);
  EXPECT_EQ(Text(window->txtMaxTry()), c.maxTryAfter);
  EXPECT_EQ(window->State().NData, c.nData);
  // An emptied box and a raised number of tries are in place before any
  // message is shown.
  Strings after = c.guessesAfter;
  after.push_back(c.maxTryAfter);
  for (const Strings& boxes : seen) EXPECT_EQ(boxes, after);
  ExpectSameOutcome(Outcome(*window), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FitFailureTest,
    ::testing::Values(FailureCase{"text_initial_value_emptied",
                                  {"0.3", "abc", "7.0", "0.58"},
                                  "10",
                                  "",
                                  {"Please enter non-numeric value..."},
                                  {"0.3", "", "7.0", "0.58"},
                                  "10",
                                  6},
                      FailureCase{"tries_raised_though_the_data_check_fails",
                                  kStartUpGuesses,
                                  "3",
                                  kHeaderTable,
                                  {"No significant data"},
                                  kStartUpGuesses,
                                  "10",
                                  6},
                      // The loader says it, then the command: the points are re-read.
                      FailureCase{"three_points_said_twice",
                                  kStartUpGuesses,
                                  "12abc",
                                  kThreePoints,
                                  {"No significant data", "No significant data"},
                                  kStartUpGuesses,
                                  "12abc",
                                  3}),
    testing::CaseName());

TEST_F(FitCommandTest, AsManyPointsAsParametersKeepTheRmsText) {
  window->SetInfoText("4.1 0.52\r\n6.3 1.37\r\n8.9 2.81\r\n10.2 3.04\r\n");
  ShortSearch();
  window->txtRMS()->setText(QStringLiteral("7.7777E-01"));
  Fit();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(window->State().NData, 4);
  for (const std::string& answer : Texts(Answers(*window))) EXPECT_FALSE(answer.empty());
  EXPECT_EQ(Text(window->txtIter()), "20");
  EXPECT_EQ(Text(window->txtRMS()), "7.7777E-01");
  EXPECT_EQ(window->lblInfo()->text().toStdString(), kLimitMessage);
}

TEST_F(FitCommandTest, APositiveToleranceConverges) {
  LoadExample("p01.txt");
  Click(window->Command1());  // shows the fit settings
  QLineEdit* tolerance = window->txtFTol();
  ASSERT_TRUE(tolerance->isVisible());
  tolerance->setFocus();
  tolerance->selectAll();
  QTest::keyClicks(tolerance, QStringLiteral("1e-6"));
  Fit();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(window->lblInfo()->text().isEmpty());
  EXPECT_LT(std::stoi(Text(window->txtIter())), 10000);
  for (const std::string& answer : Texts(Answers(*window))) EXPECT_FALSE(answer.empty());
}

TEST_F(FitCommandTest, NoEvaluationsLeaveTheInitialValues) {
  LoadExample("p01.txt");
  window->txtMaxIters()->setText(QStringLiteral("0.1"));  // 0.5 evaluations round to 0
  Fit();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(Texts(Answers(*window)), kStartUpGuesses);
  EXPECT_EQ(Text(window->txtIter()), "0");
  EXPECT_EQ(window->lblInfo()->text().toStdString(), kLimitMessage);
  const ParamVector& params = window->State().Params;
  EXPECT_EQ(params[1], 0.3);
  EXPECT_EQ(params[2], 3.0);
  EXPECT_EQ(params[3], 7.0);
  EXPECT_EQ(params[4], 0.58);
}

TEST_F(FitCommandTest, AllRawValuesEqualAreSaidTwiceAndStillFitted) {
  window->SetInfoText("4.1 0.5\r\n6.3 0.5\r\n8.9 0.5\r\n10.2 0.5\r\n");
  ShortSearch();
  std::vector<Strings> answersSeen;
  dialogs.onMessage = [&] { answersSeen.push_back(Texts(Answers(*window))); };
  Fit();
  const std::string noValidData(kNoValidDataMessage);
  EXPECT_EQ(dialogs.messages, (Strings{noValidData, noValidData}));
  // Once when the points are re-read, before the search; once when the
  // results are plotted, after they are shown.
  ASSERT_EQ(answersSeen.size(), 2U);
  EXPECT_EQ(answersSeen[0], (Strings{"", "", "", ""}));
  EXPECT_EQ(answersSeen[1], Texts(Answers(*window)));
  for (const std::string& answer : Texts(Answers(*window))) EXPECT_FALSE(answer.empty());
  EXPECT_EQ(Text(window->txtIter()), "20");
  EXPECT_EQ(window->lblInfo()->text().toStdString(), kLimitMessage);
}

TEST_F(FitCommandTest, TransferBeforeAnyFitChangesNothing) {
  LoadExample("p01.txt");
  const FitOutcome before = Outcome(*window);
  Click(window->cmdTransfer());
  EXPECT_EQ(Texts(Guesses(*window)), kStartUpGuesses);
  EXPECT_TRUE(dialogs.messages.empty());
  ExpectSameOutcome(Outcome(*window), before);
}

TEST_F(FitCommandTest, TransferCopiesOnlyShownResultsOfEnabledSlots) {
  window->txtAns(1)->setText(QStringLiteral("3.142"));
  window->txtAns(3)->setText(QStringLiteral("0.777"));
  window->txtAns(3)->setEnabled(false);
  Click(window->cmdTransfer());
  EXPECT_EQ(Texts(Guesses(*window)), (Strings{"0.3", "3.142", "7.0", "0.58"}));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FitCommandTest, EnterRedrawsTheCurveOfTheInitialValues) {
  LoadExample("p01.txt");
  QLineEdit* box = window->txtGuess(2);
  // The box never sees the key.
  QSignalSpy returns(box, &QLineEdit::returnPressed);
  QImage previous = window->picGraph()->Image();
  const std::vector<std::pair<Qt::Key, QString>> steps = {{Qt::Key_Return, "8.2"},
                                                          {Qt::Key_Enter, "5.9"}};
  for (const auto& [key, value] : steps) {
    SCOPED_TRACE(value.toStdString());
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, value);
    EXPECT_TRUE(window->picGraph()->Image() == previous) << "typing alone redraws nothing";
    window->lblInfo()->setText(QStringLiteral("Calculating ..."));

    QTest::keyClick(box, key);
    EXPECT_EQ(box->text(), value);
    EXPECT_TRUE(window->lblInfo()->text().isEmpty());
    const QImage redrawn = window->picGraph()->Image();
    EXPECT_FALSE(redrawn == previous);
    // Loading the points afresh draws them with the same initial values.
    LoadExample("p01.txt");
    EXPECT_TRUE(window->picGraph()->Image() == redrawn);
    previous = redrawn;
  }
  EXPECT_EQ(returns.count(), 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FitCommandTest, EnterWithOnePointDrawsNothing) {
  LoadExample("p01.txt");
  Paste("7.00 0.2000\r\n");
  ASSERT_EQ(window->State().NData, 1);
  ASSERT_EQ(dialogs.messages, Strings{"No significant data"});
  const QImage before = window->picGraph()->Image();
  window->lblInfo()->setText(QStringLiteral("Calculating ..."));
  QLineEdit* box = window->txtGuess(0);
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Text(box), "0.3");
  EXPECT_TRUE(window->picGraph()->Image() == before);
  EXPECT_EQ(window->lblInfo()->text(), "Calculating ...");
  EXPECT_EQ(dialogs.messages.size(), 1U);
}

TEST_F(FitCommandTest, TheReportNeedsAResult) {
  const TempFolder folder;
  struct Row {
    std::string name;
    Strings answers;
    Strings messages;
    size_t dialogs;  // save dialogs shown
  };
  for (const Row& row : {Row{"no_result", {"", "", "", ""}, {std::string(kNoResultMessage)}, 0},
                         Row{"one_result_then_cancelled", {"", "", "6.805", ""}, {}, 1}}) {
    SCOPED_TRACE(row.name);
    dialogs.messages.clear();
    dialogs.saveRequests.clear();
    SetTexts(Answers(*window), row.answers);
    Click(window->BtnDataTransfer());
    EXPECT_EQ(dialogs.messages, row.messages);
    EXPECT_EQ(dialogs.saveRequests.size(), row.dialogs);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Root()));
  }
}

// One window that has fitted examples/p01.txt with the start-up settings: the
// search runs to its limit of 50000 evaluations. The tests share it and put
// back what they change.
class DefaultFitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QLocale::setDefault(QLocale::c());
    shared_ = std::make_unique<Shared>();
    FrmKurvo& w = *shared_->window;
    w.OpenDataFile(ExamplePath("p01.txt"));
    w.cmdSimplex()->click();
  }
  static void TearDownTestSuite() { shared_.reset(); }

  void SetUp() override {
    dialogs().messages.clear();
    dialogs().saveRequests.clear();
  }

  static FrmKurvo& window() { return *shared_->window; }
  static testing::ScriptedDialogs& dialogs() { return shared_->dialogs; }

  // Writes the report to `path` through the report button and the save dialog.
  static void Report(const std::string& path) {
    dialogs().saveFiles.push_back(path);
    window().BtnDataTransfer()->click();
  }

  std::string InFolder(const char* name) const { return folder.Path(name); }

  TempFolder folder;

 private:
  struct Shared {
    testing::ScriptedDialogs dialogs;
    std::unique_ptr<FrmKurvo> window = std::make_unique<FrmKurvo>(dialogs, PinnedClock);
  };
  static inline std::unique_ptr<Shared> shared_;
};

TEST_F(DefaultFitTest, RunsToTheLimitAndShowsVertexOne) {
  const FitOutcome shown = Outcome(window());
  EXPECT_EQ(shown.answers, kP01Answers);
  EXPECT_EQ(shown.iterations, "10000");
  EXPECT_EQ(shown.rms, "2.4987E-02");
  EXPECT_EQ(shown.info, kLimitMessage);
  EXPECT_FALSE(dialogs().busy);
  EXPECT_GT(CountPixels(shown.plot, kGreen), 0);
  EXPECT_GT(CountPixels(shown.plot, kBlue), 0);

  // Params hold the vertex itself, which the boxes show rounded.
  const FitState& state = window().State();
  const ParamVector initial = {0.0, 0.3, 3.0, 7.0, 0.58};
  const CalibrationResult core = RunCalibration(state, initial, {}, {}, dialogs());
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(state.Params[k], core.params[k]);
    EXPECT_NE(state.Params[k], *ParseDecimal(kP01Answers[static_cast<size_t>(k - 1)]));
  }
  EXPECT_TRUE(dialogs().messages.empty());
}

TEST_F(DefaultFitTest, TransferCopiesTheShownTexts) {
  const FitOutcome before = Outcome(window());
  window().cmdTransfer()->click();
  EXPECT_EQ(Texts(Guesses(window())), kP01Answers);
  EXPECT_NE(window().State().Params[3], 6.805);
  EXPECT_TRUE(dialogs().messages.empty());
  ExpectSameOutcome(Outcome(window()), before);
  SetTexts(Guesses(window()), kStartUpGuesses);
}

// The command line writes the golden report from the same table for the first
// minute of 2026 (cli/single_fit_test.cpp); the window must write the same
// bytes.
TEST_F(DefaultFitTest, TheReportIsTheCommandLinesForTheSameMoment) {
  const Strings expected = CrLfLines(ReadBytes(kGoldenReport));
  ASSERT_GT(expected.size(), 18U);
  const std::string blanks(150, ' ');
  struct Row {
    ReportDate when;
    std::string date;
    std::string time;
  };
  for (const Row& row : {Row{{2026, 1, 1, 0, 0}, "01.01.2026", "00:00"},
                         Row{{2024, 3, 5, 14, 7}, "05.03.2024", "14:07"}}) {
    SCOPED_TRACE(row.date);
    dialogs().saveRequests.clear();
    window().SetClock([when = row.when] { return when; });
    const std::string path = InFolder("report.txt");
    Report(path);
    ASSERT_EQ(dialogs().saveRequests.size(), 1U);
    EXPECT_EQ(dialogs().saveRequests[0].title, "Select a data file");
    EXPECT_EQ(dialogs().saveRequests[0].filter, "Data file txt,dat|*.txt;*.dat;");
    EXPECT_TRUE(dialogs().messages.empty());
    Strings lines = expected;
    lines[3] = blanks + "Date : " + row.date;
    lines[4] = blanks + "Time : " + row.time;
    EXPECT_EQ(ReadBytes(path), JoinCrLf(lines));
  }
}

TEST_F(DefaultFitTest, AReportOfATableWithAHeaderStopsAfterTheResults) {
  window().SetClock([] { return ReportDate{2026, 1, 1, 0, 0}; });
  const std::string table = window().InfoText();
  window().SetInfoText(kHeaderTable);
  const std::string path = InFolder("report.txt");
  Report(path);
  window().SetInfoText(table);
  EXPECT_EQ(dialogs().messages, Strings{"No significant data"});
  Strings expected = CrLfLines(ReadBytes(kGoldenReport));
  expected.resize(11);
  EXPECT_EQ(ReadBytes(path), JoinCrLf(expected));
}

// A named pipe would freeze the window if it were opened for writing; it and
// the device are refused without being opened.
TEST_F(DefaultFitTest, AReportThatCannotBeWrittenSaysWhy) {
  struct Row {
    std::string path;
    std::string message;
  };
  const std::string pipe = InFolder("pipe.txt");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const Row& row : {Row{InFolder("missing/report.txt"), "Error : No such file or directory"},
                         Row{pipe, "Error : Is a named pipe, not a regular file"},
                         Row{"/dev/full", "Error : Is a device, not a regular file"}}) {
    SCOPED_TRACE(row.path);
    dialogs().messages.clear();
    Report(row.path);
    EXPECT_EQ(dialogs().messages, Strings{row.message});
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Root() / "missing"));
}

}  // namespace
}  // namespace kalvory
