// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace kalvory {

// The name the desktop knows the program by: the installed desktop entry is
// kApplicationId + ".desktop", and the icon theme's icon has this name.
inline constexpr char kApplicationId[] = "org.kalvory.Kalvory";

// The program's icon: the icon theme's, so that a theme may restyle it, else
// the built-in copy of the installed icon (48, 128 and 256 pixels).
QIcon ApplicationIcon();

// Tells the desktop which application this is, so that the window shows the
// program's icon and is matched to its desktop entry (on Wayland through the
// application id): sets the desktop file name and the icon of every window
// of the application. Needs the QApplication; call it before the first window
// is shown. The calibration window calls it when it is created.
void IdentifyApplication();

}  // namespace kalvory
