// SPDX-License-Identifier: GPL-3.0-or-later
// The Convert Log window on the offscreen platform: the preview following its
// controls, a conversion on the worker thread shown as the core gives it, its
// refusals, Cancel, Save CSV, the menu item, and the window's accessibility.
#include "window/convert_log_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/scripted_dialogs.h"
#include "base/testing/temp_folder.h"
#include "logs/convert_log.h"
#include "logs/log_chart.h"
#include "logs/log_preview.h"
#include "logs/testing/logger_log.h"
#include "logs/testing/sample_calibration.h"
#include "window/frm_kurvo.h"
#include "window/frm_kurvo_fixture.h"
#include "window/testing/window_checks.h"

namespace kalvory {
namespace {

using testing::LoggerLog;
using testing::LoggerLogSettings;
using testing::ReadBytes;
using testing::SampleCalibration;
using testing::TempFolder;

// A conversion of the whole log by the core, as the command line runs it: the
// oracle of what the window shows and saves.
struct CoreConversion {
  LogConversion conversion;
  std::string csv;
  LogChartData chart;
};

CoreConversion ConvertWithCore(const std::string& log, const LogSettings& settings) {
  CoreConversion core;
  size_t at = 0;
  const LogSource source = [&](std::span<char> buffer) -> LogRead {
    const size_t count = std::min(buffer.size(), log.size() - at);
    std::memcpy(buffer.data(), log.data() + at, count);
    at += count;
    return {.bytes = count};
  };
  core.conversion =
      ConvertLog(source, settings, ReadIgnoringTemperature(PhReader(SampleCalibration())),
                 [&](std::string_view text) -> std::optional<std::string> {
                   core.csv += text;
                   return std::nullopt;
                 },
                 {.rows = &core.chart});
  return core;
}

std::string Cell(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text().toStdString() : std::string("<none>");
}

QAreaSeries* Envelope(QChartView* view, const QString& name) {
  for (QAbstractSeries* series : view->chart()->series()) {
    if (series->name() == name) return qobject_cast<QAreaSeries*>(series);
  }
  return nullptr;
}

QLineSeries* Series(QChartView* view, const QString& name) {
  for (QAbstractSeries* series : view->chart()->series()) {
    if (series->name() == name) return qobject_cast<QLineSeries*>(series);
  }
  return nullptr;
}

QString AccessibleText(QObject* object, QAccessible::Text kind) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  return accessible ? accessible->text(kind) : QStringLiteral("<not accessible>");
}

class ConvertLogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<ConvertLogWindow>(dialogs);
    window->SetCalibration(SampleCalibration(), "sample.json");
  }

  // Clicks Convert (or Save CSV) and waits for the worker to end.
  void RunAndWait(QPushButton* button) {
    QSignalSpy ended(window.get(), &ConvertLogWindow::ConversionEnded);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    ASSERT_TRUE(ended.wait(20000));
    ASSERT_EQ(ended.count(), 1);
  }

  std::string Note() const { return window->Note()->text().toStdString(); }

  std::vector<std::filesystem::path> FolderFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root())) {
      files.push_back(entry.path().filename());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  TempFolder folder;
  testing::ScriptedDialogs dialogs;
  std::unique_ptr<ConvertLogWindow> window;
};

