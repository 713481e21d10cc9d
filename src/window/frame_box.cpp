// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/frame_box.h"

#include <QPainter>
#include <QStyle>

namespace kalvory {

// The border starts half a font height down so the caption sits centred on its top edge. It is
// drawn in Mid and again one pixel lower-right in Light. The caption's width is then filled with
// the window colour from x = 6, hiding the line behind the text. With an empty title only the
// frame is drawn.
void FrameBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics = fontMetrics();
  const QRect border = rect().adjusted(0, metrics.height() / 2, -2, -2);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(border);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(border.translated(1, 1));

  const QString caption = title();
  if (caption.isEmpty()) return;
  const QRect captionArea(6, 0, metrics.horizontalAdvance(caption), metrics.height());
  painter.fillRect(captionArea, palette().window());
  style()->drawItemText(&painter, captionArea, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                        isEnabled(), caption, QPalette::WindowText);
}

}  // namespace kalvory
