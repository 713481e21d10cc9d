// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/read_only_table.h"

#include <QHeaderView>
#include <QTableWidget>

namespace kalvory {

QTableWidget* MakeReadOnlyTable(QWidget* parent, const char* objectName,
                                const QString& accessibleName, const QStringList& headers) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setObjectName(QLatin1String(objectName));
  table->setAccessibleName(accessibleName);
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setTabKeyNavigation(false);
  table->verticalHeader()->setVisible(false);
  return table;
}

QString TableTsv(const QTableWidget* table) {
  QStringList lines;
  QStringList header;
  for (int c = 0; c < table->columnCount(); ++c) header << table->horizontalHeaderItem(c)->text();
  lines << header.join(QLatin1Char('\t'));
  for (int r = 0; r < table->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) {
      const QTableWidgetItem* item = table->item(r, c);
      if (item == nullptr) {
        cells << QString();
      } else {
        cells << (item->toolTip().isEmpty() ? item->text() : item->toolTip());
      }
    }
    lines << cells.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace kalvory
