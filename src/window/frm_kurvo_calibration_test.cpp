// SPDX-License-Identifier: GPL-3.0-or-later
// The Calibration menu of the calibration window: its enabled states, the fit
// it keeps for the analysis windows, and saving and opening calibration files,
// driven on the offscreen platform with scripted dialogs.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_json.h"
#include "analysis/fitted_calibration.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "calibration/calibration_file.h"
#include "calibration/ph_reader.h"
#include "calibration/raw_values.h"
#include "calibration/reading_text.h"
#include "fit/model_builder.h"
#include "window/details_window.h"
#include "window/frm_kurvo.h"
#include "window/frm_kurvo_fixture.h"
#include "window/read_ph_window.h"
#include "window/testing/window_checks.h"

namespace kalvory {
namespace {

using testing::TempFolder;

// The window's start-up initial values, 1-based as the fit takes them.
const ParamVector kStartValues = SlotOrder(kStartUpInitialValues);

const std::string kSourceDir = KALVORY_SOURCE_DIR;
// The window's start-up initial values, 1-based as the fit takes them.
// Raw values across the p01 curve and beyond its limits.
const std::vector<double> kRawValues = {0.3, 0.45, 0.9, 1.6, 2.5, 3.4, -1.0};

class CalibrationMenuTest : public FrmKurvoTest {
 protected:
  void Fit(const char* example) {
    window->OpenDataFile(kSourceDir + "/examples/" + example);
    window->cmdSimplex()->click();
    ASSERT_NE(window->Session().LastFit(), nullptr);
  }

  // What the main window shows, which opening a calibration must not touch.
  std::vector<std::string> MainWindowTexts() const {
    std::vector<std::string> texts = {BoxText(), window->txtIter()->text().toStdString(),
                                      window->txtRMS()->text().toStdString()};
    for (int i = 0; i < FrmKurvo::kSlotCount; ++i) {
      texts.push_back(window->txtAns(i)->text().toStdString());
      texts.push_back(window->txtGuess(i)->text().toStdString());
    }
    return texts;
  }

  static std::vector<PhReading> ReadAll(const Calibration& calibration) {
    const PhReader reader(calibration);
    std::vector<PhReading> readings;
    for (double raw : kRawValues) readings.push_back(reader.Read(raw));
    return readings;
  }

