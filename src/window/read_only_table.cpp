// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/read_only_table.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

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

namespace {

// Keeps a list as high as its items: the items wrap at the viewport's width,
// so each new width or item sets the height again. A new height leaves the
// width alone, and a scroll bar that goes only widens the viewport, so the
// heights settle at once.
class ItemsInSight : public QObject {
 public:
  explicit ItemsInSight(QListWidget* list) : QObject(list), list_(list) {
    list->viewport()->installEventFilter(this);
    // The list's model is deleted with the list's children, after the list's
    // own destructors have run, and says so with a reset that must not reach
    // a list that is no longer one: the guard is cleared before the children
    // go, and the connections have the list as their receiver.
    QAbstractItemModel* model = list->model();
    const auto fit = [this] { Fit(); };
    connect(model, &QAbstractItemModel::rowsInserted, list, fit);
    connect(model, &QAbstractItemModel::rowsRemoved, list, fit);
    connect(model, &QAbstractItemModel::modelReset, list, fit);
    connect(model, &QAbstractItemModel::dataChanged, list, fit);
    connect(list, &QObject::destroyed, this, [this] { list_ = nullptr; });
    Fit();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) Fit();
    return QObject::eventFilter(watched, event);
  }

 private:
  void Fit() {
    if (list_ == nullptr) return;
    list_->doItemsLayout();
    int height = 2 * list_->frameWidth();
    int rows = 0;
    for (int row = 0; row < list_->count(); ++row) {
      const int itemHeight = list_->visualItemRect(list_->item(row)).height();
      // An item not laid out yet counts one line.
      height += std::max(itemHeight, list_->fontMetrics().height()) + 2 * list_->spacing();
      ++rows;
    }
    // An empty list keeps the height of one line.
    if (rows == 0) height += list_->fontMetrics().height() + 4;
    if (list_->height() != height || list_->minimumHeight() != height) {
      list_->setFixedHeight(height);
    }
  }

  QPointer<QListWidget> list_;
};

}  // namespace

int ContentWidth(const QTableWidget* table) {
  int width = 2 * table->frameWidth() + table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (table->verticalHeader()->isVisible()) width += table->verticalHeader()->sizeHint().width();
  const QHeaderView* header = table->horizontalHeader();
  // The view's own measure of its cells (protected in QTableView, public in
  // its base).
  const QAbstractItemView* view = table;
  for (int column = 0; column < table->columnCount(); ++column) {
    width += std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
  }
  return width;
}

void FitColumnsToContents(QTableWidget* table, bool wholeWidth) {
  QHeaderView* header = table->horizontalHeader();
  // Sized with the last column free, so that it too is as wide as its cells.
  header->setStretchLastSection(false);
  table->resizeColumnsToContents();
  header->setStretchLastSection(true);
  if (wholeWidth) table->setMinimumWidth(ContentWidth(table));
}

void KeepRowsInSight(QTableWidget* table, int leastRows) {
  QHeaderView* rows = table->verticalHeader();
  // Rows as high as their text, so that the table takes no more room than it
  // must.
  rows->setDefaultSectionSize(table->fontMetrics().height() + 6);
  int height = 2 * table->frameWidth() + table->horizontalHeader()->sizeHint().height();
  for (int row = 0; row < table->rowCount(); ++row) height += rows->sectionSize(row);
  const int missing = std::max(0, leastRows - table->rowCount());
  height += missing * rows->defaultSectionSize();
  table->setFixedHeight(height);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void KeepItemsInSight(QListWidget* list) {
  new ItemsInSight(list);
}

void ResizeWithinScreen(QWidget* window, QSize wanted) {
  const QScreen* screen = window->screen();
  if (screen != nullptr) {
    // Room for the frame a window manager draws round it.
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    wanted = wanted.boundedTo(room.expandedTo(window->minimumSizeHint()));
  }
  window->resize(wanted);
}

}  // namespace kalvory
