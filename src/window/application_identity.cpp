// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/application_identity.h"

#include <QApplication>
#include <QSize>
#include <QString>

namespace kalvory {

// The icon is rebuilt on each call and has no cache, so the theme is looked up again each time.
QIcon ApplicationIcon() {
  QIcon builtIn;
  // Each size is added as its own resource file, such as :/icons/48x48/org.kalvory.Kalvory.png, so
  // the icon can take the pixmap closest to the size asked for.
  for (int size : {48, 128, 256}) {
    builtIn.addFile(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(kApplicationId),
                    QSize(size, size));
  }
  // The theme's icon of that name is used when the theme has one; otherwise the built-in set
  // stands in for it.
  return QIcon::fromTheme(QLatin1String(kApplicationId), builtIn);
}

void IdentifyApplication() {
  QGuiApplication::setDesktopFileName(QLatin1String(kApplicationId));
  QApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace kalvory
