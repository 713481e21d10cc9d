// SPDX-License-Identifier: GPL-3.0-or-later
// The Sensor History window and "Add Last Fit to History...", driven through
// their widgets on the offscreen platform, on a history built in a temporary
// SQLite file by the history's own rules.
#include "window/history_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScatterSeries>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "calibration/calibration_file.h"
#include "history/drift.h"
#include "history/history_changes.h"
#include "history/history_charts.h"
#include "history/history_numbers.h"
#include "history/iso_time.h"
#include "history/location/history_location.h"
#include "history/testing/calibration_files.h"
#include "window/add_to_history_dialog.h"
#include "window/details_window.h"
#include "window/frm_kurvo.h"
#include "window/frm_kurvo_fixture.h"
#include "window/history_access.h"
#include "window/history_actions.h"
#include "window/history_texts.h"
#include "window/read_ph_window.h"
#include "window/retire_dialog.h"
#include "window/testing/window_checks.h"

namespace kalvory {
namespace {

using testing::TempFolder;

const std::string kSourceDir = KALVORY_SOURCE_DIR;
const std::string kSensor = "PSt3-0417";
const std::string kOtherSensor = "PSt3-0999";

UtcTime Day(int day) {
  // 2025-11-01T08:00:00Z and the days after it.
  return UtcTime(std::chrono::seconds(1761984000)) + std::chrono::days(day);
}

// One calibration of the history built for a test.
struct Calibrated {
  std::string sensor;
  int day;
  double ph0;
  double ph0Error;
  const char* operatorName;
};

class HistoryWindowTest : public FrmKurvoTest {
 protected:
  void SetUp() override {
    FrmKurvoTest::SetUp();
    // The settings are the run's, shared by the tests: each starts afresh.
    QSettings(QStringLiteral("kalvory"), QStringLiteral("kalvory")).clear();
    history = folder.Path("history.sqlite");
  }
  void TearDown() override {
    window.reset();
    QSettings(QStringLiteral("kalvory"), QStringLiteral("kalvory")).clear();
    FrmKurvoTest::TearDown();
  }

  HistoryActions& Actions() const { return *window->History(); }
  HistoryWindow& History() const { return *window->History()->Window(); }

  // Adds the calibrations to the test's history, each file of its own.
  std::vector<EntryId> Build(const std::vector<Calibrated>& calibrations) {
    const std::unique_ptr<HistoryStore> store = OpenHistoryStore(history, {.create = true});
    std::vector<EntryId> ids;
    for (const Calibrated& c : calibrations) {
      files.push_back(testing::SigmoidCalibrationFile({0.35, 2.9, c.ph0, 0.6},
                                                      SigmoidValues{0.01, 0.02, c.ph0Error, 0.03},
                                                      c.sensor + std::to_string(c.day)));
      const AddOutcome added = AddCalibration(
          *store, {.fileText = files.back(),
                   .sensor = c.sensor,
                   .created = Day(c.day),
                   .operatorName =
                       c.operatorName ? std::optional<std::string>(c.operatorName) : std::nullopt,
                   .note = std::nullopt});
      EXPECT_EQ(added.result, AddOutcome::Result::Added);
      ids.push_back(added.id);
    }
    return ids;
  }

  // A sensor that sinks by about 0.01 pH a day, with a step down on day 20
  // and back up after it.
  std::vector<EntryId> BuildDrifting() {
    return Build({{kSensor, 0, 7.30, 0.02, "ann"},
                  {kSensor, 7, 7.23, 0.02, "ann"},
                  {kSensor, 14, 7.16, 0.02, "bo"},
                  {kSensor, 20, 6.95, 0.02, "bo"},
                  {kSensor, 28, 7.10, 0.02, nullptr},
                  {kOtherSensor, 3, 7.10, 0.02, "ann"}});
  }

  std::vector<Entry> Stored(const std::string& sensor) const {
    return OpenHistoryStore(history, {.create = false})->List(sensor);
  }

  // Waits until every piece of history work has come back to the window.
  void WaitForHistory() const {
    HistoryAccess& access = Actions().Access();
    ASSERT_TRUE(QTest::qWaitFor([&access] { return !access.Busy(); }, 10000));
  }

  // Opens the window from the menu on `location`, as kept in the settings.
  void OpenHistory(const std::string& location) {
    Actions().SetLocation(QString::fromStdString(location));
    window->findChild<QAction*>(QStringLiteral("mnuCalibrationHistory"))->trigger();
    ASSERT_NE(Actions().Window(), nullptr);
    WaitForHistory();
  }

  void Choose(const std::string& sensor) {
    History().ChooseSensor(QString::fromStdString(sensor));
    WaitForHistory();
  }

  void SelectEntry(EntryId id) {
    QTableWidget* table = History().Calibrations();
    for (int row = 0; row < table->rowCount(); ++row) {
      if (History().EntryOfRow(row) == id) {
        table->selectRow(row);
        return;
      }
    }
    ADD_FAILURE() << "entry " << id << " is not shown";
  }

  void Fit(const char* example) {
    window->OpenDataFile(kSourceDir + "/examples/" + example);
    window->cmdSimplex()->click();
    ASSERT_NE(window->Session().LastFit(), nullptr);
  }

  // Opens "Add Last Fit to History..." and waits for the known sensors.
  AddToHistoryDialog& OpenAdd() {
    window->findChild<QAction*>(QStringLiteral("mnuCalibrationAddToHistory"))->trigger();
    WaitForHistory();
    return *Actions().AddDialog();
  }

