// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

namespace kalvory {

// A push button whose caption wraps onto several lines when it is wider than
// the button, as the window's tall command buttons need ("Transfer &Result to
// Initial Value"). The text, its access key and its accessible name stay those
// of an ordinary button.
class CaptionButton : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kalvory