// A logger's log: the settings suggested from its start, its first rows as
// the core converts them, and after Convert the summary and the chart's
// extremes of the core's conversion; Save CSV writes the command line's CSV
// byte for byte.
TEST_F(ConvertLogWindowTest, ConvertsALoggersLogAsTheCommandLineDoes) {
  const std::string log = LoggerLog(5000);
  const std::string path = folder.File("deployment.csv", log);
  const CoreConversion core = ConvertWithCore(log, LoggerLogSettings());
  ASSERT_EQ(core.conversion.end, LogConversion::End::Converted);

  window->OpenLog(path);
  EXPECT_EQ(window->SkipLines()->value(), 2);
  EXPECT_EQ(window->TimeFormat()->currentText(), "%m/%d/%y %H:%M");
  EXPECT_EQ(window->Placement()->text(), "-05:00");
  EXPECT_EQ(window->TimeColumn()->currentText(), "Date Time, GMT-05:00");
  EXPECT_EQ(window->RawColumn()->currentText(), "Raw Signal");
  EXPECT_EQ(window->TemperatureColumn()->currentText(), "Temp, \u00b0C");
  EXPECT_EQ(window->LogLines()->rowCount(), static_cast<int>(ConvertLogWindow::kPreviewLines));
  EXPECT_EQ(Cell(window->LogLines(), 0, 0), "Plot Title: Mooring 4");

  // The preview's rows are the core's first rows, written as the row texts.
  QTableWidget* rows = window->PreviewRows();
  ASSERT_EQ(rows->rowCount(), static_cast<int>(ConvertLogWindow::kPreviewRows));
  const LogPreview preview = PreviewLog(
      log, true, LoggerLogSettings(), ReadIgnoringTemperature(PhReader(SampleCalibration())),
      ConvertLogWindow::kPreviewLines, ConvertLogWindow::kPreviewRows);
  for (int row = 0; row < rows->rowCount(); ++row) {
    SCOPED_TRACE(row);
    const ConvertedRowTexts texts = RowTexts(preview.rows[static_cast<size_t>(row)]);
    EXPECT_EQ(Cell(rows, row, 0), texts.line);
    EXPECT_EQ(Cell(rows, row, 1), texts.time);
    EXPECT_EQ(Cell(rows, row, 2), texts.raw);
    EXPECT_EQ(Cell(rows, row, 3), texts.temperature);
    EXPECT_EQ(Cell(rows, row, 4), texts.ph);
    EXPECT_EQ(Cell(rows, row, 5), texts.u95);
    EXPECT_EQ(Cell(rows, row, 6), texts.flags);
  }
  EXPECT_EQ(Cell(rows, 0, 1), "2026-03-14T20:20:00Z");
  EXPECT_FALSE(window->SaveButton()->isEnabled());

  window->show();
  RunAndWait(window->ConvertButton());
  EXPECT_EQ(window->Summary()->text().toStdString(),
            InWindowWords(SummaryText(core.conversion.summary)));
  EXPECT_TRUE(window->SaveButton()->isEnabled());
  EXPECT_EQ(window->Progress()->value(), window->Progress()->maximum());

  // The chart: more rows than pixel columns, so the pH and the temperature
  // are envelopes, a point a column on each edge, the core's least and
  // greatest pH and temperature on their edges; the time axis spans the rows.
  QAreaSeries* ph = Envelope(window->Chart(), "pH (least to greatest)");
  QAreaSeries* temperature = Envelope(window->Chart(), "Temperature (least to greatest)");
  ASSERT_NE(ph, nullptr);
  ASSERT_NE(temperature, nullptr);
  EXPECT_EQ(Series(window->Chart(), "pH"), nullptr) << "no zigzag line besides";
  EXPECT_LE(ph->upperSeries()->count(), window->Chart()->width() / kEnvelopePixels);
  EXPECT_GT(ph->upperSeries()->count(), 40);
  const auto extremes = [](QAreaSeries* area) {
    const auto byY = [](QPointF a, QPointF b) { return a.y() < b.y(); };
    const QList<QPointF> lower = area->lowerSeries()->points();
    const QList<QPointF> upper = area->upperSeries()->points();
    return std::pair{std::min_element(lower.begin(), lower.end(), byY)->y(),
                     std::max_element(upper.begin(), upper.end(), byY)->y()};
  };
  EXPECT_EQ(extremes(ph),
            std::pair(*core.conversion.summary.phLowest, *core.conversion.summary.phHighest));
  const std::vector<TimePoint> temperatures = core.chart.Temperature().Points();
  const auto [coolest, warmest] =
      std::minmax_element(temperatures.begin(), temperatures.end(),
                          [](const TimePoint& a, const TimePoint& b) { return a.value < b.value; });
  EXPECT_EQ(extremes(temperature), std::pair(coolest->value, warmest->value));
  const auto* time =
      qobject_cast<QValueAxis*>(window->Chart()->chart()->axes(Qt::Horizontal).value(0));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->min(), ChartMilliseconds(*core.conversion.summary.earliest));
  EXPECT_EQ(time->max(), ChartMilliseconds(*core.conversion.summary.latest));

  const std::string out = folder.Path("deployment-ph.csv");
  dialogs.saveFiles.push_back(out);
  RunAndWait(window->SaveButton());
  EXPECT_EQ(ReadBytes(out), core.csv);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(Note(), "Saved the CSV to " + out + ".");

  // Saving again over it asks first; Cancel leaves it alone.
  std::filesystem::resize_file(out, 10);
  dialogs.saveFiles.push_back(out);
  dialogs.answers.push_back(false);
  window->SaveButton()->click();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], out + " exists. Replace it?");
  EXPECT_FALSE(window->Running());
  EXPECT_EQ(ReadBytes(out).size(), 10u);
}

