// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/history_texts.h"

#include <QDateTime>
#include <QTimeZone>

namespace kalvory {

// An empty clause gives "." alone; a clause ending in any other mark, such as "?", still gets a
// full stop.
QString Sentence(const std::string& clause) {
  QString text = QString::fromStdString(clause);
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  return text;
}

QString LocalText(UtcTime time) {
  // The seconds are cut off, not rounded.
  return QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count())
      .toLocalTime()
      .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString UtcText(UtcTime time) {
  // The zone is given explicitly, so the text is the same whatever the machine's time zone.
  return QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count(), QTimeZone::utc())
      .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace kalvory
