// SPDX-License-Identifier: GPL-3.0-or-later
// The Temperature Calibration window on the offscreen platform: the numbers
// the core gives for the test tables, refusals, a fit dropped because the
// table changed, Save, Add to History, Use for Reading with the Read pH
// window's temperature field, the menu item and the window's accessibility.
#include "window/temperature_calibration_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "base/version.h"
#include "buffers/buffer_catalogue.h"
#include "calibration/calibration_file.h"
#include "calibration/ph_reader.h"
#include "calibration/physical_temperature.h"
#include "calibration/reading_text.h"
#include "fit/model_builder.h"
#include "history/history_store.h"
#include "history/location/history_location.h"
#include "temperature/temperature_charts.h"
#include "temperature/temperature_json.h"
#include "temperature/temperature_warnings.h"
#include "window/add_to_history_dialog.h"
#include "window/frm_kurvo.h"
#include "window/frm_kurvo_fixture.h"
#include "window/history_access.h"
#include "window/history_actions.h"
#include "window/numbered_text_edit.h"
#include "window/read_ph_window.h"
#include "window/testing/window_checks.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;
using testing::ReadBytes;
using testing::TempFolder;

std::string SharedTable(const std::string& name) {
  return std::string(KALVORY_TEST_DATA_DIR) + "/temperature/" + name;
}

// The command line's fit of a table file: the oracle of what the window shows.
struct CoreFit {
  TemperatureTable table;
  TemperatureFit fit;
};

CoreFit FitWithCore(const std::string& path) {
  const TemperatureTableRead read = ReadTemperatureTableFile(path);
  if (!read.table) throw std::runtime_error(read.error);
  TemperatureFitOutcome outcome = FitTemperatureCalibration(*read.table);
  if (!outcome.fit) throw std::runtime_error(outcome.error);
  return {*read.table, std::move(*outcome.fit)};
}

std::string Cell(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

std::string Tip(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->toolTip().toStdString() : std::string("<none>");
}

QString AccessibleText(QObject* object, QAccessible::Text kind) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  return accessible ? accessible->text(kind) : QStringLiteral("<not accessible>");
}

class TemperatureWindowTest : public FrmKurvoTest {
 protected:
  void SetUp() override {
    FrmKurvoTest::SetUp();
    QSettings(QStringLiteral("kalvory"), QStringLiteral("kalvory")).clear();
    window->mnuCalibrationTemperature()->trigger();
    ASSERT_NE(window->TemperatureCalibration(), nullptr);
  }
  void TearDown() override {
    window.reset();
    QSettings(QStringLiteral("kalvory"), QStringLiteral("kalvory")).clear();
    FrmKurvoTest::TearDown();
  }

  TemperatureCalibrationWindow& W() const { return *window->TemperatureCalibration(); }

  // Opens `path` through Open's file dialog.
  void Open(const std::string& path) {
    dialogs.openFiles.push_back(path);
    W().OpenButton()->click();
  }

  // Clicks Fit and waits for the worker's result.
  void FitAndWait() {
    QSignalSpy ended(&W(), &TemperatureCalibrationWindow::FitEnded);
    ASSERT_TRUE(W().FitButton()->isEnabled()) << W().Status()->text().toStdString();
    W().FitButton()->click();
    EXPECT_FALSE(W().FitButton()->isEnabled());  // one fit at a time
    ASSERT_TRUE(ended.wait(20000));
  }

  std::string Status() const { return W().Status()->text().toStdString(); }

  TempFolder folder;
};

struct TableCase {
  std::string name;
  std::string file;
};

class TemperatureWindowTables : public TemperatureWindowTest,
                                public ::testing::WithParamInterface<TableCase> {};