  TempFolder folder;
};

void ExpectSameReadings(const std::vector<PhReading>& actual,
                        const std::vector<PhReading>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(kRawValues[i]);
    EXPECT_EQ(actual[i].ph, expected[i].ph);
    EXPECT_EQ(actual[i].u95, expected[i].u95);
    EXPECT_EQ(actual[i].extrapolated, expected[i].extrapolated);
    EXPECT_EQ(actual[i].usable, expected[i].usable);
    EXPECT_EQ(actual[i].reason, expected[i].reason);
  }
}

TEST_F(CalibrationMenuTest, FollowsPasteDataWithItsItems) {
  const QList<QAction*> bar = window->menuBar()->actions();
  ASSERT_EQ(bar.size(), 3);
  EXPECT_EQ(bar[1]->text(), "Paste &Data");
  EXPECT_EQ(bar[2]->text(), "&Calibration");
  QStringList items;
  for (const QAction* action : bar[2]->menu()->actions()) {
    items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  }
  EXPECT_EQ(
      items,
      (QStringList{"Fit by &Least Squares", "Starting Values from Ta&ble", "-", "&Details\u2026",
                   "&Read pH\u2026", "&Temperature Calibration\u2026", "Con&vert Log\u2026",
                   "R&ecalibrate\u2026", "-", "&Save Calibration\u2026", "&Open Calibration\u2026",
                   "-", "Sensor &History\u2026", "&Add Last Fit to History\u2026"}));
}

TEST_F(CalibrationMenuTest, DetailsReadAndSaveWaitForAFit) {
  EXPECT_FALSE(window->mnuCalibrationDetails()->isEnabled());
  EXPECT_FALSE(window->mnuCalibrationRead()->isEnabled());
  EXPECT_FALSE(window->mnuCalibrationSave()->isEnabled());
  EXPECT_TRUE(window->mnuCalibrationOpen()->isEnabled());

  // A fit that stops short keeps nothing.
  window->txtGuess(0)->clear();
  window->cmdSimplex()->click();
  EXPECT_EQ(window->Session().LastFit(), nullptr);
  EXPECT_FALSE(window->mnuCalibrationSave()->isEnabled());
  window->txtGuess(0)->setText(QStringLiteral("0.3"));

  Fit("p01.txt");
  EXPECT_TRUE(window->mnuCalibrationDetails()->isEnabled());
  EXPECT_TRUE(window->mnuCalibrationRead()->isEnabled());
  EXPECT_TRUE(window->mnuCalibrationSave()->isEnabled());
  EXPECT_TRUE(window->mnuCalibrationOpen()->isEnabled());
}

TEST_F(CalibrationMenuTest, KeepsTheAnalysisOfTheFitAsTheCommandLineGivesIt) {
  QSignalSpy changed(window.get(), &FrmKurvo::LastFitChanged);
  Fit("p02.txt");
  EXPECT_EQ(changed.count(), 1);
  const FittedCalibration& kept = *window->Session().LastFit();
  const Analysis expected = Analyse(window->State(), window->State().Params, kStartValues);
  EXPECT_EQ(AnalysisJson(kept.analysis).dump(), AnalysisJson(expected).dump());
  ASSERT_NE(window->Session().Reading(), nullptr);
  EXPECT_EQ(window->Session().Reading()->fileName, "");
}

TEST_F(CalibrationMenuTest, ChangingTheTableOrTheModelMakesTheFitStale) {
  Fit("p01.txt");
  QSignalSpy changed(window.get(), &FrmKurvo::LastFitChanged);
  const QString table = window->txtInfo()->toPlainText();
  // The table without its last point, which still fits.
  const QString shorter = table.left(table.lastIndexOf(QLatin1Char('\n'), -2) + 1);
  EXPECT_FALSE(window->Session().Stale());

  window->txtInfo()->setPlainText(shorter);
  EXPECT_TRUE(window->Session().Stale());
  // Going back to the fitted table is the fitted table again.
  window->txtInfo()->setPlainText(table);
  EXPECT_FALSE(window->Session().Stale());
  EXPECT_EQ(changed.count(), 2);

  window->cmbNL()->setCurrentIndex(window->cmbNL()->currentIndex() + 1);
  EXPECT_TRUE(window->Session().Stale());
  window->cmbNL()->setCurrentIndex(window->cmbNL()->currentIndex() - 1);
  EXPECT_FALSE(window->Session().Stale());
  window->txtInfo()->setPlainText(shorter);
  EXPECT_TRUE(window->Session().Stale());
  // A new fit is current again.
  window->cmdSimplex()->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(window->Session().Stale());
}

TEST_F(CalibrationMenuTest, SaveThenOpenReadsAsTheFitDoes) {
  Fit("p01.txt");
  const std::vector<PhReading> fitted = ReadAll(window->Session().LastFit()->analysis.calibration);
  const std::string path = folder.Path("p01.json");
  dialogs.saveFiles.push_back(path);
  window->mnuCalibrationSave()->trigger();
  ASSERT_EQ(dialogs.saveRequests.size(), 1U);
  EXPECT_EQ(dialogs.saveRequests[0].filter, "Calibration|*.json");
  EXPECT_TRUE(dialogs.messages.empty());

  const auto before = MainWindowTexts();
  QSignalSpy changed(window.get(), &FrmKurvo::ReadingCalibrationChanged);
  dialogs.openFiles.push_back(path);
  window->mnuCalibrationOpen()->trigger();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(changed.count(), 1);
  ASSERT_NE(window->Session().Reading(), nullptr);
  EXPECT_EQ(window->Session().Reading()->fileName, "p01.json");
  ExpectSameReadings(ReadAll(window->Session().Reading()->calibration), fitted);
  EXPECT_EQ(MainWindowTexts(), before);
}

// A fit saved later is still the file of that fit, the same bytes as the
// history keeps of it: otherwise the history takes the saved file and the
// window's Add Last Fit as two calibrations.
TEST_F(CalibrationMenuTest, SavingLaterWritesTheFitsOwnMoment) {
  ReportDate now = PinnedClock();
  window = std::make_unique<FrmKurvo>(dialogs, [&now] { return now; });
  Fit("p01.txt");
  now.hour = 9;
  const std::string path = folder.Path("p01.json");
  dialogs.saveFiles.push_back(path);
  window->mnuCalibrationSave()->trigger();
  std::ifstream saved(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(saved), {}};
  EXPECT_NE(text.find("2026-01-01T00:00"), std::string::npos);
  EXPECT_EQ(text, window->LastFitFileText());
}

TEST_F(CalibrationMenuTest, OpenWorksBeforeAnyFitAndEnablesReading) {
  Fit("p01.txt");
  const std::string path = folder.Path("p01.json");
  dialogs.saveFiles.push_back(path);
  window->mnuCalibrationSave()->trigger();

  FrmKurvo fresh(dialogs, PinnedClock);
  dialogs.openFiles.push_back(path);
  fresh.mnuCalibrationOpen()->trigger();
  EXPECT_TRUE(fresh.mnuCalibrationRead()->isEnabled());
  EXPECT_FALSE(fresh.mnuCalibrationDetails()->isEnabled());
  EXPECT_FALSE(fresh.mnuCalibrationSave()->isEnabled());
}

TEST_F(CalibrationMenuTest, AFileThatCannotBeUsedIsRefusedAndChangesNothing) {
  Fit("p01.txt");
  const std::string saved = folder.Path("good.json");
  dialogs.saveFiles.push_back(saved);
  window->mnuCalibrationSave()->trigger();
  nlohmann::json otherVersion = nlohmann::json::parse(testing::ReadBytes(saved));
  otherVersion["version"] = kCalibrationVersion + 1;

  // Files that once crashed the window (deep nesting overflowed the stack),
  // froze it (100,000 keys took 24 s) or showed a screen-wide message.
  std::string manyKeys = "{";
  for (int k = 0; k < 100000; ++k) manyKeys += "\"key" + std::to_string(k) + "\": 0, ";
  manyKeys += "\"version\": 1}";
  const std::vector<std::string> files = {
      folder.Path("missing.json"),
      folder.File("malformed.json", "{\"format\": \"kalvory-calibration\", "),
      folder.File("other.json", otherVersion.dump()),
      folder.Root().string(),
      folder.File("deep.json", "{\"format\": \"kalvory-calibration\", \"version\": 1, \"model\": " +
                                   std::string(100000, '[') + std::string(100000, ']') + "}"),
      folder.File("many_keys.json", manyKeys),
      folder.File("huge_format.json", "{\"format\": \"" + std::string(10000000, 'x') + "\"}"),
  };
  const auto before = MainWindowTexts();
  const std::vector<PhReading> readings = ReadAll(window->Session().Reading()->calibration);
  QSignalSpy changed(window.get(), &FrmKurvo::ReadingCalibrationChanged);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    dialogs.messages.clear();
    dialogs.openFiles.push_back(file);
    window->mnuCalibrationOpen()->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_NE(dialogs.messages[0].find(file), std::string::npos) << dialogs.messages[0];
    EXPECT_LT(dialogs.messages[0].size(), file.size() + 200) << dialogs.messages[0];
    EXPECT_TRUE(window->isEnabled());
  }
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(window->Session().Reading()->fileName, "");
  ExpectSameReadings(ReadAll(window->Session().Reading()->calibration), readings);
  EXPECT_EQ(MainWindowTexts(), before);
}

