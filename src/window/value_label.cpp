// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/value_label.h"

#include <QLabel>

namespace kalvory {

QLabel* MakeValueLabel(QWidget* parent, const char* objectName, const QString& role) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(objectName));
  label->setAccessibleDescription(role);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A message can name a long path: the label wraps it rather than widening
  // the window past the screen.
  label->setMinimumWidth(1);
  return label;
}

void ShowValue(QLabel* label, const QString& text, bool problem) {
  label->setText(text);
  label->setStyleSheet(problem ? QStringLiteral("QLabel { color: #a00000; font-weight: bold; }")
                               : QString());
}

}  // namespace kalvory