// Every number shown is the core's for the same table: the parameters with
// their standard errors and intervals, each group's own fit, the warnings and
// what the charts draw.
TEST_P(TemperatureWindowTables, ShowsTheCoresFit) {
  const std::string path = SharedTable(GetParam().file);
  const CoreFit core = FitWithCore(path);
  const TemperatureFit& fit = core.fit;
  Open(path);
  EXPECT_EQ(W().TableFile()->text().toStdString(), path);
  FitAndWait();
  ASSERT_NE(W().Result(), nullptr) << Status();
  EXPECT_EQ(W().Result()->params, fit.params);
  EXPECT_NE(Status().find(fit.message), std::string::npos) << Status();

  const QTableWidget* parameters = W().Parameters();
  int row = 0;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(kParameterCaptions[static_cast<size_t>(k)]);
    std::vector<int> indices = {fit.model.ValueIndex(k)};
    if (const auto slope = fit.model.SlopeIndex(k)) indices.push_back(*slope);
    for (const int index : indices) {
      const auto at = static_cast<size_t>(index);
      EXPECT_EQ(Cell(parameters, row, 1), SignificantText(fit.params[at], 6));
      EXPECT_EQ(Tip(parameters, row, 1), ShortestText(fit.params[at]));
      EXPECT_EQ(Tip(parameters, row, 2), ShortestText((*fit.standardErrors)[at]));
      EXPECT_EQ(Tip(parameters, row, 3), ShortestText((*fit.ci95)[at].low));
      EXPECT_EQ(Tip(parameters, row, 4), ShortestText((*fit.ci95)[at].high));
      ++row;
    }
  }
  EXPECT_EQ(parameters->rowCount(), row);
  EXPECT_EQ(Cell(parameters, 0, 0), "I(R,min) at 25.0 \u00b0C");
  EXPECT_EQ(Cell(parameters, 1, 0), "I(R,min) per \u00b0C");

  const QTableWidget* groups = W().Groups();
  ASSERT_EQ(groups->rowCount(), static_cast<int>(fit.groups.size()));
  for (size_t g = 0; g < fit.groups.size(); ++g) {
    const TemperatureGroupFit& group = fit.groups[g];
    const int r = static_cast<int>(g);
    EXPECT_EQ(Tip(groups, r, 0), ShortestText(group.temperature));
    EXPECT_EQ(Cell(groups, r, 1), std::to_string(group.points));
    ASSERT_TRUE(group.params);
    EXPECT_EQ(Cell(groups, r, 4), SignificantText((*group.params)[2], 6) + " \u00b1 " +
                                      SignificantText((*group.standardErrors)[2], 3));
  }

  QStringList warnings;
  for (int i = 0; i < W().Warnings()->count(); ++i) warnings << W().Warnings()->item(i)->text();
  QStringList expected;
  for (const AnalysisWarning& warning : fit.warnings) {
    expected << QString::fromStdString(warning.message);
  }
  if (expected.isEmpty()) expected << QStringLiteral("No warnings.");
  EXPECT_EQ(warnings, expected);

  // One curve a temperature, named in °C, drawn where the core puts it.
  const TemperatureCurvesChart curves = TemperatureCurvesOf(fit, core.table, 120);
  std::vector<QLineSeries*> drawn;
  for (QAbstractSeries* series : W().CurvesChart()->chart()->series()) {
    if (series->type() == QAbstractSeries::SeriesTypeLine) {
      drawn.push_back(static_cast<QLineSeries*>(series));
    }
  }
  ASSERT_EQ(drawn.size(), curves.curves.size());
  for (size_t g = 0; g < drawn.size(); ++g) {
    EXPECT_EQ(drawn[g]->name().toStdString(), FormatTemperature(curves.curves[g].temperature));
    ASSERT_EQ(drawn[g]->count(), 120);
    EXPECT_EQ(drawn[g]->at(60).y(), curves.curves[g].fitted[60].y);
  }
  for (QChartView* view : W().ParameterCharts()) {
    EXPECT_FALSE(view->chart()->series().isEmpty()) << view->objectName().toStdString();
  }
  EXPECT_TRUE(W().SaveButton()->isEnabled());
  EXPECT_TRUE(W().AddButton()->isEnabled());
  EXPECT_TRUE(W().UseButton()->isEnabled());
}

