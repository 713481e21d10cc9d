// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace kalvory {

// A label that shows a value: it has no accessible name of its own, so that
// its text is what a screen reader reads, and its description says what the
// value is. It wraps its words and can be selected, so that it can be copied.
QLabel* MakeValueLabel(QWidget* parent, const char* objectName, const QString& role);

// Shows `text` in the label, red and bold when it says a problem.
void ShowValue(QLabel* label, const QString& text, bool problem);

}  // namespace kalvory