TEST_F(CalibrationMenuTest, ASaveThatFailsSaysWhyAndCancelWritesNothing) {
  Fit("p01.txt");
  dialogs.saveFiles.push_back(std::nullopt);
  window->mnuCalibrationSave()->trigger();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.Root()));

  const std::string into = folder.Path("no folder/p01.json");
  dialogs.saveFiles.push_back(into);
  window->mnuCalibrationSave()->trigger();
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_NE(dialogs.messages[0].find(into), std::string::npos) << dialogs.messages[0];
}

// The temperature typed beside Details' Save Calibration goes into the saved
// file as --fit --calibration-temperature puts it there; an empty field saves
// the file as before, and a text that is no temperature saves nothing.
TEST_F(CalibrationMenuTest, SaveRecordsTheCalibrationTemperatureTypedInDetails) {
  Fit("p01.txt");
  window->mnuCalibrationDetails()->trigger();
  QLineEdit* box = window->Details()->CalibrationTemperatureBox();
  const std::string plain = window->LastFitFileText();
  const struct {
    const char* typed;
    std::optional<double> recorded;
    const char* refusal;  // the message, when nothing is saved
  } cases[] = {
      {"", std::nullopt, nullptr},
      {"   ", std::nullopt, nullptr},
      {"25", 25.0, nullptr},
      {" 10.5 ", 10.5, nullptr},
      {"-50", -50.0, nullptr},
      {"-300", std::nullopt,
       "The calibration cannot be saved: the calibration temperature -300 \u00b0C is outside -50 "
       "to 150 \u00b0C, the range a sample can have."},
      {"298.15", std::nullopt,
       "The calibration cannot be saved: the calibration temperature 298.15 \u00b0C is outside "
       "-50 to 150 \u00b0C, the range a sample can have."},
      {"warm", std::nullopt,
       "The calibration cannot be saved: the calibration temperature 'warm' is not a number."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    box->setText(QString::fromUtf8(c.typed));
    dialogs.messages.clear();
    dialogs.saveRequests.clear();
    const std::string path = folder.Path("cal" + std::to_string(++n) + ".json");
    if (!c.refusal) dialogs.saveFiles.push_back(path);
    window->mnuCalibrationSave()->trigger();
    if (c.refusal) {
      ASSERT_EQ(dialogs.messages.size(), 1U);
      EXPECT_EQ(dialogs.messages[0], c.refusal);
      EXPECT_TRUE(dialogs.saveRequests.empty());
      EXPECT_FALSE(std::filesystem::exists(path));
      continue;
    }
    EXPECT_TRUE(dialogs.messages.empty());
    const std::string saved = testing::ReadBytes(path);
    EXPECT_EQ(LoadCalibrationFile(path).calibrationTemperature, c.recorded);
    if (!c.recorded) {
      EXPECT_EQ(saved, plain);
      continue;
    }
    // The member is the one difference from the plain file, and the file is
    // the one Add Last Fit keeps.
    nlohmann::json without = nlohmann::json::parse(saved);
    EXPECT_EQ(without.at("calibration_temperature"), *c.recorded);
    without.erase("calibration_temperature");
    EXPECT_EQ(without, nlohmann::json::parse(plain));
    EXPECT_EQ(saved, window->LastFitFileText(c.recorded));
  }

  // Details' own Save reads the same field; a new fit starts without one.
  box->setText(QStringLiteral("30"));
  const std::string viaDetails = folder.Path("details.json");
  dialogs.saveFiles.push_back(viaDetails);
  window->Details()->findChild<QPushButton*>(QStringLiteral("cmdSaveCalibration"))->click();
  EXPECT_EQ(LoadCalibrationFile(viaDetails).calibrationTemperature, 30.0);
  window->cmdSimplex()->click();
  EXPECT_TRUE(box->text().isEmpty());
}

// The rows the read window shows, as the command line's reading writes them.
std::vector<QStringList> ExpectedRows(const Calibration& calibration, const std::string& input) {
  const PhReader reader(calibration);
  std::vector<QStringList> rows;
  for (const RawItem& item : ReadRawValues(input)) {
    const ReadingTexts texts = FormatReading(item.text, ReadItem(reader, item));
    rows.push_back({QString::fromStdString(texts.raw), QString::fromStdString(texts.ph),
                    QString::fromStdString(texts.u95), QString::fromStdString(texts.flags)});
  }
  return rows;
}

std::vector<QStringList> ShownRows(const QTableWidget& table) {
  std::vector<QStringList> rows;
  for (int row = 0; row < table.rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column) {
      cells << table.item(row, column)->text();
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST_F(CalibrationMenuTest, ReadPhFollowsTheBoxAndReadsAsTheCommandLine) {
  Fit("p01.txt");
  window->mnuCalibrationRead()->trigger();
  ReadPhWindow* read = window->ReadPh();
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->isVisible());
  EXPECT_EQ(read->windowTitle(), "Read pH - last fit");

  const std::string input = "0.45, 1.6\t-1\n3.4 0.3x\r\n2.5,,0.9";
  read->RawBox()->setPlainText(QString::fromStdString(input));
  const Calibration& fitted = window->Session().LastFit()->analysis.calibration;
  const std::vector<QStringList> expected = ExpectedRows(fitted, input);
  ASSERT_EQ(expected.size(), 7U);
  EXPECT_EQ(ShownRows(*read->Table()), expected);
  EXPECT_EQ(expected[4][3].toStdString(), kReasonNotANumber);
  EXPECT_TRUE(read->TableText().startsWith(QStringLiteral("Raw\tpH\t\u00b1U95\tFlags\n0.45\t")));

  // An opened calibration takes over, its name in the title.
  const std::string path = folder.Path("p01.json");
  dialogs.saveFiles.push_back(path);
  window->mnuCalibrationSave()->trigger();
  dialogs.openFiles.push_back(path);
  window->mnuCalibrationOpen()->trigger();
  EXPECT_EQ(read->windowTitle(), "Read pH - p01.json");
  EXPECT_EQ(ShownRows(*read->Table()), expected);

  // A new fit takes over again.
  window->cmdSimplex()->click();
  EXPECT_EQ(read->windowTitle(), "Read pH - last fit");
}

// A long box is read once typing pauses, off the GUI thread, and its rows go
// in a slice at a time: a key typed into 300,000 values answers at once, and
// the table then shows the first kMaxRows readings as a short box would. The
// whole box was once read again on the GUI thread at every key.
TEST_F(CalibrationMenuTest, ReadPhReadsALongBoxOnceTypingPauses) {
  Fit("p01.txt");
  window->mnuCalibrationRead()->trigger();
  ReadPhWindow* read = window->ReadPh();
  ASSERT_NE(read, nullptr);
  std::string input;
  for (int k = 0; k < 300000; ++k) input += k % 2 == 0 ? "0.45\n" : "2.5\n";
  read->RawBox()->setPlainText(QString::fromStdString(input));
  EXPECT_TRUE(read->Busy());
  read->RawBox()->moveCursor(QTextCursor::End);
  QElapsedTimer typing;
  typing.start();
  QTest::keyClicks(read->RawBox(), QStringLiteral("1.6"));
  EXPECT_LT(typing.elapsed(), 1000);
  EXPECT_TRUE(read->Busy());
  EXPECT_EQ(read->Note()->text(), "Reading\u2026");

  QSignalSpy shown(read, &ReadPhWindow::ReadingsShown);
  QTRY_VERIFY_WITH_TIMEOUT(!read->Busy(), 60000);
  EXPECT_EQ(shown.count(), 1);
  ASSERT_EQ(read->Table()->rowCount(), ReadPhWindow::kMaxRows);
  EXPECT_EQ(read->Note()->text(), "The table shows the first 10000 of 300001 values.");
  const Calibration& fitted = window->Session().LastFit()->analysis.calibration;
  const std::vector<QStringList> expected = ExpectedRows(fitted, "0.45 2.5");
  const std::vector<QStringList> rows = ShownRows(*read->Table());
  EXPECT_EQ(rows[0], expected[0]);
  EXPECT_EQ(rows.back(), expected[1]);

  // A short box again reads at once.
  read->RawBox()->setPlainText(QStringLiteral("0.45 2.5"));
  EXPECT_FALSE(read->Busy());
  EXPECT_EQ(ShownRows(*read->Table()), expected);
  EXPECT_TRUE(read->Note()->text().isEmpty());
}

TEST_F(CalibrationMenuTest, TheReadWindowsControlsAreNamedAndReachedWithTab) {
  Fit("p01.txt");
  window->mnuCalibrationRead()->trigger();
  ReadPhWindow* read = window->ReadPh();
  read->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(read));
  const std::vector<QWidget*> order = {read->RawBox(), read->Table(), read->CopyButton(),
                                       read->CloseButton()};
  read->RawBox()->setFocus(Qt::TabFocusReason);
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(order[i]->accessibleName().isEmpty());
    EXPECT_TRUE(order[i]->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_TRUE(read->RawBox()->hasFocus());
}

// The Details window shows the kept analysis: the same numbers as the
// command line's JSON, to the digits it shows and in full in Copy.
TEST_F(CalibrationMenuTest, DetailsShowTheAnalysisOfTheCommandLine) {
  Fit("p08.txt");
  window->mnuCalibrationDetails()->trigger();
  DetailsWindow* details = window->Details();
  ASSERT_NE(details, nullptr);
  EXPECT_TRUE(details->isVisible());
  const nlohmann::ordered_json json =
      AnalysisJson(Analyse(window->State(), window->State().Params, kStartValues));

  const QTableWidget* parameters = details->Parameters();
  ASSERT_EQ(parameters->rowCount(), window->State().NParams);
  for (int k = 0; k < parameters->rowCount(); ++k) {
    SCOPED_TRACE(k);
    const double value = window->State().Params[static_cast<size_t>(k + 1)];
    EXPECT_EQ(parameters->item(k, 1)->text(), QString::number(value, 'g', 6));
    EXPECT_EQ(parameters->item(k, 1)->toolTip().toDouble(), value);
    if (json["standard_errors"].is_null()) {
      EXPECT_EQ(parameters->item(k, 2)->text(), "-");
    } else {
      EXPECT_EQ(parameters->item(k, 2)->toolTip().toDouble(),
                json["standard_errors"][k].get<double>());
      EXPECT_EQ(parameters->item(k, 4)->toolTip().toDouble(), json["ci95"][k][0].get<double>());
      EXPECT_EQ(parameters->item(k, 5)->toolTip().toDouble(), json["ci95"][k][1].get<double>());
    }
  }
  const QTableWidget* points = details->Points();
  ASSERT_EQ(points->rowCount(), static_cast<int>(json["data"].size()));
  const char* keys[] = {"ph", "raw", "fitted", "residual", "ph_read", "ph_error", "u95"};
  for (int row = 0; row < points->rowCount(); ++row) {
    for (int column = 0; column < 7; ++column) {
      const auto& expected = json["data"][static_cast<size_t>(row)][keys[column]];
      SCOPED_TRACE(keys[column]);
      if (expected.is_null()) {
        EXPECT_EQ(points->item(row, column)->text(), "-");
      } else {
        EXPECT_EQ(points->item(row, column)->toolTip().toDouble(), expected.get<double>());
      }
    }
  }
  ASSERT_EQ(details->Warnings()->count(),
            std::max<int>(1, static_cast<int>(json["warnings"].size())));
  for (size_t i = 0; i < json["warnings"].size(); ++i) {
    EXPECT_EQ(details->Warnings()->item(static_cast<int>(i))->text().toStdString(),
              json["warnings"][i]["message"].get<std::string>());
    EXPECT_FALSE(details->Warnings()->item(static_cast<int>(i))->icon().isNull());
  }
  EXPECT_TRUE(details->Goodness()->text().contains(
      QStringLiteral("Degrees of freedom: %1").arg(json["dof"].get<int>())));
  EXPECT_TRUE(details->Goodness()->text().contains(
      QStringLiteral("RMS error: ") +
      QString::number(*window->Session().LastFit()->result.rms, 'g', 6)));
  // Copy gives both tables at full precision.
  EXPECT_TRUE(details->TablesText().contains(QString::number(window->State().Params[1], 'g', 17)));
}

TEST_F(CalibrationMenuTest, DetailsSayWhenTheTableChangedSinceTheFit) {
  Fit("p01.txt");
  window->mnuCalibrationDetails()->trigger();
  DetailsWindow* details = window->Details();
  EXPECT_FALSE(details->StaleNotice()->isVisibleTo(details));
  const QString table = window->txtInfo()->toPlainText();
  window->txtInfo()->setPlainText(table + QStringLiteral("12.0 3.2\n"));
  EXPECT_TRUE(details->StaleNotice()->isVisibleTo(details));
  EXPECT_EQ(details->StaleNotice()->text(), "This shows the last fit, not the current table.");
  window->cmdSimplex()->click();
  EXPECT_FALSE(details->StaleNotice()->isVisibleTo(details));
  EXPECT_EQ(details->Points()->rowCount(), 7);
}

TEST_F(CalibrationMenuTest, TheDetailsControlsAreNamedAndReachedWithTab) {
  Fit("p01.txt");
  window->mnuCalibrationDetails()->trigger();
  DetailsWindow* details = window->Details();
  details->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(details));
  QWidget* first = details->Parameters();
  first->setFocus(Qt::TabFocusReason);
  QStringList reached;
  for (int i = 0; i < 12 && (i == 0 || QApplication::focusWidget() != first); ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(focus->accessibleName().isEmpty()) << focus->objectName().toStdString();
    reached << focus->objectName();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  EXPECT_EQ(reached,
            (QStringList{"tblParameters", "lstWarnings", "chtCurve", "chtErrors", "tblPoints",
                         "cmdCopyDetails", "cmdSavePlot", "txtCalibrationTemperature",
                         "cmdSaveCalibration", "cmdCloseDetails"}));
}

TEST_F(CalibrationMenuTest, ThePlotSavesAsPngSvgAndPdf) {
  Fit("p02.txt");
  window->mnuCalibrationDetails()->trigger();
  DetailsWindow* details = window->Details();
  EXPECT_TRUE(details->SavePlot(QString::fromStdString(folder.Path("plot.png"))));
  EXPECT_FALSE(QImage(QString::fromStdString(folder.Path("plot.png"))).isNull());
  EXPECT_TRUE(details->SavePlot(QString::fromStdString(folder.Path("plot.svg"))));
  EXPECT_NE(testing::ReadBytes(folder.Path("plot.svg")).find("<svg"), std::string::npos);
  EXPECT_TRUE(details->SavePlot(QString::fromStdString(folder.Path("plot.pdf"))));
  EXPECT_EQ(testing::ReadBytes(folder.Path("plot.pdf")).substr(0, 5), "%PDF-");
  EXPECT_FALSE(details->SavePlot(QString::fromStdString(folder.Path("none/plot.png"))));
}

// A table with a raw value of 1e308: every square overflows, and the search
// ends on its failure value. The window shows what the search left, as it
// always did, but keeps no calibration of it.
TEST_F(CalibrationMenuTest, AFailedFitIsNotKeptAndDetailsSayWhy) {
  const std::string overflowing = "4.1 0.35\r\n6.2 0.9\r\n7.3 1e308\r\n9.4 2.7\r\n11.0 3.0\r\n";
  // Before any fit: nothing to show or save.
  Paste(overflowing);
  window->cmdSimplex()->click();
  EXPECT_EQ(window->Session().LastFit(), nullptr);
  EXPECT_FALSE(window->mnuCalibrationDetails()->isEnabled());
  EXPECT_FALSE(window->mnuCalibrationSave()->isEnabled());
  EXPECT_FALSE(window->mnuCalibrationRead()->isEnabled());

  // After a good fit: that one stays, and Details says why the next is not it.
  Fit("p01.txt");
  const double keptSum = window->Session().LastFit()->result.sumOfSquares;
  window->mnuCalibrationDetails()->trigger();
  DetailsWindow* details = window->Details();
  EXPECT_FALSE(details->FailedFitNotice()->isVisibleTo(details));
  Paste(overflowing);
  window->cmdSimplex()->click();
  ASSERT_NE(window->Session().LastFit(), nullptr);
  EXPECT_EQ(window->Session().LastFit()->result.sumOfSquares, keptSum);
  EXPECT_TRUE(window->mnuCalibrationDetails()->isEnabled());
  EXPECT_TRUE(window->mnuCalibrationSave()->isEnabled());
  EXPECT_TRUE(details->FailedFitNotice()->isVisibleTo(details));
  EXPECT_TRUE(details->FailedFitNotice()->text().contains(QString::fromUtf8(kFitFailedMessage)))
      << details->FailedFitNotice()->text().toStdString();
  EXPECT_EQ(details->Points()->rowCount(), 6);  // p01's points, not the failed table's

  // What Save writes is the kept fit, never the failed one.
  const std::string path = folder.Path("kept.json");
  dialogs.saveFiles.push_back(path);
  window->mnuCalibrationSave()->trigger();
  EXPECT_TRUE(dialogs.messages.empty() ||
              dialogs.messages.back().find("could not be saved") == std::string::npos);
  EXPECT_EQ(ParseCalibrationFile(testing::ReadBytes(path)).params,
            window->Session().LastFit()->analysis.calibration.params);

  // The next good fit clears the notice.
  Fit("p01.txt");
  EXPECT_FALSE(details->FailedFitNotice()->isVisibleTo(details));
}

// Four points for four parameters: the fit has no RMS error, and the result
// box keeps the one of the fit before. Details shows the kept fit's own.
TEST_F(CalibrationMenuTest, DetailsShowTheKeptFitsRmsNotTheResultBox) {
  Fit("p01.txt");
  ASSERT_FALSE(window->txtRMS()->text().isEmpty());
  Paste("4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n9.4 2.7\r\n");
  window->cmdSimplex()->click();
  ASSERT_NE(window->Session().LastFit(), nullptr);
  ASSERT_FALSE(window->Session().LastFit()->result.rms);
  window->mnuCalibrationDetails()->trigger();
  const QString goodness = window->Details()->Goodness()->text();
  EXPECT_TRUE(goodness.contains(QStringLiteral("RMS error: -"))) << goodness.toStdString();
  EXPECT_FALSE(goodness.contains(window->txtRMS()->text())) << goodness.toStdString();
}

QString AccessibleText(QObject* object, QAccessible::Text kind) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  return accessible ? accessible->text(kind) : QStringLiteral("<not accessible>");
}

// A screen reader reads a label's accessible name: for every label of the
// Details and Read pH windows that is the text it shows (a caption without
// its access-key mark), never a fixed name in its place; a label that shows a
// value says what it is in its description. The windows themselves are
// windows with their titles.
TEST_F(CalibrationMenuTest, EveryLabelOfTheCalibrationWindowsReadsAsItsText) {
  Fit("p01.txt");
  window->mnuCalibrationDetails()->trigger();
  window->mnuCalibrationRead()->trigger();
  window->ReadPh()->RawBox()->setPlainText(QStringLiteral("1.0 9"));
  Paste("4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n9.4 2.7\r\n11.0 3.0\r\n");  // stale
  for (QWidget* shown : std::initializer_list<QWidget*>{window->Details(), window->ReadPh()}) {
    SCOPED_TRACE(shown->objectName().toStdString());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Window);
    EXPECT_EQ(accessible->text(QAccessible::Name), shown->windowTitle());
    const QList<QLabel*> labels = shown->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel* label : labels) {
      SCOPED_TRACE(label->objectName().toStdString());
      EXPECT_EQ(AccessibleText(label, QAccessible::Name),
                QString(label->text()).remove(QLatin1Char('&')));
      if (label->buddy() == nullptr) {
        EXPECT_FALSE(AccessibleText(label, QAccessible::Description).isEmpty());
      }
    }
  }
  EXPECT_TRUE(AccessibleText(window->Details()->Goodness(), QAccessible::Name).contains("R\u00b2"));
  EXPECT_EQ(AccessibleText(window->Details()->Goodness(), QAccessible::Description),
            "Goodness of fit");
  EXPECT_EQ(AccessibleText(window->Details()->StaleNotice(), QAccessible::Name),
            "This shows the last fit, not the current table.");
  testing::ExpectEveryControlNamed(window->Details());
  testing::ExpectEveryControlNamed(window->ReadPh());
}

