// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kalvory {

class PostgresConnection;

// Reads the schema version of the history in the connection's current schema
// (the first of its search_path) and brings it up to kSchemaVersion in one
// transaction; a schema without the history's tables is version 0 and gets
// every table. Processes that do this at once take turns. Throws HistoryError:
// for a newer version (Refused); for a table named like the history's that is
// not the history's, or a missing history with `create` false (Failed).
void BringSchemaUpToDate(PostgresConnection& connection, bool create);

}  // namespace kalvory
