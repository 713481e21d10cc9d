// SPDX-License-Identifier: GPL-3.0-or-later
// The window tells the desktop which application it is and shows its icon.
#include "window/application_identity.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>

#include "base/testing/scripted_dialogs.h"
#include "window/frm_kurvo.h"
#include "window/frm_kurvo_fixture.h"

namespace kalvory {
namespace {

// Each size the icon is installed in must be in the resources at exactly that pixel size, and the
// assembled icon must not be empty.
TEST(ApplicationIdentityTest, TheBuiltInIconHasEveryInstalledSize) {
  for (int size : {48, 128, 256}) {
    const QString file = QStringLiteral(":/icons/%1x%1/org.kalvory.Kalvory.png").arg(size);
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(QPixmap(file).size(), QSize(size, size)) << file.toStdString();
  }
  EXPECT_FALSE(ApplicationIcon().isNull());
}

// Creating the window alone must identify the application: the desktop file name is set and the
// window icon yields a pixmap.
TEST(ApplicationIdentityTest, TheWindowNamesItsDesktopEntryAndShowsTheIcon) {
  testing::ScriptedDialogs dialogs;
  FrmKurvo window(dialogs, PinnedClock);
  EXPECT_EQ(QGuiApplication::desktopFileName(), "org.kalvory.Kalvory");
  // A null pixmap here would mean that no icon, built-in or themed, reached the window; the size
  // check then wants the 48-pixel image.
  const QPixmap icon = window.windowIcon().pixmap(48, 48);
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(48, 48));
}

}  // namespace
}  // namespace kalvory
