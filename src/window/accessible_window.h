// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace kalvory {

// Makes assistive technology present a top-level QWidget of its own as a
// window with its title (the role Window, a frame on AT-SPI), as it presents
// the main window. Without it Qt presents a plain QWidget as a client area,
// which screen readers announce as a nameless filler. Call it in the
// widget's constructor.
void PresentAsWindow(QWidget* widget);

}  // namespace kalvory