// A row that cannot be read past the preview stops the conversion with
// its line and column in the window; nothing is shown as converted and Save
// CSV has nothing to write. Skipping bad rows converts the rest and counts it.
TEST_F(ConvertLogWindowTest, ABadRowIsSaidInTheWindowAndNothingIsWritten) {
  // Past the head the preview reads (kLogHeadBytes), after an event row.
  std::string log = LoggerLog(4000);
  const std::string rowText = "\n3001,";
  const size_t row = log.find(rowText);
  ASSERT_NE(row, std::string::npos);
  const size_t raw = log.find(',', log.find(',', row + 1) + 1) + 1;
  log.replace(raw, log.find(',', raw) - raw, "bad!!");
  const std::string path = folder.File("deployment.csv", log);
  window->OpenLog(path);
  ASSERT_TRUE(window->ConvertButton()->isEnabled()) << Note();
  RunAndWait(window->ConvertButton());
  EXPECT_NE(Note().find("line 3005, column 3: 'bad!!' is not a number"), std::string::npos)
      << Note();
  EXPECT_FALSE(window->SaveButton()->isEnabled());
  EXPECT_TRUE(window->Summary()->text().isEmpty());
  EXPECT_TRUE(window->Chart()->chart()->series().isEmpty());
  EXPECT_EQ(FolderFiles(), std::vector<std::filesystem::path>{"deployment.csv"});

  window->SkipBadRows()->setChecked(true);
  RunAndWait(window->ConvertButton());
  EXPECT_NE(window->Summary()->text().indexOf("1 bad row"), -1)
      << window->Summary()->text().toStdString();
  EXPECT_TRUE(window->SaveButton()->isEnabled());

  // Saving over the log itself is refused, and the log stays.
  dialogs.saveFiles.push_back(path);
  window->SaveButton()->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("is the log itself"), std::string::npos);
  EXPECT_FALSE(window->Running());
  EXPECT_EQ(ReadBytes(path), log);
}

