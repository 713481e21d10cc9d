// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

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

}  // namespace kalvory
