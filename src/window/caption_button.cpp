// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/caption_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kalvory {

void CaptionButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The caption is taken out of the option so that the style draws only the button's frame and
  // background. The text is then drawn by hand with word wrap, which the style's own push-button
  // label does not do.
  const QString caption = option.text;
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);

  QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  // The text moves by the style's own offsets with a pressed or checked button, as an ordinary
  // button's label does.
  if (isDown() || isChecked()) {
    area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  // The access key is underlined only where the style underlines shortcuts; otherwise the & is
  // still consumed but not shown.
  if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) {
    flags |= Qt::TextHideMnemonic;
  }
  painter.drawItemText(area, flags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}

}  // namespace kalvory