// A log or an output that cannot be used is said by name and why; the log
// shown stays, and nothing is written.
TEST_F(ConvertLogWindowTest, FilesThatCannotBeUsedAreSaidByName) {
  const std::string log = folder.File("deployment.csv", LoggerLog(50));
  window->OpenLog(log);
  const std::string missing = folder.Path("missing.csv");
  const std::string aFolder = folder.Root().string();
  window->OpenLog(missing);
  window->OpenLog(aFolder);
  EXPECT_EQ(dialogs.messages,
            (std::vector<std::string>{
                "The log " + missing + " cannot be read: No such file or directory",
                "The log " + aFolder + " cannot be read: it is a folder, not a file"}));
  EXPECT_EQ(window->LogFile()->text().toStdString(), log);
  EXPECT_TRUE(window->ConvertButton()->isEnabled());

  RunAndWait(window->ConvertButton());
  const std::string nowhere = folder.Path("no-such-folder/out.csv");
  dialogs.saveFiles.push_back(nowhere);
  RunAndWait(window->SaveButton());
  ASSERT_EQ(dialogs.messages.size(), 3u);
  EXPECT_EQ(dialogs.messages[2],
            "The CSV could not be saved to " + nowhere + ": No such file or directory");
  EXPECT_EQ(FolderFiles(), std::vector<std::filesystem::path>{"deployment.csv"});
  EXPECT_TRUE(window->SaveButton()->isEnabled());
}

// A log of a time and a raw value alone: the temperature shows "(none)" and
// the log converts. Showing "(none)" once let the drop-down's signal refresh
// the preview, which showed it again, without end, until the stack ran out.
TEST_F(ConvertLogWindowTest, ALogWithoutATemperatureConverts) {
  const std::string log =
      "time,raw\n"
      "2026-03-14T10:00:00Z,0.5\n"
      "2026-03-14T10:05:00Z,0.6\n"
      "2026-03-14T10:10:00Z,0.7\n";
  window->OpenLog(folder.File("two-columns.csv", log));
  EXPECT_EQ(window->TemperatureColumn()->currentText(), "(none)");
  EXPECT_EQ(window->TimeColumn()->currentText(), "time");
  EXPECT_EQ(window->RawColumn()->currentText(), "raw");
  EXPECT_EQ(window->PreviewRows()->rowCount(), 3);
  ASSERT_TRUE(window->ConvertButton()->isEnabled()) << Note();

  // Choosing the columns again by hand changes nothing.
  window->RawColumn()->setCurrentIndex(window->RawColumn()->findText("time"));
  window->RawColumn()->setCurrentIndex(window->RawColumn()->findText("raw"));
  EXPECT_EQ(window->TemperatureColumn()->currentText(), "(none)");
  RunAndWait(window->ConvertButton());
  EXPECT_EQ(
      window->Summary()->text().toStdString(),
      InWindowWords(SummaryText(ConvertWithCore(log, SuggestLogSettings(log)).conversion.summary)));
}

// A named pipe that nothing writes to is refused at once, by name, and the
// window answers; a pipe whose writer has gone after the first lines leaves
// a conversion that Cancel stops and that closing the window does not wait
// for. Each once held the window (or its closing) for ever.
TEST_F(ConvertLogWindowTest, APipeThatNothingWritesToDoesNotHoldTheWindow) {
  const std::string pipe = folder.Path("silent.csv");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Should the window wait more than three seconds, a writer comes and goes
  // until it has ended, so that the test fails rather than hangs.
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> rescueAfter{0};
  std::atomic<bool> done{false};
  std::thread rescue([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const Clock::rep after = rescueAfter;
      if (after == 0 || Clock::now().time_since_epoch().count() < after) continue;
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  });
  const auto arm = [&] {
    rescueAfter = (Clock::now() + std::chrono::seconds(3)).time_since_epoch().count();
  };

  arm();
  const Clock::time_point start = Clock::now();
  window->OpenLog(pipe);
  const Clock::duration waited = Clock::now() - start;
  rescueAfter = 0;
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{
                "The log " + pipe +
                " cannot be read: it is not a regular file, and nothing came from it within "
                "150 ms"});
  EXPECT_TRUE(window->LogFile()->text().isEmpty());
  EXPECT_FALSE(window->ConvertButton()->isEnabled());

  // The first lines come, the writer goes; the conversion then waits for a
  // writer that never comes, and Cancel ends it. The lines wait in the pipe
  // while the test holds a reading end, so that the preview finds them at
  // once.
  const std::string rows = LoggerLog(20);
  const int holder = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
  ::close(writer);
  arm();
  window->OpenLog(pipe);
  rescueAfter = 0;
  ::close(holder);
  ASSERT_TRUE(window->ConvertButton()->isEnabled()) << Note();
  EXPECT_EQ(window->PreviewRows()->rowCount(), 20);
  arm();
  QSignalSpy ended(window.get(), &ConvertLogWindow::ConversionEnded);
  window->ConvertButton()->click();
  QTest::qWait(200);
  EXPECT_TRUE(window->Running());
  window->CancelButton()->click();
  EXPECT_TRUE(ended.wait(5000));
  rescueAfter = 0;
  EXPECT_EQ(Note(), "The conversion was cancelled.");

  arm();
  window->ConvertButton()->click();
  EXPECT_TRUE(window->Running());
  const Clock::time_point closing = Clock::now();
  window.reset();
  EXPECT_LT(Clock::now() - closing, std::chrono::milliseconds(1000));
  done = true;
  rescue.join();
}