// A table typed or pasted with its buffers named in place of their pH is
// fitted as the command line fits it: each point at its buffer's pH at its
// temperature (and salinity), the buffers' uncertainty in the standard
// errors.
TEST_F(TemperatureWindowTest, FitsATableThatNamesItsBuffersAsTheCoreDoes) {
  std::string text = "temperature,buffer,salinity,raw\n";
  int row = 0;
  for (const double t : {10.0, 20.0, 30.0, 40.0}) {
    for (const std::string buffer : {"phthalate", "phosphate", "borax", "carbonate", "tris"}) {
      const bool seawater = buffer == "tris";
      const BufferPhLookup lookup = LookUpBufferPh(
          {.name = buffer, .temperature = t, .salinity = seawater ? std::optional(35.0) : std::nullopt});
      ASSERT_TRUE(lookup.value) << lookup.error;
      const double ph0 = 7.0 - 0.009 * (t - 25.0);
      const double raw = 2.3 / (1.0 + std::exp((lookup.value->ph - ph0) / 0.45)) + 0.9 +
                         0.002 * std::sin(1.7 * ++row);
      text += ShortestText(t) + "," + buffer + "," + (seawater ? "35" : "") + "," +
              ShortestText(raw) + "\n";
    }
  }
  const TemperatureTableRead read = ParseTemperatureTable(text);
  ASSERT_TRUE(read.table) << read.error;
  const TemperatureFitOutcome core = FitTemperatureCalibration(*read.table);
  ASSERT_TRUE(core.fit) << core.error;

  QApplication::clipboard()->setText(QString::fromStdString(text));
  W().TableBox()->paste();
  FitAndWait();
  ASSERT_NE(W().Result(), nullptr) << Status();
  EXPECT_EQ(W().Result()->params, core.fit->params);
  EXPECT_EQ(Tip(W().Parameters(), 0, 2), ShortestText((*core.fit->standardErrors)[0]));
}

INSTANTIATE_TEST_SUITE_P(SharedTables, TemperatureWindowTables,
                         ::testing::Values(TableCase{"t01", "t01.csv"},
                                           TableCase{"t03", "t03.csv"}),
                         CaseName());

struct RefusalCase {
  std::string name;
  std::string table;
  std::string said;  // what the status says after the table's name
};

class TemperatureWindowRefusals : public TemperatureWindowTest,
                                  public ::testing::WithParamInterface<RefusalCase> {};

