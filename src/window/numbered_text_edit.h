// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "window/long_paste_box.h"

namespace kalvory {

// A text box with the number of each line beside it, counted from 1 as the
// messages about its text count them. The numbers are drawn in the box's left
// margin: they are not text, so they are neither edited, selected nor copied.
// A long paste goes in as LongPasteBox takes it.
class NumberedTextEdit : public LongPasteBox {
 public:
  NumberedTextEdit(qsizetype maxCharacters, QWidget* parent);

  // The width of the margin the numbers take.
  int NumberWidth() const;
  // The margin's widget, for the tests to look at.
  QWidget* NumberArea() const { return numbers_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class LineNumberArea;
  void PaintNumbers(QPaintEvent* event);

  QWidget* numbers_;
};

}  // namespace kalvory