  void Add(AddToHistoryDialog& dialog, const QString& sensor, const QString& operatorName,
           const QString& note) {
    dialog.SensorBox()->setEditText(sensor);
    dialog.OperatorBox()->setText(operatorName);
    dialog.NoteBox()->setText(note);
    ASSERT_TRUE(dialog.AddButton()->isEnabled()) << dialog.Status()->text().toStdString();
    QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
    WaitForHistory();
  }

  QString StatusText() const { return History().Status()->text(); }

  TempFolder folder;
  std::string history;
  std::vector<std::string> files;
};

QStringList Column(const QTableWidget& table, int column) {
  QStringList cells;
  for (int row = 0; row < table.rowCount(); ++row) cells << table.item(row, column)->text();
  return cells;
}

QStringList VisibleRows(const QTableWidget& table) {
  QStringList shown;
  for (int row = 0; row < table.rowCount(); ++row) {
    if (!table.isRowHidden(row)) shown << table.item(row, 0)->text();
  }
  return shown;
}

TEST_F(HistoryWindowTest, TheMenuOffersTheHistoryAndAddsOnlyAKeptFit) {
  Actions().SetLocation(QString::fromStdString(history));
  QAction* show = window->findChild<QAction*>(QStringLiteral("mnuCalibrationHistory"));
  QAction* add = window->findChild<QAction*>(QStringLiteral("mnuCalibrationAddToHistory"));
  ASSERT_NE(show, nullptr);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(show->text(), "Sensor &History\u2026");
  EXPECT_EQ(add->text(), "&Add Last Fit to History\u2026");
  EXPECT_TRUE(show->isEnabled());
  EXPECT_FALSE(add->isEnabled());

  // A fit that stops short keeps nothing to add.
  window->txtGuess(0)->clear();
  window->cmdSimplex()->click();
  EXPECT_FALSE(add->isEnabled());
  window->txtGuess(0)->setText(QStringLiteral("0.3"));

  Fit("p01.txt");
  EXPECT_TRUE(add->isEnabled());
  EXPECT_TRUE(show->isEnabled());
  // A changed table leaves the kept fit to add; the dialog says it is the last fit.
  window->txtInfo()->setPlainText(window->txtInfo()->toPlainText() + "12.0 3.2\n");
  EXPECT_TRUE(add->isEnabled());
  AddToHistoryDialog& dialog = OpenAdd();
  EXPECT_TRUE(dialog.StaleNotice()->isVisibleTo(&dialog));
}

// At the sizes of an ordinary screen every column is as wide as its contents
// and the drift and the flags are read whole, without a scroll bar; every
// control has a name.
TEST_F(HistoryWindowTest, TheSensorReadsAtAGlance) {
  BuildDrifting();
  OpenHistory(history);
  Choose(kSensor);
  HistoryWindow& shown = History();
  ASSERT_GE(shown.Flags()->count(), 3);
  for (const QSize size : {QSize(1280, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    shown.resize(size);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    QApplication::processEvents();
    for (QTableWidget* table : {shown.Sensors(), shown.Calibrations(), shown.Drift()}) {
      testing::ExpectColumnsFitTheirContents(table);
    }
    testing::ExpectEveryRowInSight(shown.Drift());
    testing::ExpectEveryRowInSight(shown.Flags());
  }
  testing::ExpectEveryControlNamed(&shown);
}

// The window shows the history as the core reads it: the entries as the
// store lists them, the drift and flags of AnalyseDrift at the clock's
// moment, and charts of HistoryChartsOf.
TEST_F(HistoryWindowTest, ShowsTheSensorsCalibrationsAndTheCoresDrift) {
  const std::vector<EntryId> ids = BuildDrifting();
  OpenHistory(history);
  HistoryWindow& shown = History();
  EXPECT_TRUE(shown.isVisible());
  EXPECT_EQ(shown.LocationBox()->text().toStdString(), history);
  EXPECT_EQ(QSettings(QStringLiteral("kalvory"), QStringLiteral("kalvory"))
                .value(QStringLiteral("history/location"))
                .toString()
                .toStdString(),
            history);
  EXPECT_TRUE(StatusText().contains(QStringLiteral("2 sensors"))) << StatusText().toStdString();
  EXPECT_EQ(Column(*shown.Sensors(), 0), (QStringList{"PSt3-0417", "PSt3-0999"}));
  EXPECT_EQ(Column(*shown.Sensors(), 1), (QStringList{"5", "1"}));
  EXPECT_FALSE(shown.ExportButton()->isEnabled());

  Choose(kSensor);
  const std::vector<Entry> entries = Stored(kSensor);
  QTableWidget* table = shown.Calibrations();
  ASSERT_EQ(table->rowCount(), 5);
  for (int row = 0; row < table->rowCount(); ++row) {
    SCOPED_TRACE(row);
    const Entry& entry = entries[static_cast<size_t>(row)];
    EXPECT_EQ(table->item(row, 0)->text(), QString::number(ids[static_cast<size_t>(row)]));
    EXPECT_EQ(table->item(row, 1)->toolTip().toStdString(), FormatIsoUtc(entry.created));
    EXPECT_EQ(table->item(row, 1)->text(), UtcText(entry.created));
    EXPECT_EQ(table->item(row, 2)->text(), "full");
    EXPECT_EQ(table->item(row, 3)->text().toStdString(), entry.operatorName.value_or(""));
    EXPECT_EQ(table->item(row, 4)->toolTip().toDouble(), (*entry.params)[kPh0]);
    EXPECT_EQ(table->item(row, 5)->toolTip().toDouble(), *entry.standardErrors[kPh0]);
    // The texts of `history list`: six digits for a value, two for its error.
    EXPECT_EQ(table->item(row, 4)->text().toStdString(), ParameterText((*entry.params)[kPh0]));
    EXPECT_EQ(table->item(row, 5)->text().toStdString(),
              HistoryStandardErrorText(*entry.standardErrors[kPh0]));
    EXPECT_EQ(table->item(row, 6)->toolTip().toDouble(), (*entry.params)[0]);
    EXPECT_EQ(table->item(row, 7)->toolTip().toDouble(), (*entry.params)[1]);
    EXPECT_EQ(table->item(row, 8)->text(), "active");
  }
  // The latest is selected, ready to export or read with.
  EXPECT_EQ(History().EntryOfRow(table->currentRow()), ids[4]);
  EXPECT_TRUE(shown.ExportButton()->isEnabled());
  EXPECT_TRUE(shown.UseButton()->isEnabled());
  EXPECT_TRUE(shown.RetireButton()->isEnabled());

  const DriftReport report = AnalyseDrift(entries, {.now = Actions().Now()});
  ASSERT_TRUE(report.parameters);
  QTableWidget* drift = shown.Drift();
  ASSERT_EQ(drift->rowCount(), 4);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    const ParameterDrift& expected = (*report.parameters)[static_cast<size_t>(row)];
    EXPECT_EQ(drift->item(row, 0)->text().toStdString(),
              kParameterCaptions[static_cast<size_t>(row)]);
    EXPECT_EQ(drift->item(row, 1)->toolTip().toDouble(), expected.perDay);
    EXPECT_EQ(drift->item(row, 2)->toolTip().toDouble(), expected.standardError);
    EXPECT_EQ(drift->item(row, 3)->toolTip().toDouble(), expected.ciLow);
    EXPECT_EQ(drift->item(row, 4)->toolTip().toDouble(), expected.ciHigh);
    // Decimals all, as `history drift` writes them.
    EXPECT_EQ(drift->item(row, 1)->text().toStdString(), DriftRateText(expected.perDay));
    EXPECT_EQ(drift->item(row, 2)->text().toStdString(), HistoryStandardErrorText(expected.standardError));
    EXPECT_FALSE(drift->item(row, 1)->text().contains(QLatin1Char('e')));
  }
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Made (UTC)");
  // The sensor sinks fast, stepped on day 20, and its last calibration is
  // older than 30 days at the clock's moment: each flag in words.
  QStringList flags;
  for (const DriftFlag& flag : report.flags) {
    flags << QString::fromStdString(std::string(FlagTitle(flag.code)) + ": " + flag.message);
  }
  ASSERT_GE(flags.size(), 3);
  QStringList shownFlags;
  for (int i = 0; i < shown.Flags()->count(); ++i) shownFlags << shown.Flags()->item(i)->text();
  EXPECT_EQ(shownFlags, flags);
  EXPECT_EQ(shownFlags.filter(QStringLiteral("Drift: ")).size(), 1);
  EXPECT_FALSE(shownFlags.filter(QStringLiteral("Step: ")).isEmpty());
  EXPECT_EQ(shownFlags.filter(QStringLiteral("Expired: ")).size(), 1);
  ASSERT_TRUE(report.nextDue);
  EXPECT_TRUE(shown.NextDue()->text().contains(UtcText(*report.nextDue) + QStringLiteral(" UTC")))
      << shown.NextDue()->text().toStdString();

  // Each chart draws the core's points and its drift line.
  const std::optional<HistoryCharts> charts = HistoryChartsOf(entries, report);
  ASSERT_TRUE(charts);
  for (size_t c = 0; c < kChartedParameters.size(); ++c) {
    SCOPED_TRACE(c);
    const QChart* chart = shown.Chart(c)->chart();
    EXPECT_EQ(chart->title().toStdString(), kParameterCaptions[kChartedParameters[c]]);
    QList<QPointF> points;
    bool driftLine = false;
    for (QAbstractSeries* series : chart->series()) {
      if (auto* scatter = qobject_cast<QScatterSeries*>(series)) points += scatter->points();
      if (series->name() == "Drift") {
        const QList<QPointF> line = static_cast<QXYSeries*>(series)->points();
        ASSERT_EQ(line.size(), 2);
        EXPECT_EQ(line[0].y(), charts->charts[c].drift->valueFrom);
        EXPECT_EQ(line[1].y(), charts->charts[c].drift->valueTo);
        driftLine = true;
      }
    }
    EXPECT_TRUE(driftLine);
    ASSERT_EQ(points.size(), 5);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(points[k].y(), charts->charts[c].active[static_cast<size_t>(k)].value);
    }
  }
}

TEST_F(HistoryWindowTest, TheFilterNarrowsTheSensorsAndTheChoiceStays) {
  Build({{"PSt3-0417", 0, 7.2, 0.01, nullptr},
         {"pst3-0999", 1, 7.1, 0.01, nullptr},
         {"NAU-12", 2, 7.0, 0.01, nullptr}});
  OpenHistory(history);
  HistoryWindow& shown = History();
  Choose("NAU-12");
  const struct {
    const char* typed;
    QStringList shown;
  } cases[] = {
      {"", {"NAU-12", "PSt3-0417", "pst3-0999"}},
      {"pst3", {"PSt3-0417", "pst3-0999"}},  // in either case
      {"0999", {"pst3-0999"}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    QTest::keyClick(shown.FilterBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(shown.FilterBox(), Qt::Key_Delete);
    QTest::keyClicks(shown.FilterBox(), QString::fromLatin1(c.typed));
    EXPECT_EQ(VisibleRows(*shown.Sensors()), c.shown);
    // Filtering hides sensors; it does not change the one shown.
    EXPECT_EQ(shown.Calibrations()->rowCount(), 1);
    EXPECT_TRUE(shown.SensorHeading()->text().contains(QStringLiteral("NAU-12")));
  }
  // From the keyboard: narrowed, then Down in the list chooses the first
  // sensor shown.
  shown.FilterBox()->setText(QStringLiteral("pst3"));
  shown.Sensors()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(shown.Sensors(), Qt::Key_Down);
  WaitForHistory();
  EXPECT_TRUE(shown.SensorHeading()->text().contains(QStringLiteral("PSt3-0417")))
      << shown.SensorHeading()->text().toStdString();
}

// A result that comes back after the window moved on is dropped: the
// window never shows, even for a moment, a sensor or a history it has left.
TEST_F(HistoryWindowTest, AnAnswerForASensorOrHistoryLeftIsDropped) {
  BuildDrifting();
  OpenHistory(history);
  HistoryWindow& shown = History();
  int mostRows = 0;
  QObject::connect(shown.Calibrations()->model(), &QAbstractItemModel::rowsInserted, &shown,
                   [&] { mostRows = std::max(mostRows, shown.Calibrations()->rowCount()); });
  shown.ChooseSensor(QString::fromStdString(kSensor));
  shown.ChooseSensor(QString::fromStdString(kOtherSensor));
  EXPECT_TRUE(Actions().Access().Busy());
  WaitForHistory();
  EXPECT_TRUE(shown.SensorHeading()->text().contains(QString::fromStdString(kOtherSensor)));
  EXPECT_EQ(shown.Calibrations()->rowCount(), 1);
  EXPECT_EQ(mostRows, 1);

  Actions().SetLocation(QString::fromStdString(folder.Path("missing.sqlite")));
  WaitForHistory();
  ASSERT_EQ(shown.Sensors()->rowCount(), 0);
  int sensorRows = 0;
  QObject::connect(shown.Sensors()->model(), &QAbstractItemModel::rowsInserted, &shown,
                   [&] { sensorRows = std::max(sensorRows, shown.Sensors()->rowCount()); });
  Actions().SetLocation(QString::fromStdString(history));
  Actions().SetLocation(QString::fromStdString(folder.Path("other.sqlite")));
  WaitForHistory();
  EXPECT_EQ(sensorRows, 0);
  EXPECT_TRUE(StatusText().contains(QString::fromStdString(folder.Path("other.sqlite"))))
      << StatusText().toStdString();
}

// A history that cannot be opened is said in the window, naming it and why;
// reading it writes nothing, not even a missing file.
TEST_F(HistoryWindowTest, AHistoryThatCannotBeOpenedIsSaidAndLeftAsItIs) {
  BuildDrifting();
  const std::string notADatabase = folder.File("notes.sqlite", "calibration notes\n");
  const std::string missing = folder.Path("missing.sqlite");
  const std::string noFolder = folder.Path("no folder/history.sqlite");
  const std::filesystem::path aFolder = folder.Root() / "a folder";
  std::filesystem::create_directory(aFolder);
  const struct {
    std::string location;
    const char* why;
  } cases[] = {
      {notADatabase, "is not an SQLite database"},
      {missing, "no history file"},
      {noFolder, "no history file"},
      {aFolder.string(), "is a folder, not a file"},
  };
  OpenHistory(history);
  Choose(kSensor);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    Actions().SetLocation(QString::fromStdString(c.location));
    WaitForHistory();
    EXPECT_TRUE(StatusText().contains(QString::fromStdString(c.location)))
        << StatusText().toStdString();
    EXPECT_TRUE(StatusText().contains(QString::fromUtf8(c.why))) << StatusText().toStdString();
    EXPECT_EQ(History().Sensors()->rowCount(), 0);
    EXPECT_EQ(History().Calibrations()->rowCount(), 0);
    EXPECT_FALSE(History().ExportButton()->isEnabled());
    EXPECT_FALSE(History().RetireButton()->isEnabled());
    EXPECT_FALSE(History().UseButton()->isEnabled());
    EXPECT_TRUE(dialogs.messages.empty());
  }
  EXPECT_EQ(testing::ReadBytes(notADatabase), "calibration notes\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("no folder")));
  EXPECT_TRUE(std::filesystem::is_empty(aFolder));

  // The good history again, typed in the box: the sensor chosen before is back.
  QLineEdit* box = History().LocationBox();
  box->setText(QString::fromStdString(history));
  QTest::keyClick(box, Qt::Key_Return);
  WaitForHistory();
  EXPECT_EQ(History().Sensors()->rowCount(), 2);
  EXPECT_EQ(History().Calibrations()->rowCount(), 5);
}

TEST_F(HistoryWindowTest, ExportWritesTheStoredFileByteForByte) {
  const std::vector<EntryId> ids = BuildDrifting();
  OpenHistory(history);
  Choose(kSensor);
  SelectEntry(ids[1]);

  const std::string out = folder.Path("entry.json");
  dialogs.saveFiles.push_back(out);
  QTest::mouseClick(History().ExportButton(), Qt::LeftButton);
  WaitForHistory();
  ASSERT_EQ(dialogs.saveRequests.size(), 1U);
  EXPECT_EQ(dialogs.saveRequests[0].filter, "Calibration|*.json");
  EXPECT_EQ(testing::ReadBytes(out), files[1]);
  EXPECT_TRUE(StatusText().contains(QString::fromStdString(out))) << StatusText().toStdString();

  // Cancelled: nothing. Onto the history itself, or into a missing folder:
  // refused with the reason, the history whole.
  const std::string before = testing::ReadBytes(history);
  dialogs.saveFiles.push_back(std::nullopt);
  QTest::mouseClick(History().ExportButton(), Qt::LeftButton);
  EXPECT_FALSE(Actions().Access().Busy());
  for (const std::string& target : {history, folder.Path("none/entry.json")}) {
    SCOPED_TRACE(target);
    dialogs.saveFiles.push_back(target);
    QTest::mouseClick(History().ExportButton(), Qt::LeftButton);
    WaitForHistory();
    EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Entry %1 was not exported").arg(ids[1])))
        << StatusText().toStdString();
    EXPECT_TRUE(StatusText().contains(QString::fromStdString(target)));
  }
  EXPECT_EQ(Stored(kSensor).size(), 5U);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(HistoryWindowTest, RetireAsksForAReasonAndTheDriftLeavesTheEntry) {
  const std::vector<EntryId> ids = BuildDrifting();
  OpenHistory(history);
  Choose(kSensor);
  SelectEntry(ids[3]);  // the step
  QTest::mouseClick(History().RetireButton(), Qt::LeftButton);
  RetireDialog* dialog = History().Retire();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->Question()->text().contains(QStringLiteral("entry %1").arg(ids[3])));

  // A reason the history would refuse keeps Retire waiting, and says why.
  for (const QString& reason : {QString(), QStringLiteral("   "), QStringLiteral("a\u0007b")}) {
    dialog->ReasonBox()->setText(reason);
    EXPECT_FALSE(dialog->RetireButton()->isEnabled()) << reason.toStdString();
  }
  EXPECT_TRUE(dialog->Status()->text().contains(QStringLiteral("cannot be retired")));
  // Cancel retires nothing.
  QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(Actions().Access().Busy());
  EXPECT_TRUE(Stored(kSensor)[3].Active());

  QTest::mouseClick(History().RetireButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog->ReasonBox()->text().isEmpty());
  QTest::keyClicks(dialog->ReasonBox(), QStringLiteral("wrong buffer"));
  QTest::mouseClick(dialog->RetireButton(), Qt::LeftButton);
  WaitForHistory();
  const std::vector<Entry> entries = Stored(kSensor);
  ASSERT_TRUE(entries[3].retired);
  EXPECT_EQ(entries[3].retired->reason, "wrong buffer");
  EXPECT_EQ(entries[3].retired->at, Actions().Now());
  EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Entry %1 is retired. ").arg(ids[3])))
      << StatusText().toStdString();

  // Still listed, as retired; the drift is the core's without it.
  QTableWidget* table = History().Calibrations();
  ASSERT_EQ(table->rowCount(), 5);
  EXPECT_TRUE(table->item(3, 8)->text().startsWith(QStringLiteral("retired ")));
  EXPECT_TRUE(table->item(3, 8)->text().endsWith(QStringLiteral(": wrong buffer")));
  const DriftReport report = AnalyseDrift(entries, {.now = Actions().Now()});
  EXPECT_EQ(report.calibrations, 4);
  EXPECT_EQ(History().Drift()->item(2, 1)->toolTip().toDouble(), (*report.parameters)[kPh0].perDay);
  for (int i = 0; i < History().Flags()->count(); ++i) {
    EXPECT_FALSE(History().Flags()->item(i)->text().startsWith(QStringLiteral("Step")));
  }
  SelectEntry(ids[3]);
  EXPECT_FALSE(History().RetireButton()->isEnabled());
  EXPECT_TRUE(History().ExportButton()->isEnabled());
}

TEST_F(HistoryWindowTest, UseForReadingGivesReadPhTheEntrysCalibration) {
  const std::vector<EntryId> ids = BuildDrifting();
  OpenHistory(history);
  Choose(kSensor);
  SelectEntry(ids[2]);
  QTest::mouseClick(History().UseButton(), Qt::LeftButton);
  WaitForHistory();

  const QString name = QStringLiteral("entry %1 of %2").arg(ids[2]).arg(kSensor.c_str());
  ASSERT_NE(window->Session().Reading(), nullptr);
  EXPECT_EQ(window->Session().Reading()->fileName, name.toStdString());
  EXPECT_EQ(window->Session().Reading()->calibration.params, ParseCalibrationFile(files[2]).params);
  ASSERT_NE(window->ReadPh(), nullptr);
  EXPECT_TRUE(window->ReadPh()->isVisible());
  EXPECT_EQ(window->ReadPh()->windowTitle(), QStringLiteral("Read pH - ") + name);
  EXPECT_TRUE(window->mnuCalibrationRead()->isEnabled());
  // Reading with an entry is no fit: nothing to add or save.
  EXPECT_FALSE(
      window->findChild<QAction*>(QStringLiteral("mnuCalibrationAddToHistory"))->isEnabled());
  EXPECT_FALSE(window->mnuCalibrationSave()->isEnabled());
}

// The temperature typed beside Details' Save Calibration is kept with the
// last fit's file in the history, the same file Save writes; one that is no
// temperature is refused with the reason before the dialog opens.
TEST_F(HistoryWindowTest, AddLastFitKeepsTheCalibrationTemperatureTypedInDetails) {
  Actions().SetLocation(QString::fromStdString(history));
  Fit("p02.txt");
  window->mnuCalibrationDetails()->trigger();
  QLineEdit* box = window->Details()->CalibrationTemperatureBox();

  box->setText(QStringLiteral("-300"));
  window->findChild<QAction*>(QStringLiteral("mnuCalibrationAddToHistory"))->trigger();
  WaitForHistory();
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_EQ(dialogs.messages[0],
            "The last fit cannot be added: the calibration temperature -300 \u00b0C is outside "
            "-50 to 150 \u00b0C, the range a sample can have.");
  EXPECT_TRUE(Actions().AddDialog() == nullptr || !Actions().AddDialog()->isVisible());
  EXPECT_FALSE(std::filesystem::exists(history));

  dialogs.messages.clear();
  box->setText(QStringLiteral("25"));
  AddToHistoryDialog& dialog = OpenAdd();
  Add(dialog, QString::fromStdString(kSensor), QString(), QString());
  EXPECT_FALSE(dialog.isVisible());
  const std::vector<Entry> entries = Stored(kSensor);
  ASSERT_EQ(entries.size(), 1U);
  const std::string stored = *OpenHistoryStore(history, {.create = false})->Export(entries[0].id);
  EXPECT_EQ(ParseCalibrationFile(stored).calibrationTemperature, 25.0);
  const std::string saved = folder.Path("p02.json");
  dialogs.saveFiles.push_back(saved);
  window->mnuCalibrationSave()->trigger();
  EXPECT_EQ(testing::ReadBytes(saved), stored);

  // Without a temperature the file is the one kept before there was a field.
  box->clear();
  AddToHistoryDialog& again = OpenAdd();
  Add(again, QString::fromStdString(kOtherSensor), QString(), QString());
  const std::vector<Entry> other = Stored(kOtherSensor);
  ASSERT_EQ(other.size(), 1U);
  EXPECT_EQ(*OpenHistoryStore(history, {.create = false})->Export(other[0].id),
            window->LastFitFileText());
}

// The last fit's calibration file goes into the history through the core's
// AddCalibration; the dialog offers the history's sensors and remembers the
// sensor and operator of the last add.
TEST_F(HistoryWindowTest, AddLastFitKeepsTheFitsFileAndRefusesItTwice) {
  BuildDrifting();
  OpenHistory(history);
  Fit("p02.txt");
  AddToHistoryDialog& dialog = OpenAdd();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.StaleNotice()->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.Location()->text().contains(QString::fromStdString(history)));
  ASSERT_EQ(dialog.SensorBox()->count(), 2);
  EXPECT_EQ(dialog.SensorBox()->itemText(0).toStdString(), kSensor);
  EXPECT_EQ(dialog.SensorBox()->itemText(1).toStdString(), kOtherSensor);
  EXPECT_FALSE(dialog.AddButton()->isEnabled());  // no sensor named yet

  Add(dialog, QString::fromStdString(kSensor), QStringLiteral("cy"),
      QStringLiteral("after a clean"));
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_EQ(dialogs.messages.size(), 1U);
  const std::vector<Entry> entries = Stored(kSensor);
  ASSERT_EQ(entries.size(), 6U);
  const Entry& added = entries.back();
  EXPECT_EQ(dialogs.messages[0], "The last fit is in the history file " + history + " as entry " +
                                     std::to_string(added.id) + " of the sensor '" + kSensor +
                                     "'.");
  EXPECT_EQ(added.operatorName, "cy");
  EXPECT_EQ(added.note, "after a clean");
  const std::string stored = *OpenHistoryStore(history, {.create = false})->Export(added.id);
  EXPECT_EQ(stored, window->LastFitFileText());
  EXPECT_EQ(ParseCalibrationFile(stored).params,
            window->Session().LastFit()->analysis.calibration.params);
  // The open window shows it.
  WaitForHistory();
  History().ChooseSensor(QString::fromStdString(kSensor));
  WaitForHistory();
  EXPECT_EQ(History().Calibrations()->rowCount(), 6);
  EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Entry %1 was added. ").arg(added.id)))
      << StatusText().toStdString();

  // The same fit again, under any sensor: refused with the earlier entry's
  // number, nothing added, the dialog still open.
  OpenAdd();
  EXPECT_EQ(dialog.SensorBox()->currentText().toStdString(), kSensor);
  EXPECT_EQ(dialog.OperatorBox()->text(), "cy");
  EXPECT_TRUE(dialog.NoteBox()->text().isEmpty());
  Add(dialog, QString::fromStdString(kOtherSensor), QStringLiteral("cy"), QString());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.Status()->text().contains(
      QStringLiteral("as entry %1 (sensor '%2'").arg(added.id).arg(kSensor.c_str())))
      << dialog.Status()->text().toStdString();
  EXPECT_TRUE(dialog.Status()->text().contains(QStringLiteral("nothing was added")));
  EXPECT_EQ(Stored(kSensor).size(), 6U);
  EXPECT_EQ(Stored(kOtherSensor).size(), 1U);
  EXPECT_EQ(dialogs.messages.size(), 1U);
}

// The history file deleted, then replaced, from outside while the window
// keeps the history open: each add goes into the file at the path, and what
// is confirmed is what that file holds. The store kept open once went on
// writing into the deleted file, and confirmed an entry no file held.
TEST_F(HistoryWindowTest, AnAddGoesToTheFileAtThePathWhateverHappenedToTheOneOpened) {
  Build({{kSensor, 0, 7.30, 0.02, "ann"}});
  OpenHistory(history);
  ASSERT_EQ(History().Sensors()->rowCount(), 1);
  std::filesystem::remove(history);
  Fit("p01.txt");
  Add(OpenAdd(), QString::fromStdString(kSensor), QString(), QString());
  ASSERT_TRUE(std::filesystem::exists(history));
  ASSERT_EQ(Stored(kSensor).size(), 1U);
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_EQ(dialogs.messages[0], "The last fit is in the history file " + history + " as entry " +
                                     std::to_string(Stored(kSensor)[0].id) + " of the sensor '" +
                                     kSensor + "'.");

  // Another history moved into its place: the add goes into that one.
  const std::string path = history;
  history = folder.Path("other.sqlite");
  Build({{kOtherSensor, 3, 7.10, 0.02, "bo"}, {kOtherSensor, 5, 7.08, 0.02, "bo"}});
  std::filesystem::rename(history, path);
  history = path;
  Fit("p02.txt");
  Add(OpenAdd(), QString::fromStdString(kSensor), QString(), QString());
  ASSERT_EQ(dialogs.messages.size(), 2U);
  const std::vector<Entry> stored = Stored(kSensor);
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].id, 3);
  EXPECT_EQ(Stored(kOtherSensor).size(), 2U);
  EXPECT_EQ(dialogs.messages[1], "The last fit is in the history file " + history +
                                     " as entry 3 of the sensor '" + kSensor + "'.");
}