// A table that cannot be calibrated is said in the window, naming the table
// and the culprit, and nothing is fitted or offered.
TEST_P(TemperatureWindowRefusals, SaysWhyByNameAndFitsNothing) {
  const std::string path = folder.File("bad.csv", GetParam().table);
  Open(path);
  FitAndWait();
  EXPECT_EQ(Status(), "\"bad.csv\": " + GetParam().said);
  EXPECT_EQ(W().Result(), nullptr);
  EXPECT_EQ(W().Parameters()->rowCount(), 0);
  EXPECT_EQ(W().Groups()->rowCount(), 0);
  EXPECT_TRUE(W().CurvesChart()->chart()->series().isEmpty());
  EXPECT_FALSE(W().SaveButton()->isEnabled());
  EXPECT_FALSE(W().UseButton()->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TemperatureWindowRefusals,
    ::testing::Values(
        RefusalCase{"RowWithText", "temperature,pH,raw\n10,4,3.2\n10,abc,3.1\n",
                    ParseTemperatureTable("temperature,pH,raw\n10,4,3.2\n10,abc,3.1\n").error},
        RefusalCase{
            "OneTemperature", "T,pH,raw\n20,4,3.2\n20.1,5,3.0\n20.2,6,2.5\n",
            FitTemperatureCalibration(
                *ParseTemperatureTable("T,pH,raw\n20,4,3.2\n20.1,5,3.0\n20.2,6,2.5\n").table)
                .error}),
    CaseName());

// A file that cannot be read leaves the box as it was.
TEST_F(TemperatureWindowTest, AFileThatCannotBeReadIsSaidAndTheBoxStays) {
  W().TableBox()->setPlainText(QStringLiteral("T,pH,raw\n"));
  Open(folder.Path("missing.csv"));
  EXPECT_EQ(Status().rfind("Cannot read the temperature table \"" + folder.Path("missing.csv"), 0),
            0u)
      << Status();
  EXPECT_EQ(W().TableBox()->toPlainText(), "T,pH,raw\n");
}

// A result that arrives after the table changed is dropped; the next Fit
// calibrates the table the box holds, known then as the box's.
TEST_F(TemperatureWindowTest, DropsAFitOfATableThatChanged) {
  Open(SharedTable("t01.csv"));
  QSignalSpy ended(&W(), &TemperatureCalibrationWindow::FitEnded);
  W().FitButton()->click();
  // The worker's result comes back through the event loop, so it arrives
  // after this edit whatever the worker's speed.
  W().TableBox()->appendPlainText(QStringLiteral("40.2,7.0,2.0"));
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_EQ(W().Result(), nullptr);
  EXPECT_EQ(W().Parameters()->rowCount(), 0);
  EXPECT_NE(Status().find("The table changed"), std::string::npos) << Status();
  EXPECT_TRUE(W().TableFile()->text().isEmpty());

  FitAndWait();
  ASSERT_NE(W().Result(), nullptr) << Status();
  EXPECT_EQ(W().Result()->points.size(), FitWithCore(SharedTable("t01.csv")).fit.points.size() + 1);
  EXPECT_EQ(W().CalibrationName(), "temperature calibration of table box");
}

// A fit still running when the window is closed is dropped: nothing is
// drawn into the closed window, and Fit calibrates the table again.
TEST_F(TemperatureWindowTest, DropsAFitOfAClosedWindow) {
  Open(SharedTable("t01.csv"));
  W().show();
  QSignalSpy ended(&W(), &TemperatureCalibrationWindow::FitEnded);
  W().FitButton()->click();
  // The result comes back through the event loop, after the close.
  W().close();
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_EQ(W().Result(), nullptr);
  EXPECT_EQ(W().Parameters()->rowCount(), 0);
  EXPECT_TRUE(W().CurvesChart()->chart()->series().isEmpty());
  EXPECT_EQ(Status(),
            "The window was closed before the fit ended: Fit calibrates the table again.");
  EXPECT_FALSE(W().Running());

  window->mnuCalibrationTemperature()->trigger();
  FitAndWait();
  EXPECT_NE(W().Result(), nullptr) << Status();
}

// Rows whose temperatures are finite but far beyond any sample's are refused
// by the core where the table is read, named in the window, and nothing is
// offered: they once made a group at "inf °C", "converged", with Save, Add
// and Use for Reading enabled.
TEST_F(TemperatureWindowTest, ValuesTooLargeForTheFitAreRefused) {
  const std::string text = ReadBytes(SharedTable("t01.csv")) + "1e308,5.0,3.0\r\n1e308,6.0,2.5\r\n";
  Open(folder.File("huge.csv", text));
  FitAndWait();
  EXPECT_EQ(Status(),
            "\"huge.csv\": line 54, column 1: the temperature '1e308' lies outside -50 "
            "to 150 \u00B0C (temperatures are read in \u00B0C).");
  EXPECT_EQ(W().Result(), nullptr);
  EXPECT_EQ(W().Groups()->rowCount(), 0);
  EXPECT_FALSE(W().SaveButton()->isEnabled());
  EXPECT_FALSE(W().AddButton()->isEnabled());
  EXPECT_FALSE(W().UseButton()->isEnabled());
}

// A table of many readings at each buffer draws at most one point a pixel,
// each a point of the table: 5,500 points a temperature were once added to
// the chart one at a time, and a table of 65,000 held the window for minutes.
TEST_F(TemperatureWindowTest, DrawsAtMostAPointAPixel) {
  std::string table = "temperature,pH,raw\n";
  for (const double t : {10.0, 30.0}) {
    for (int step = 0; step <= 10; ++step) {
      const double ph = 4.0 + 0.5 * step;
      const double clean = (3.2 - 0.93) / (1.0 + std::exp((ph - 7.1 + 0.01 * t) / 0.6)) + 0.93;
      for (int k = 0; k < 500; ++k) {
        table += ShortestText(t) + "," + ShortestText(ph) + "," +
                 ShortestText(clean + 0.002 * std::sin(k * 0.7 + step)) + "\n";
      }
    }
  }
  Open(folder.File("dense.csv", table));
  FitAndWait();
  ASSERT_NE(W().Result(), nullptr) << Status();
  ASSERT_EQ(W().Result()->points.size(), 11000u);
  const QChartView* view = W().CurvesChart();
  int scatters = 0;
  for (QAbstractSeries* series : view->chart()->series()) {
    const auto* points = qobject_cast<QScatterSeries*>(series);
    if (points == nullptr) continue;
    ++scatters;
    EXPECT_GT(points->count(), 10);
    EXPECT_LE(points->count(), 500);
    for (const QPointF& p : points->points()) {
      EXPECT_EQ(std::remainder(p.x() - 4.0, 0.5), 0.0) << p.x();
    }
  }
  EXPECT_EQ(scatters, 2);
}

// Save writes the command line's calibration file: the same writer, the
// same facts (the table's path, the moment of saving, the version); it asks
// before replacing a file and never writes over the table.
TEST_F(TemperatureWindowTest, SaveWritesTheCommandLinesFile) {
  const std::string table = folder.File("t01.csv", ReadBytes(SharedTable("t01.csv")));
  Open(table);
  FitAndWait();
  const std::string saved = folder.Path("t01.json");
  dialogs.saveFiles.push_back(saved);
  W().SaveButton()->click();
  ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
  const std::string bytes = ReadBytes(saved);
  const std::string created = nlohmann::json::parse(bytes)["created"];
  EXPECT_FALSE(created.empty());
  const CoreFit core = FitWithCore(table);
  EXPECT_EQ(bytes, TemperatureCalibrationFileTextOf(
                       core.fit, core.table,
                       {.tableName = table, .created = created, .programVersion = kVersion}));

  // Replacing asks; Cancel keeps the file.
  folder.File("t01.json", "kept");
  dialogs.saveFiles.push_back(saved);
  dialogs.answers.push_back(false);
  W().SaveButton()->click();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], saved + " exists. Replace it?");
  EXPECT_EQ(ReadBytes(saved), "kept");

  // The table itself is never the calibration file.
  dialogs.saveFiles.push_back(table);
  W().SaveButton()->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(ReadBytes(table), ReadBytes(SharedTable("t01.csv")));
}

