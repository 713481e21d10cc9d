// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/numbered_text_edit.h"

#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace kalvory {

// The widget over the box's left viewport margin: it takes its width from NumberWidth and hands
// its painting back to PaintNumbers, which draws with the box's font and scroll position.
class LineNumberArea : public QWidget {
 public:
  explicit LineNumberArea(NumberedTextEdit* box) : QWidget(box), box_(box) {
    // The numbers say nothing a screen reader needs: the box's text has them.
    setAccessibleName(QStringLiteral("Line numbers"));
  }
  QSize sizeHint() const override { return {box_->NumberWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { box_->PaintNumbers(event); }

 private:
  NumberedTextEdit* box_;
};

NumberedTextEdit::NumberedTextEdit(qsizetype maxCharacters, QWidget* parent)
    : LongPasteBox(maxCharacters, parent), numbers_(new LineNumberArea(this)) {
  // Resets the margin whenever the line count changes, so it widens once the count needs a fourth
  // digit.
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(NumberWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    // A scroll moves the drawn numbers along with the text; any other update repaints only the
    // strip beside the changed rectangle.
    if (dy != 0) {
      numbers_->scroll(0, dy);
    } else {
      numbers_->update(0, rect.y(), numbers_->width(), rect.height());
    }
  });
  setViewportMargins(NumberWidth(), 0, 0, 0);
}

int NumberedTextEdit::NumberWidth() const {
  int digits = 1;
  // Counts the decimal digits of the line count: 1234 goes 1234, 123, 12 and stops below 10,
  // giving 4 digits and a width of 8 plus four advances of '9'.
  for (int count = std::max(1, blockCount()); count >= 10; count /= 10) ++digits;
  // At least three digits, so that the margin does not widen at line 10.
  return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void NumberedTextEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect inside = contentsRect();
  // The number area is a plain child widget, so it is placed by hand over the left margin of the
  // contents rectangle after each resize.
  numbers_->setGeometry(QRect(inside.left(), inside.top(), NumberWidth(), inside.height()));
}

void NumberedTextEdit::PaintNumbers(QPaintEvent* event) {
  QPainter painter(numbers_);
  painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
  painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  QTextBlock block = firstVisibleBlock();
  // Starts at the first visible block's top in viewport coordinates; each later block's top is the
  // previous bottom.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    // Blocks that are hidden or lie above the exposed rectangle are skipped, but they still move
    // top down by their height.
    if (block.isVisible() && bottom >= event->rect().top()) {
      painter.drawText(0, top, numbers_->width() - 4, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    top = bottom;
  }
}

}  // namespace kalvory