TEST_F(HistoryWindowTest, AddWaitsForNamesTheHistoryTakes) {
  Fit("p01.txt");
  Actions().SetLocation(QString::fromStdString(history));
  AddToHistoryDialog& dialog = OpenAdd();
  // A history not made yet offers no sensor, and is not made by asking.
  EXPECT_EQ(dialog.SensorBox()->count(), 0);
  EXPECT_FALSE(std::filesystem::exists(history));
  const struct {
    const char* sensor;
    const char* operatorName;
    const char* note;
    bool takes;
  } cases[] = {
      {"S1", "", "", true},        {"", "ann", "", false},
      {" S1", "", "", false},  // "S1" and " S1" would be two sensors
      {"S1 ", "", "", false},      {"S\t1", "", "", false},
      {"S1", "a\nb", "", false},   {"S1", "", "two\nlines\tand a tab", true},
      {"S1", "", "bell\a", false}, {"x'); DROP TABLE calibrations;--", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sensor);
    dialog.SensorBox()->setEditText(QString::fromUtf8(c.sensor));
    dialog.OperatorBox()->setText(QString::fromUtf8(c.operatorName));
    dialog.NoteBox()->setText(QString::fromUtf8(c.note));
    EXPECT_EQ(dialog.AddButton()->isEnabled(), c.takes);
    if (!c.takes && *c.sensor != '\0') {
      EXPECT_TRUE(
          dialog.Status()->text().startsWith(QStringLiteral("The calibration cannot be added")))
          << dialog.Status()->text().toStdString();
    }
  }
  // Made at starts at the fit's own moment, and takes a time as --at does.
  const std::optional<UtcTime> fitMoment =
      ParseIsoTime(window->Session().LastFitMadeAt(), [](auto) { return std::nullopt; }).time;
  ASSERT_TRUE(fitMoment);
  EXPECT_EQ(
      ParseIsoTime(dialog.MadeAtBox()->text().toStdString(), [](auto) { return std::nullopt; })
          .time,
      fitMoment);
  dialog.SensorBox()->setEditText(QStringLiteral("S1"));
  dialog.MadeAtBox()->setText(QStringLiteral("2026-02-30 10:00"));
  EXPECT_FALSE(dialog.AddButton()->isEnabled());
  EXPECT_TRUE(dialog.Status()->text().contains(QStringLiteral("the moment it was made")))
      << dialog.Status()->text().toStdString();
  dialog.MadeAtBox()->setText(QStringLiteral("2026-11-30T15:20:00+01:00"));
  EXPECT_TRUE(dialog.AddButton()->isEnabled());
  // The name a database would choke on is kept as it is, in a history the
  // add makes.
  Add(dialog, QStringLiteral("x'); DROP TABLE calibrations;--"), QString(), QString());
  const std::vector<Entry> kept = Stored("x'); DROP TABLE calibrations;--");
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(FormatIsoUtc(kept[0].created), "2026-11-30T14:20:00Z");
}