// Use for Reading gives Read pH the calibration over temperatures: a
// temperature field, a temperature column, each value read at the field's
// temperature or at its own, with the core's numbers and flags.
TEST_F(TemperatureWindowTest, UseForReadingReadsAtTheTemperaturesAsTheCoreDoes) {
  Open(SharedTable("t01.csv"));
  FitAndWait();
  W().UseButton()->click();
  ReadPhWindow* read = window->ReadPh();
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->isVisible());
  EXPECT_EQ(read->windowTitle(), "Read pH - temperature calibration of t01.csv");
  EXPECT_TRUE(read->TemperatureBox()->isVisible());
  ASSERT_EQ(read->Table()->columnCount(), 5);
  EXPECT_EQ(read->Table()->horizontalHeaderItem(1)->text(), "T (\u00b0C)");

  const PhReader core(TemperatureCalibrationOf(FitWithCore(SharedTable("t01.csv")).fit));
  read->RawBox()->setPlainText(QStringLiteral("2.5\n2.5 12.5\n2.6, 60\n2.5 2.6 2.7\nx"));
  // Without a temperature in the field, only the pairs read.
  EXPECT_EQ(Cell(read->Table(), 0, 4), std::string(kReasonTemperatureNeeded));
  EXPECT_EQ(Cell(read->Table(), 1, 2), FormatReading("2.5", core.Read(2.5, {12.5})).ph);
  EXPECT_FALSE(read->Note()->text().isEmpty());

  read->TemperatureBox()->setText(QStringLiteral("31.25"));
  struct Expected {
    std::string raw;
    double temperature;
  };
  const std::vector<Expected> rows = {{"2.5", 31.25}, {"2.5", 12.5},  {"2.6", 60},
                                      {"2.5", 31.25}, {"2.6", 31.25}, {"2.7", 31.25}};
  ASSERT_EQ(read->Table()->rowCount(), 7);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const int r = static_cast<int>(i);
    const ReadingTexts texts = FormatReading(
        rows[i].raw, core.Read(std::stod(rows[i].raw), {.celsius = rows[i].temperature}));
    EXPECT_EQ(Cell(read->Table(), r, 0), texts.raw);
    EXPECT_EQ(Cell(read->Table(), r, 1), ShortestText(rows[i].temperature));
    EXPECT_EQ(Cell(read->Table(), r, 2), texts.ph);
    EXPECT_EQ(Cell(read->Table(), r, 3), texts.u95);
    EXPECT_EQ(Cell(read->Table(), r, 4), texts.flags);
  }
  // 60 °C is far above the table's temperatures: flagged as the command line
  // flags it.
  EXPECT_NE(Cell(read->Table(), 2, 4).find("temperature-extrapolated"), std::string::npos);
  EXPECT_EQ(Cell(read->Table(), 0, 4).find("temperature-extrapolated"), std::string::npos);
  EXPECT_EQ(Cell(read->Table(), 6, 4), std::string(kReasonNotANumber));
  EXPECT_TRUE(read->Note()->text().isEmpty());
  read->TemperatureBox()->setText(QStringLiteral("warm"));
  EXPECT_EQ(read->Note()->text(), "The temperature 'warm' is not a number.");
  // A temperature no sample can have reads nothing, in the field or on a
  // line; -300 °C was once read as a pH.
  read->TemperatureBox()->setText(QStringLiteral("-300"));
  EXPECT_EQ(read->Note()->text(),
            "The temperature -300 \u00b0C is outside -50 to 150 \u00b0C, the range a sample can "
            "have.");
  EXPECT_EQ(Cell(read->Table(), 0, 2), "");
  EXPECT_EQ(Cell(read->Table(), 0, 4), std::string(kReasonTemperatureNotPhysical));
  EXPECT_EQ(Cell(read->Table(), 1, 2), FormatReading("2.5", core.Read(2.5, {12.5})).ph);
  read->RawBox()->setPlainText(QStringLiteral("2.5 -300\n2.5 12.5"));
  EXPECT_EQ(Cell(read->Table(), 0, 4), std::string(kReasonTemperatureNotPhysical));
  // Pairs alone need no temperature in the field.
  read->TemperatureBox()->clear();
  read->RawBox()->setPlainText(QStringLiteral("2.5 12.5\n2.6 20"));
  EXPECT_TRUE(read->Note()->text().isEmpty()) << read->Note()->text().toStdString();

  // The field is named, reached by its access key's label and by Tab before
  // the box, and its label reads as its text.
  // Tab goes to the next visible widget that takes the focus by Tab.
  QWidget* next = read->TemperatureBox()->nextInFocusChain();
  while (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible()) {
    next = next->nextInFocusChain();
  }
  EXPECT_EQ(next, read->RawBox()) << next->objectName().toStdString();
  for (QLabel* label : read->findChildren<QLabel*>()) {
    if (label->buddy() != read->TemperatureBox()) continue;
    EXPECT_EQ(label->text(), "&Temperature (\u00b0C):");
    EXPECT_EQ(AccessibleText(label, QAccessible::Name), "Temperature (\u00b0C):");
  }
  EXPECT_EQ(read->TemperatureBox()->accessibleName(), "Temperature (\u00b0C)");

  // A calibration of one temperature brings back the window as it was.
  window->OpenDataFile(std::string(KALVORY_SOURCE_DIR) + "/examples/p01.txt");
  window->cmdSimplex()->click();
  ASSERT_NE(window->Session().LastFit(), nullptr);
  EXPECT_FALSE(read->TemperatureBox()->isVisibleTo(read));
  EXPECT_EQ(read->Table()->columnCount(), 4);
  EXPECT_EQ(read->windowTitle(), "Read pH - last fit");
}

