// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "history/history_store.h"

// What the program and the PostgreSQL module agree on. The module holds the
// PostgreSQL adapter and libpq, and libpq brings Kerberos, LDAP and a TLS
// library: several milliseconds of loading that every call of the program
// would pay, whether or not it touches a database. So only a PostgreSQL
// location opens the module (history/location). Both come from one build with
// one compiler and one standard library, so C++ types cross, and so do the
// exceptions the store throws: a HistoryError thrown in the module is caught
// as a HistoryError by the program. The entry point has C linkage only so that
// it can be looked up by a plain name.

namespace kalvory {

// The name the program looks the entry point up by.
inline constexpr char kPostgresEntryName[] = "kalvory_postgres_open";

}  // namespace kalvory

// The module's one visible symbol: puts the store of the PostgreSQL database
// that `uri` names (PostgresStore) into `store`. Throws HistoryError.
extern "C" void kalvory_postgres_open(const std::string& uri, bool create,
                                      std::unique_ptr<kalvory::HistoryStore>& store);
