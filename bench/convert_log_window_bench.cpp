// SPDX-License-Identifier: GPL-3.0-or-later
// The Convert Log window while it converts a million rows: the GUI thread
// must keep answering. A timer on the GUI thread ticks every millisecond; the
// longest gap between two ticks is the longest time the window could not
// answer (max_gap_ms). Cancel clicked half-way: the time until the window
// hears that the conversion ended (cancel_ms). BM_IdleWindow is the baseline:
// the gaps of the idle window on the same machine in the same run. They need a
// display; the program chooses the offscreen platform when none is set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <string>

#include "base/testing/scripted_dialogs.h"
#include "base/testing/temp_folder.h"
#include "logs/testing/logger_log.h"
#include "logs/testing/sample_calibration.h"
#include "window/convert_log_window.h"

namespace kalvory {
namespace {

constexpr int kRows = 1'000'000;

const std::string& MillionRowLog(const testing::TempFolder& folder) {
  static const std::string path = folder.File("million.csv", testing::LoggerLog(kRows));
  return path;
}

// Converts the log (and with `cancel` clicks Cancel half a second in) and
// measures the GUI thread's longest pause.
void Measure(benchmark::State& bench, bool cancel) {
  static const testing::TempFolder folder;
  const std::string& path = MillionRowLog(folder);
  double longestGap = 0;
  double cancelMs = 0;
  double convertMs = 0;
  for (auto _ : bench) {
    testing::ScriptedDialogs dialogs;
    ConvertLogWindow window(dialogs);
    window.SetCalibration(testing::SampleCalibration(), "sample.json");
    window.OpenLog(path);
    window.show();
    QEventLoop loop;
    QObject::connect(&window, &ConvertLogWindow::ConversionEnded, &loop, &QEventLoop::quit);
    QElapsedTimer since;
    QElapsedTimer cancelled;
    double gap = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      gap = std::max(gap, static_cast<double>(since.nsecsElapsed()) / 1e6);
      since.restart();
    });
    QElapsedTimer whole;
    whole.start();
    if (cancel) {
      QTimer::singleShot(500, [&] {
        cancelled.start();
        window.CancelButton()->click();
      });
    }
    window.ConvertButton()->click();
    since.start();
    ticks.start();
    loop.exec();
    ticks.stop();
    longestGap = std::max(longestGap, gap);
    convertMs = static_cast<double>(whole.nsecsElapsed()) / 1e6;
    if (cancel) cancelMs = std::max(cancelMs, static_cast<double>(cancelled.nsecsElapsed()) / 1e6);
  }
  bench.counters["max_gap_ms"] = longestGap;
  bench.counters["run_ms"] = convertMs;
  if (cancel) bench.counters["cancel_ms"] = cancelMs;
}

// The baseline on the same machine at the same time: the same window idle
// for two seconds, with nothing but the ticks to run. Its longest gap is what
// the machine's other work costs the GUI thread anyway.
void BM_IdleWindow(benchmark::State& bench) {
  double longestGap = 0;
  for (auto _ : bench) {
    testing::ScriptedDialogs dialogs;
    ConvertLogWindow window(dialogs);
    window.SetCalibration(testing::SampleCalibration(), "sample.json");
    window.show();
    QEventLoop loop;
    QElapsedTimer since;
    double gap = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      gap = std::max(gap, static_cast<double>(since.nsecsElapsed()) / 1e6);
      since.restart();
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    since.start();
    ticks.start();
    loop.exec();
    longestGap = std::max(longestGap, gap);
  }
  bench.counters["max_gap_ms"] = longestGap;
}
BENCHMARK(BM_IdleWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertMillionRowsInTheWindow(benchmark::State& bench) {
  Measure(bench, false);
}
BENCHMARK(BM_ConvertMillionRowsInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CancelMillionRowsInTheWindow(benchmark::State& bench) {
  Measure(bench, true);
}
BENCHMARK(BM_CancelMillionRowsInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kalvory

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