// A PostgreSQL URI's password is used for the session, never shown and
// never kept in the settings (libpq reads ~/.pgpass for the next session).
TEST_F(HistoryWindowTest, APasswordIsNeitherShownNorKept) {
  const std::string uri = "postgresql://ann:s3cret@/kalvory?host=%2Fnonexistent-kalvory-socket";
  const QString masked =
      QStringLiteral("postgresql://ann:****@/kalvory?host=%2Fnonexistent-kalvory-socket");
  OpenHistory(uri);
  EXPECT_EQ(History().LocationBox()->text(), masked);
  EXPECT_FALSE(StatusText().contains(QStringLiteral("s3cret"))) << StatusText().toStdString();
  EXPECT_EQ(QSettings(QStringLiteral("kalvory"), QStringLiteral("kalvory"))
                .value(QStringLiteral("history/location"))
                .toString(),
            QStringLiteral("postgresql://ann@/kalvory?host=%2Fnonexistent-kalvory-socket"));
  EXPECT_EQ(Actions().Place()->location, uri);
  // The location as shown, chosen again, is the same history, password and all.
  Actions().SetLocation(masked);
  WaitForHistory();
  EXPECT_EQ(Actions().Place()->location, uri);
  Fit("p01.txt");
  AddToHistoryDialog& dialog = OpenAdd();
  Add(dialog, QStringLiteral("S1"), QString(), QString());
  EXPECT_FALSE(dialog.Status()->text().contains(QStringLiteral("s3cret")))
      << dialog.Status()->text().toStdString();
  dialog.reject();
}