// A log whose start makes no header or row says why Convert waits: NUL
// bytes (a disk image, a file never written), or a first line longer than
// the part the preview reads. Both once left Convert disabled without a word.
TEST_F(ConvertLogWindowTest, ALogWithNoLinesSaysWhyConvertWaits) {
  const struct {
    const char* name;
    std::string log;
    const char* said;
  } cases[] = {
      {"nul bytes", std::string(100 * 1024, '\0'), "The log holds NUL bytes"},
      {"one long line", std::string(100 * 1024, 'x') + "\n",
       "The log's first 64 KiB hold no header or row after the lines skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->OpenLog(folder.File("log.csv", c.log));
    EXPECT_EQ(Note().rfind(c.said, 0), 0u) << Note();
    EXPECT_FALSE(window->ConvertButton()->isEnabled());
  }
}

// A log that never ends (a named pipe a logger keeps writing): the
// conversion runs on the worker thread with the window answering, and Cancel
// ends it with nothing shown; a new log chosen while it runs replaces it.
TEST_F(ConvertLogWindowTest, CancelStopsALongConversion) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string pipe = folder.Path("endless.csv");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> stop{false};
  std::thread logger([&] {
    // The instrument's lines and the header once, then rows without end.
    const std::string rows = LoggerLog(2000);
    const std::string_view head(rows.data(), rows.find("\n1,") + 1);
    const std::string_view body = std::string_view(rows).substr(head.size());
    while (!stop) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) break;
      bool open = ::write(fd, head.data(), head.size()) > 0;
      while (open && !stop) open = ::write(fd, body.data(), body.size()) > 0;
      ::close(fd);
    }
  });
  const auto stopLogger = [&] {
    stop = true;
    // Opening the reading end lets a logger waiting to open the pipe go on.
    const int unblock = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    logger.join();
    if (unblock >= 0) ::close(unblock);
  };

  window->OpenLog(pipe);
  EXPECT_EQ(window->SkipLines()->value(), 2);
  ASSERT_TRUE(window->ConvertButton()->isEnabled()) << Note();
  window->show();
  QSignalSpy ended(window.get(), &ConvertLogWindow::ConversionEnded);
  window->ConvertButton()->click();
  EXPECT_TRUE(window->Running());
  EXPECT_TRUE(window->CancelButton()->isEnabled());
  EXPECT_FALSE(window->ConvertButton()->isEnabled());
  // The progress follows the rows read while the GUI thread runs its loop.
  QTRY_VERIFY_WITH_TIMEOUT(window->Progress()->format().contains(QRegularExpression("^[1-9]")),
                           10000);
  window->CancelButton()->click();
  ASSERT_TRUE(ended.wait(10000));
  EXPECT_EQ(Note(), "The conversion was cancelled.");
  EXPECT_FALSE(window->Running());
  EXPECT_FALSE(window->SaveButton()->isEnabled());
  EXPECT_TRUE(window->Summary()->text().isEmpty());
  EXPECT_TRUE(window->Chart()->chart()->series().isEmpty());
  EXPECT_TRUE(window->ConvertButton()->isEnabled());

  // Converting again, then choosing another log: the endless conversion is
  // dropped, and what shows is the new log's.
  ended.clear();
  window->ConvertButton()->click();
  QTRY_VERIFY_WITH_TIMEOUT(window->Progress()->format().contains(QRegularExpression("^[1-9]")),
                           10000);
  const std::string small = LoggerLog(300);
  window->OpenLog(folder.File("small.csv", small));
  EXPECT_FALSE(window->Running());
  RunAndWait(window->ConvertButton());
  EXPECT_EQ(
      window->Summary()->text().toStdString(),
      InWindowWords(SummaryText(ConvertWithCore(small, LoggerLogSettings()).conversion.summary)));
  window.reset();  // waits for the dropped conversion's thread
  stopLogger();
  EXPECT_EQ(ended.count(), 1);
}