// Add to History keeps the calibration file in the sensor's history, as
// --fit-temperature --sensor does: kind temperature, the fit's moment.
TEST_F(TemperatureWindowTest, AddToHistoryKeepsTheCalibrationFile) {
  const std::string history = folder.Path("history.sqlite");
  window->History()->SetLocation(QString::fromStdString(history));
  Open(SharedTable("t01.csv"));
  FitAndWait();
  W().AddButton()->click();
  AddToHistoryDialog* dialog = window->History()->AddDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->History()->Access().Busy(); }, 10000));
  EXPECT_EQ(dialog->windowTitle(), "Add Temperature Calibration to History");
  dialog->SensorBox()->setEditText(QStringLiteral("opt-7"));
  ASSERT_TRUE(dialog->AddButton()->isEnabled()) << dialog->Status()->text().toStdString();
  dialog->AddButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->History()->Access().Busy(); }, 10000));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].rfind("The temperature calibration is in", 0), 0u)
      << dialogs.messages[0];
  const std::unique_ptr<HistoryStore> store = OpenHistoryStore(history, {.create = false});
  const std::vector<Entry> entries = store->List("opt-7");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, CalibrationKind::Temperature);
  EXPECT_EQ(*store->Export(entries[0].id), W().FileText(W().MadeAt()));
}

// The menu item is always there, with an access key of its own in the menu.
TEST_F(TemperatureWindowTest, TheMenuItemIsAlwaysEnabledWithItsOwnAccessKey) {
  QAction* item = window->mnuCalibrationTemperature();
  EXPECT_TRUE(item->isEnabled());
  EXPECT_TRUE(W().isVisible());
  const auto key = [](const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at < 0 ? QChar() : text.at(at + 1).toLower();
  };
  auto* menu = window->findChild<QMenu*>(QStringLiteral("mnuCalibration"));
  ASSERT_NE(menu, nullptr);
  for (QAction* other : menu->actions()) {
    if (other != item && !other->isSeparator()) {
      EXPECT_NE(key(other->text()), key(item->text())) << other->text().toStdString();
    }
  }
  EXPECT_EQ(key(item->text()), QChar('t'));
}

