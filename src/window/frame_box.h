// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>

namespace kalvory {

// A frame whose etched border runs through the middle of its caption, so that
// controls placed 240 twips below the frame's top sit inside the border, as
// the window's design expects. Otherwise an ordinary group box.
class FrameBox : public QGroupBox {
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kalvory