TEST_F(HistoryWindowTest, AnAddToAHistoryThatCannotBeOpenedIsSaidAndWritesNothing) {
  Fit("p01.txt");
  const std::string notADatabase = folder.File("notes.sqlite", "calibration notes\n");
  const std::filesystem::path aFolder = folder.Root() / "a folder";
  std::filesystem::create_directory(aFolder);
  for (const std::string& location : {notADatabase, aFolder.string()}) {
    SCOPED_TRACE(location);
    Actions().SetLocation(QString::fromStdString(location));
    AddToHistoryDialog& dialog = OpenAdd();
    Add(dialog, QStringLiteral("S1"), QString(), QString());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Status()->text().startsWith(QStringLiteral("The last fit was not added")))
        << dialog.Status()->text().toStdString();
    EXPECT_TRUE(dialog.Status()->text().contains(QString::fromStdString(location)));
    EXPECT_TRUE(dialog.SensorBox()->isEnabled());
    dialog.reject();
  }
  EXPECT_EQ(testing::ReadBytes(notADatabase), "calibration notes\n");
  EXPECT_TRUE(std::filesystem::is_empty(aFolder));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(HistoryWindowTest, TheHistoryWindowsControlsAreNamedAndReachedWithTab) {
  BuildDrifting();
  OpenHistory(history);
  Choose(kSensor);
  HistoryWindow& shown = History();
  shown.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
  QWidget* first = shown.LocationBox();
  first->setFocus(Qt::TabFocusReason);
  QStringList reached;
  for (int i = 0; i < 20 && (i == 0 || QApplication::focusWidget() != first); ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(focus->accessibleName().isEmpty()) << focus->objectName().toStdString();
    reached << focus->objectName();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  EXPECT_EQ(reached,
            (QStringList{"txtHistoryLocation", "cmdBrowseHistory", "cmdOpenHistory",
                         "txtSensorFilter", "tblSensors", "tblCalibrations", "tblDrift", "lstFlags",
                         "chtPh0", "chtIRmin", "chtIRmax", "cmdExportEntry", "cmdRetire",
                         "cmdUseForReading", "cmdRecalibrateEntry", "cmdCloseHistory"}));
}

// The name of the control that has the focus: an editable box's own line
// editor counts as the box.
QString FocusName() {
  QWidget* focus = QApplication::focusWidget();
  while (focus != nullptr && focus->objectName().isEmpty()) focus = focus->parentWidget();
  return focus == nullptr ? QString() : focus->objectName();
}

// Tab visits a dialog's controls in reading order and comes back round.
void ExpectTabChain(QDialog* dialog, const QStringList& order) {
  SCOPED_TRACE(dialog->objectName().toStdString());
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  QStringList reached;
  for (int i = 0; i < order.size(); ++i) {
    reached << FocusName();
    const QWidget* control = dialog->findChild<QWidget*>(reached.back());
    ASSERT_NE(control, nullptr) << reached.join(' ').toStdString();
    EXPECT_FALSE(control->accessibleName().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(reached, order);
  EXPECT_EQ(FocusName(), order.front());
}

TEST_F(HistoryWindowTest, TheDialogsControlsAreNamedAndReachedWithTab) {
  BuildDrifting();
  OpenHistory(history);
  Choose(kSensor);
  QTest::mouseClick(History().RetireButton(), Qt::LeftButton);
  QTest::keyClicks(History().Retire()->ReasonBox(), QStringLiteral("wrong buffer"));
  ExpectTabChain(History().Retire(), {"txtRetireReason", "cmdRetireEntry", "cmdCancelRetire"});
  History().Retire()->reject();

  Fit("p01.txt");
  AddToHistoryDialog& add = OpenAdd();
  add.SensorBox()->setEditText(QString::fromStdString(kSensor));
  ExpectTabChain(&add, {"cmbAddSensor", "txtAddOperator", "txtAddNote", "txtAddMadeAt",
                        "cmdAddToHistory", "cmdCancelAdd"});
}

QString AccessibleText(QObject* object, QAccessible::Text kind) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  return accessible ? accessible->text(kind) : QStringLiteral("<not accessible>");
}

// As in the other calibration windows: a label reads as its text, and one
// that shows a value says what it is in its description.
TEST_F(HistoryWindowTest, EveryLabelOfTheHistoryWindowsReadsAsItsText) {
  BuildDrifting();
  OpenHistory(history);
  Choose(kSensor);
  QTest::mouseClick(History().RetireButton(), Qt::LeftButton);
  Fit("p01.txt");
  OpenAdd();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&History());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), "Sensor History");
  for (QWidget* shown :
       std::initializer_list<QWidget*>{&History(), History().Retire(), Actions().AddDialog()}) {
    SCOPED_TRACE(shown->objectName().toStdString());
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
  EXPECT_EQ(AccessibleText(History().NextDue(), QAccessible::Name), History().NextDue()->text());
  EXPECT_EQ(AccessibleText(History().NextDue(), QAccessible::Description), "Next calibration due");
}

}  // namespace
}  // namespace kalvory
