// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every window of the program is checked for: each control a user
// operates is named for assistive technology, and the tables and lists show
// what they hold without cutting it.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>
#include <string>

namespace kalvory::testing {

inline std::string Described(const QWidget* widget) {
  const QString name = widget->objectName();
  const QWidget* parent = widget->parentWidget();
  return std::string(widget->metaObject()->className()) + " '" + name.toStdString() + "'" +
         (name.isEmpty() && parent ? " in '" + parent->objectName().toStdString() + "'" : "");
}

// Whether a screen reader meets `widget` as a control of its own: push
// buttons, check boxes, text fields (an editable drop-down's and a spin box's
// own field included), drop-downs, spin boxes, tables and lists. The parts Qt
// builds inside a drop-down's pop-up or a table's headers are not.
inline bool IsOperatedControl(const QWidget* widget) {
  for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (qobject_cast<const QComboBox*>(up) != nullptr) {
      const auto* box = qobject_cast<const QComboBox*>(up);
      return widget == box->lineEdit();
    }
  }
  if (qobject_cast<const QHeaderView*>(widget) != nullptr) return false;
  return qobject_cast<const QPushButton*>(widget) != nullptr ||
         qobject_cast<const QCheckBox*>(widget) != nullptr ||
         qobject_cast<const QLineEdit*>(widget) != nullptr ||
         qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
         qobject_cast<const QComboBox*>(widget) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
         qobject_cast<const QAbstractItemView*>(widget) != nullptr;
}

// Every control of `window` has a non-empty name as assistive technology
// reads it (QAccessible: its own name, else its buddy label's text).
inline void ExpectEveryControlNamed(QWidget* window) {
  int controls = 0;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!IsOperatedControl(widget)) continue;
    ++controls;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << Described(widget);
    EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
        << Described(widget) << " has no accessible name";
  }
  EXPECT_GT(controls, 0) << "no control found in " << window->objectName().toStdString();
}

// Every column of the table at least as wide as its widest cell and its
// caption, and no horizontal scroll bar: nothing in it is cut.
inline void ExpectColumnsFitTheirContents(const QTableWidget* table) {
  SCOPED_TRACE(table->objectName().toStdString());
  const QHeaderView* header = table->horizontalHeader();
  const QAbstractItemView* view = table;  // sizeHintForColumn is public here
  for (int column = 0; column < table->columnCount(); ++column) {
    if (table->isColumnHidden(column)) continue;
    const int needed = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
    EXPECT_GE(table->columnWidth(column), needed)
        << "column " << column << " '"
        << (table->horizontalHeaderItem(column) ? table->horizontalHeaderItem(column)->text()
                                                : QString())
               .toStdString()
        << "' is cut";
  }
  EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "a horizontal scroll bar";
}

// Every row of the table or item of the list in sight: no vertical scroll.
inline void ExpectEveryRowInSight(const QAbstractItemView* view) {
  SCOPED_TRACE(view->objectName().toStdString());
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << "a vertical scroll bar";
  const int rows = view->model()->rowCount();
  if (rows == 0) return;
  const QRect last = view->visualRect(view->model()->index(rows - 1, 0));
  EXPECT_LE(last.bottom(), view->viewport()->height()) << "the last row is cut";
}

}  // namespace kalvory::testing
