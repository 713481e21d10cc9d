// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>

#include "history/entry.h"

namespace kalvory {

// How the history's windows write what the history says.

// A message of the history (a clause that names the database, "the history
// file /x is a folder, not a file") as a sentence: a capital, a full stop.
QString Sentence(const std::string& clause);

// A moment as the user reads it: local time, to the minute.
QString LocalText(UtcTime time);

// A moment in UTC, to the minute ("2026-01-01 00:00"), as the Sensor History
// window shows the history's times, which the command line gives in UTC too;
// the captions and sentences around it say "UTC".
QString UtcText(UtcTime time);

}  // namespace kalvory