// Each control changes the preview at once: the drop-downs choose among
// columns the log's names leave ambiguous, the time format and the UTC
// offset or time zone read the stamps, and what cannot be used is said in
// the window's words with Convert disabled.
TEST_F(ConvertLogWindowTest, ThePreviewFollowsTheControls) {
  window->OpenLog(folder.File("two.csv",
                              "Time,Signal A,Signal B,Water temp\n"
                              "2026-03-14T10:00:00,1.5,2.0,20.5\n"
                              "2026-03-14T10:05:00,1.6,2.1,20.25\n"));
  QTableWidget* rows = window->PreviewRows();
  // Two columns could be the raw value: the user chooses.
  EXPECT_EQ(rows->rowCount(), 0);
  EXPECT_NE(Note().find("Signal A"), std::string::npos) << Note();
  EXPECT_NE(Note().find("the Raw value drop-down"), std::string::npos) << Note();
  EXPECT_FALSE(window->ConvertButton()->isEnabled());

  struct Step {
    const char* what;
    std::function<void()> change;
    int rows;
    std::string firstRaw;
    std::string firstTime;
    std::string firstTemperature;
    std::string note;  // a part of it
  };
  ConvertLogWindow* w = window.get();
  const std::vector<Step> steps = {
      {"raw B, no offset yet",
       [w] { w->RawColumn()->setCurrentIndex(w->RawColumn()->findText("Signal B")); }, 0, "", "",
       "", "the UTC offset or time zone"},
      {"an offset", [w] { w->Placement()->setText("+01:00"); }, 2, "2", "2026-03-14T09:00:00Z",
       "20.5", "The first rows"},
      {"raw A", [w] { w->RawColumn()->setCurrentIndex(w->RawColumn()->findText("Signal A")); }, 2,
       "1.5", "2026-03-14T09:00:00Z", "20.5", "The first rows"},
      {"a time zone", [w] { w->Placement()->setText("America/New_York"); }, 2, "1.5",
       "2026-03-14T14:00:00Z", "20.5", "The first rows"},
      {"no such zone", [w] { w->Placement()->setText("Mars/Olympus"); }, 0, "", "", "",
       "'Mars/Olympus' is neither a UTC offset"},
      {"the offset again", [w] { w->Placement()->setText("-0130"); }, 2, "1.5",
       "2026-03-14T11:30:00Z", "20.5", "The first rows"},
      {"temperature from signal B",
       [w] {
         w->TemperatureColumn()->setCurrentIndex(w->TemperatureColumn()->findText("Signal B"));
       },
       2, "1.5", "2026-03-14T11:30:00Z", "2", "The first rows"},
      {"a time format the stamps do not match",
       [w] { w->TimeFormat()->setCurrentText("%d.%m.%Y %H:%M"); }, 0, "", "", "",
       "Line 2, column 1: '2026-03-14T10:00:00' is not a time stamp in the form %d.%m.%Y %H:%M"},
      {"ISO 8601 again", [w] { w->TimeFormat()->setCurrentText("ISO 8601"); }, 2, "1.5",
       "2026-03-14T11:30:00Z", "2", "The first rows"},
      {"a line skipped: the first row is the header", [w] { w->SkipLines()->setValue(1); }, 0, "",
       "", "",
       "No column's name contains 'time' or 'date'; name the time column with the Time drop-down"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_NE(Note().find(step.note), std::string::npos) << Note();
    ASSERT_EQ(rows->rowCount(), step.rows);
    EXPECT_EQ(window->ConvertButton()->isEnabled(), step.rows > 0);
    if (step.rows == 0) continue;
    EXPECT_EQ(Cell(rows, 0, 2), step.firstRaw);
    EXPECT_EQ(Cell(rows, 0, 1), step.firstTime);
    EXPECT_EQ(Cell(rows, 0, 3), step.firstTemperature);
  }

  // One column chosen for two roles: refused, and both choices stay in sight.
  window->SkipLines()->setValue(0);
  window->RawColumn()->setCurrentIndex(window->RawColumn()->findText("Signal A"));
  window->TemperatureColumn()->setCurrentIndex(window->TemperatureColumn()->findText("Signal A"));
  EXPECT_NE(Note().find("Column 2 'Signal A' would be both the raw value and the temperature"),
            std::string::npos)
      << Note();
  EXPECT_EQ(window->RawColumn()->currentText(), "Signal A");
  EXPECT_EQ(window->TemperatureColumn()->currentText(), "Signal A");
  // The box not chosen keeps the column it showed.
  EXPECT_EQ(window->TimeColumn()->currentText(), "Time");
  EXPECT_FALSE(window->ConvertButton()->isEnabled());
}

// Every control has a name and is reached with Tab in the order it is seen;
// every label reads as its text, and one that shows a value says what it is.
TEST_F(ConvertLogWindowTest, EveryControlIsNamedAndReachedWithTab) {
  window->OpenLog(folder.File("deployment.csv", LoggerLog(200)));
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  RunAndWait(window->ConvertButton());
  ConvertLogWindow* w = window.get();
  const std::vector<QWidget*> order = {w->LogFile(),    w->BrowseButton(),      w->TimeColumn(),
                                       w->RawColumn(),  w->TemperatureColumn(), w->SkipLines(),
                                       w->TimeFormat(), w->Placement(),         w->SkipBadRows(),
                                       w->LogLines(),   w->PreviewRows(),       w->ConvertButton(),
                                       w->SaveButton(), w->CloseButton()};
  w->LogFile()->setFocus(Qt::TabFocusReason);
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]->objectName().toStdString());
    EXPECT_FALSE(order[i]->objectName().isEmpty());
    EXPECT_FALSE(order[i]->accessibleName().isEmpty());
    EXPECT_TRUE(order[i]->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_TRUE(w->LogFile()->hasFocus());
  EXPECT_FALSE(w->CancelButton()->accessibleName().isEmpty());

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), "Convert Log - sample.json");
  for (QLabel* label : w->findChildren<QLabel*>()) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_EQ(AccessibleText(label, QAccessible::Name),
              QString(label->text()).remove(QLatin1Char('&')));
    if (label->buddy() == nullptr) {
      EXPECT_FALSE(AccessibleText(label, QAccessible::Description).isEmpty());
    }
  }
  EXPECT_TRUE(AccessibleText(w->Summary(), QAccessible::Name).startsWith("Rows read:"));
  testing::ExpectEveryControlNamed(w);
  EXPECT_EQ(AccessibleText(w->TimeFormat()->lineEdit(), QAccessible::Name), "Time format");
}

