// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fixture of the window tests: a calibration window on the offscreen
// platform with scripted dialogs and the locale pinned to C.
#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QImage>
#include <QLatin1String>
#include <QLocale>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/scripted_dialogs.h"
#include "window/frm_kurvo.h"

namespace kalvory {

using Strings = std::vector<std::string>;

// The clock of the windows under test: the first minute of 2026.
inline ReportDate PinnedClock() {
  return {2026, 1, 1, 0, 0};
}

inline const QColor kGreen(0, 255, 0);
inline const QColor kBlue(0, 0, 255);

// The number of pixels of the image with this colour.
inline int CountPixels(const QImage& image, QColor color) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == color) ++count;
    }
  }
  return count;
}

class FrmKurvoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    window = std::make_unique<FrmKurvo>(dialogs, PinnedClock);
  }
  void TearDown() override {
    window.reset();
    QLocale::setDefault(QLocale::c());
  }

  void Show() {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  template <typename T>
  T* Find(const char* name) const {
    T* child = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Types a table into the data box (line ends as the editor holds them) and
  // leaves the box with Tab, as a user does.
  void TypeAndLeave(const QString& text) {
    QPlainTextEdit* box = window->txtInfo();
    box->setFocus(Qt::MouseFocusReason);
    box->setPlainText(text);
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_FALSE(box->hasFocus());
  }

  void Paste(const std::string& text) {
    dialogs.clipboard = text;
    Find<QAction>("mnuPaste")->trigger();
  }

  std::string BoxText() const { return window->InfoText(); }

  testing::ScriptedDialogs dialogs;
  std::unique_ptr<FrmKurvo> window;
};

}  // namespace kalvory