// Every control is named and reached by Tab in reading order; every label
// reads as its text; the window presents itself as a window.
TEST_F(TemperatureWindowTest, EveryControlIsNamedAndInTheTabChain) {
  window->TemperatureCalibration()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
  Open(SharedTable("t01.csv"));
  FitAndWait();
  TemperatureCalibrationWindow* w = &W();
  const std::vector<QWidget*> order = {
      w->TableFile(), w->OpenButton(), w->FitButton(), w->TableBox(),  w->Parameters(), w->Groups(),
      w->Warnings(),  w->SaveButton(), w->AddButton(), w->UseButton(), w->CloseButton()};
  w->TableFile()->setFocus(Qt::TabFocusReason);
  for (QWidget* control : order) {
    SCOPED_TRACE(control->objectName().toStdString());
    EXPECT_FALSE(control->objectName().isEmpty());
    EXPECT_FALSE(control->accessibleName().isEmpty());
    EXPECT_TRUE(control->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_TRUE(w->TableFile()->hasFocus());
  for (QChartView* view : {w->CurvesChart(), w->ParameterCharts()[0], w->ParameterCharts()[3]}) {
    EXPECT_FALSE(view->accessibleName().isEmpty());
  }

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), "Temperature Calibration");
  for (QLabel* label : w->findChildren<QLabel*>()) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(AccessibleText(label, QAccessible::Name),
              QString(label->text()).remove(QLatin1Char('&')));
    if (label->buddy() == nullptr) {
      EXPECT_FALSE(AccessibleText(label, QAccessible::Description).isEmpty());
    }
  }
  EXPECT_TRUE(AccessibleText(w->Summary(), QAccessible::Name).startsWith("Reference temperature"));
  testing::ExpectEveryControlNamed(w);
}

// At the sizes of an ordinary screen the tables and warnings of a fit are read
// whole: every column as wide as its contents, every row and warning in
// sight, the summary broken only between its phrases; the warnings name the
// table's lines, which the box numbers beside them.
TEST_F(TemperatureWindowTest, TheFitReadsAtAGlance) {
  const std::string path = std::string(KALVORY_TEST_DATA_DIR) + "/derived/dlr-ph-t-model.csv";
  Open(path);
  FitAndWait();
  ASSERT_NE(W().Result(), nullptr) << Status();
  ASSERT_EQ(W().Parameters()->rowCount(), 8);
  for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    W().resize(size);
    W().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W()));
    QApplication::processEvents();
    for (QTableWidget* table : {W().Parameters(), W().Groups()}) {
      testing::ExpectColumnsFitTheirContents(table);
      testing::ExpectEveryRowInSight(table);
    }
    testing::ExpectEveryRowInSight(W().Warnings());
    const QLabel* summary = W().Summary();
    for (const QString& line : summary->text().split(QLatin1Char('\n'))) {
      EXPECT_LE(summary->fontMetrics().horizontalAdvance(line), summary->contentsRect().width())
          << line.toStdString() << " wraps";
    }
  }

  const QListWidget* warnings = W().Warnings();
  const QString unreadable = warnings->item(warnings->count() - 1)->text();
  EXPECT_TRUE(unreadable.startsWith(QStringLiteral("Lines 26, 27 and 53 have raw values")))
      << unreadable.toStdString();
  const QTextDocument* box = W().TableBox()->document();
  EXPECT_EQ(box->findBlockByNumber(26 - 1).text(), "19.994099,9.5,0.90448446");
  EXPECT_EQ(box->findBlockByNumber(53 - 1).text(), "40.005329,10,0.94272598");

  // The numbers stand beside the text, not in it.
  const auto* numbered = dynamic_cast<const NumberedTextEdit*>(W().TableBox());
  ASSERT_NE(numbered, nullptr);
  EXPECT_TRUE(numbered->NumberArea()->isVisible());
  EXPECT_GE(numbered->NumberArea()->width(), numbered->fontMetrics().horizontalAdvance("999"));
  EXPECT_LE(numbered->NumberArea()->geometry().right(), numbered->viewport()->geometry().left());
  EXPECT_EQ(W().TableBox()->toPlainText().toStdString(), ReadBytes(path));
}

}  // namespace
}  // namespace kalvory