// The status after Convert counts as the summary does: the rows converted
// to a pH, and those unreadable apart, which the CSV holds too.
TEST_F(ConvertLogWindowTest, TheStatusCountsAsTheSummary) {
  std::string log = LoggerLog(300);
  // Row 120's raw value beyond the curve's limits: read, but without a pH.
  const size_t row = log.find("\n120,");
  ASSERT_NE(row, std::string::npos);
  const size_t raw = log.find(',', log.find(',', row + 1) + 1) + 1;
  log.replace(raw, log.find(',', raw) - raw, "99");
  window->OpenLog(folder.File("deployment.csv", log));
  RunAndWait(window->ConvertButton());
  const ConversionSummary summary = ConvertWithCore(log, LoggerLogSettings()).conversion.summary;
  ASSERT_EQ(summary.unreadable, 1u);
  ASSERT_EQ(summary.converted, 299u);
  EXPECT_NE(window->Summary()->text().indexOf(QStringLiteral("Converted:   299\n")), -1)
      << window->Summary()->text().toStdString();
  EXPECT_EQ(Note(), "Converted 299 rows, 1 unreadable; Save CSV writes all 300.");

  window->OpenLog(folder.File("whole.csv", LoggerLog(40)));
  RunAndWait(window->ConvertButton());
  EXPECT_EQ(Note(), "Converted 40 rows; Save CSV writes them.");
}

