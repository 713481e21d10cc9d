// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kalvory {

class SqliteConnection;

// Reads the file's schema version and brings it up to kSchemaVersion, in one
// transaction; a new file is version 0 and gets every table. Throws
// HistoryError: for a newer version (Refused); for a file that has tables but
// not the history's, a missing history with `create` false, or an old
// version in a file that can only be read (Failed).
void BringSchemaUpToDate(SqliteConnection& connection, bool create);

}  // namespace kalvory