// Details and Read pH at their own size and on ordinary screens: every
// column as wide as its contents, every parameter and warning whole, and the
// reason a raw value cannot be read not cut.
TEST_F(CalibrationMenuTest, DetailsAndReadingsReadAtAGlance) {
  Paste("4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n9.4 2.7\r\n");
  window->cmdSimplex()->click();
  ASSERT_NE(window->Session().LastFit(), nullptr);
  window->mnuCalibrationDetails()->trigger();
  DetailsWindow* details = window->Details();
  ASSERT_GE(details->Warnings()->count(), 2);
  for (const QSize size : {QSize(), QSize(1280, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    if (size.isValid()) details->resize(size);
    details->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    QApplication::processEvents();
    testing::ExpectColumnsFitTheirContents(details->Parameters());
    testing::ExpectEveryRowInSight(details->Parameters());
    testing::ExpectEveryRowInSight(details->Warnings());
  }

  window->mnuCalibrationRead()->trigger();
  ReadPhWindow* read = window->ReadPh();
  read->RawBox()->setPlainText(QStringLiteral("1.0 99"));
  QTRY_VERIFY(!read->Busy());
  ASSERT_EQ(read->Table()->rowCount(), 2);
  const QString reason = read->Table()->item(1, read->Table()->columnCount() - 1)->text();
  ASSERT_FALSE(reason.isEmpty());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(read));
  QApplication::processEvents();
  testing::ExpectColumnsFitTheirContents(read->Table());
}

// The ticks of both axes of the calibration plot are round numbers, as a
// person would draw them: steps of 1, 2 or 5 times a power of ten.
TEST_F(CalibrationMenuTest, TheCalibrationPlotsAxesTickAtRoundNumbers) {
  Fit("p01.txt");
  window->mnuCalibrationDetails()->trigger();
  for (QChartView* view : {window->Details()->CurveChart(), window->Details()->ErrorChart()}) {
    for (QAbstractAxis* abstract : view->chart()->axes()) {
      auto* axis = qobject_cast<QValueAxis*>(abstract);
      ASSERT_NE(axis, nullptr);
      SCOPED_TRACE(axis->titleText().toStdString());
      ASSERT_GE(axis->tickCount(), 2);
      const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
      const double power = std::pow(10.0, std::floor(std::log10(step)));
      const double mantissa = step / power;
      EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                  std::abs(mantissa - 5) < 1e-9 || std::abs(mantissa - 10) < 1e-9)
          << "step " << step;
      const double ticks = axis->min() / step;
      EXPECT_NEAR(ticks, std::round(ticks), 1e-9) << "min " << axis->min();
    }
  }
}

}  // namespace
}  // namespace kalvory