// A bad row in the preview stops Convert; the note says when ticking "Skip
// bad rows" would let the conversion go on, and only then.
TEST_F(ConvertLogWindowTest, ABadRowInThePreviewPointsToSkipBadRows) {
  const std::string header = "Time,Raw\n";
  struct Case {
    const char* what;
    std::string rows;
    bool hint;
  };
  const Case cases[] = {
      {"a raw value that is not a number",
       "2026-03-14T10:00:00Z,1.5\n2026-03-14T10:05:00Z,abc\n2026-03-14T10:10:00Z,1.6\n", true},
      {"a time stamp that is not one",
       "2026-03-14T10:00:00Z,1.5\nsoon,1.6\n2026-03-14T10:10:00Z,1.6\n", true},
      {"no raw column at all", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window->SkipBadRows()->setChecked(false);
    window->OpenLog(folder.File(
        "log.csv", c.rows.empty() ? std::string("Time,Value\n1,2\n") : header + c.rows));
    EXPECT_FALSE(window->ConvertButton()->isEnabled());
    EXPECT_EQ(Note().find("Tick \"Skip bad rows\"") != std::string::npos, c.hint) << Note();
    if (!c.hint) continue;
    window->SkipBadRows()->setChecked(true);
    EXPECT_TRUE(window->ConvertButton()->isEnabled()) << Note();
  }
}

// The menu item waits for a calibration to read with, and the window reads
// with the session's: the last fit, then a calibration file opened.
class ConvertLogMenuTest : public FrmKurvoTest {
 protected:
  TempFolder folder;
};

TEST_F(ConvertLogMenuTest, WaitsForACalibrationAndFollowsIt) {
  EXPECT_FALSE(window->mnuCalibrationConvert()->isEnabled());
  window->OpenDataFile(std::string(KALVORY_SOURCE_DIR) + "/examples/p01.txt");
  window->cmdSimplex()->click();
  ASSERT_NE(window->Session().LastFit(), nullptr);
  EXPECT_TRUE(window->mnuCalibrationConvert()->isEnabled());
  window->mnuCalibrationConvert()->trigger();
  ConvertLogWindow* convert = window->ConvertLog();
  ASSERT_NE(convert, nullptr);
  EXPECT_TRUE(convert->isVisible());
  EXPECT_EQ(convert->windowTitle(), "Convert Log - last fit");

  const std::string saved = folder.Path("p01.json");
  dialogs.saveFiles.push_back(saved);
  window->mnuCalibrationSave()->trigger();
  dialogs.openFiles.push_back(saved);
  window->mnuCalibrationOpen()->trigger();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(convert->windowTitle(), "Convert Log - p01.json");
}

}  // namespace
}  // namespace kalvory
