// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QListWidget;
class QSize;
class QTableWidget;
class QWidget;

namespace kalvory {

// The read-only tables of the Details and Read pH windows, and their text as
// Copy puts it on the clipboard.

// A table with these column headers that the user can select in but not
// edit, and that Tab leaves.
QTableWidget* MakeReadOnlyTable(QWidget* parent, const char* objectName,
                                const QString& accessibleName, const QStringList& headers);

// The table as tab-separated text: the header line, then one line per row,
// each ended by "\n". A cell with a tooltip is written as the tooltip, which
// holds the full-precision value of a rounded cell.
QString TableTsv(const QTableWidget* table);

// How the tables and lists of the windows take their room: each column as
// wide as its widest cell or caption, and the short tables and the lists of
// messages as high as all they hold, so that nothing ordinary hides behind a
// scroll bar or is cut.

// The width of the table with every column as wide as its contents, the
// frame and room for a vertical scroll bar included.
int ContentWidth(const QTableWidget* table);

// Columns sized to their contents, the last one taking what the pane has
// over; with `wholeWidth` the table asks its layout for all of them.
void FitColumnsToContents(QTableWidget* table, bool wholeWidth);

// As high as its caption and its rows, at least `leastRows` of them, for a
// table of a few rows that are read together (a fit's parameters, a drift).
void KeepRowsInSight(QTableWidget* table, int leastRows);

// As high as its items as they wrap at its width, followed as it is filled and
// resized, for a list of a few messages (warnings, flags).
void KeepItemsInSight(QListWidget* list);

// Sizes a window as `wanted`, or as much of it as the screen's free area
// holds, so that a window opened on a screen of 1280 x 800 is never larger
// than the screen.
void ResizeWithinScreen(QWidget* window, QSize wanted);

}  // namespace kalvory
