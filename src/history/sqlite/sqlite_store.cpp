// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/sqlite/sqlite_store.h"

#include <cmath>

#include "history/iso_time.h"
#include "history/sqlite/sqlite_connection.h"
#include "history/sqlite/sqlite_schema.h"

namespace kalvory {
namespace {

// The columns of an entry, in the order EntryFrom reads them.
constexpr std::string_view kEntryColumns =
    "SELECT c.id, c.sensor, c.created, c.operator, c.note, c.kind, c.base, "
    "c.i_r_min, c.i_r_max, c.ph0, c.dph, c.se_i_r_min, c.se_i_r_max, c.se_ph0, c.se_dph, "
    "c.content_hash, r.retired, r.reason "
    "FROM calibrations c LEFT JOIN retirements r ON r.calibration = c.id ";

// Times are written only by FormatIsoUtc, so text that does not parse means something else wrote
// the file. The callback answers every call with none.
UtcTime TimeFrom(const SqliteConnection& connection, const std::string& text) {
  const TimeParse time = ParseIsoTime(text, [](auto) { return std::nullopt; });
  if (!time.time) {
    throw HistoryError(HistoryError::Kind::Failed,
                       connection.Name() + " is damaged: it holds the time '" + text + "'");
  }
  return *time.time;
}

// Column numbers follow kEntryColumns: 0–6 are id to base, 7–10 the parameters, 11–14 their
// standard errors, 15 the hash, and 16–17 the retirement.
Entry EntryFrom(const SqliteConnection& connection, const SqliteStatement& row) {
  Entry entry;
  entry.id = row.Int64(0);
  entry.sensor = row.Text(1);
  entry.created = TimeFrom(connection, row.Text(2));
  entry.operatorName = row.OptionalText(3);
  entry.note = row.OptionalText(4);
  const std::optional<CalibrationKind> kind = KindFromName(row.Text(5));
  if (!kind) {
    throw HistoryError(HistoryError::Kind::Failed, connection.Name() + " is damaged: entry " +
                                                       std::to_string(entry.id) +
                                                       " has the kind '" + row.Text(5) + "'");
  }
  entry.kind = *kind;
  if (!row.IsNull(6)) entry.base = row.Int64(6);
  // The parameters exist when i_r_min is not NULL. A NULL in another parameter column becomes NaN,
  // the reverse of Add binding a non-finite value as NULL. For example, i_r_min 0.1 with ph0 NULL
  // reads as {0.1, ..., NaN, ...}. Each standard error stays optional on its own.
  if (!row.IsNull(7)) {
    SigmoidValues params{};
    for (size_t k = 0; k < kSigmoidParams; ++k) {
      params[k] = row.Double(7 + static_cast<int>(k)).value_or(std::nan(""));
      entry.standardErrors[k] = row.Double(11 + static_cast<int>(k));
    }
    entry.params = params;
  }
  entry.contentHash = row.Text(15);
  // retired is NOT NULL in its table, so a NULL here means the LEFT JOIN found no retirement.
  if (!row.IsNull(16)) entry.retired = Retirement{TimeFrom(connection, row.Text(16)), row.Text(17)};
  return entry;
}

// Each lookup runs to its end before the transaction commits.
std::optional<EntryId> EntryWithHash(SqliteConnection& connection, const std::string& hash) {
  // content_hash is UNIQUE, so there is at most one row.
  SqliteStatement query(connection, "SELECT id FROM calibrations WHERE content_hash = ?1");
  if (!query.Bind(1, hash).Step()) return std::nullopt;
  return query.Int64(0);
}

bool EntryExists(SqliteConnection& connection, EntryId id) {
  SqliteStatement query(connection, "SELECT 1 FROM calibrations WHERE id = ?1");
  return query.Bind(1, id).Step();
}

// Whether the entry is retired; none when there is no such entry.
std::optional<bool> Retired(SqliteConnection& connection, EntryId id) {
  // The LEFT JOIN gives three answers from one query: no row means no entry, 0 means active, and 1
  // means retired.
  SqliteStatement query(connection,
                        "SELECT r.calibration IS NOT NULL FROM calibrations c "
                        "LEFT JOIN retirements r ON r.calibration = c.id WHERE c.id = ?1");
  if (!query.Bind(1, id).Step()) return std::nullopt;
  return query.Int64(0) != 0;
}

std::optional<Entry> FirstEntry(SqliteConnection& connection, SqliteStatement& query) {
  if (!query.Step()) return std::nullopt;
  return EntryFrom(connection, query);
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, const SqliteStoreOptions& options)
    : connection_(std::make_unique<SqliteConnection>(path, options.create, options.busyTimeout)) {
  // With OFF, a crash or power loss can lose recent changes, which only a rebuildable bulk load
  // accepts.
  connection_->Execute(options.durable ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
  // foreign_keys is a setting of the connection, not of the file, so it is set on every open
  // before the schema steps run. It makes SQLite check base and retirements.calibration.
  connection_->Execute("PRAGMA foreign_keys = ON");
  BringSchemaUpToDate(*connection_, options.create);
}

SqliteStore::~SqliteStore() = default;

std::string SqliteStore::Name() const {
  return connection_->Name();
}

void SqliteStore::CheckWritable(std::string_view change) const {
  // This is checked before any transaction, so a read-only file is reported as such and names what
  // was not done.
  if (connection_->ReadOnly()) {
    throw HistoryError(HistoryError::Kind::Failed,
                       Name() +
                           " can only be read (no permission to write it, or a read-only "
                           "disk): " +
                           std::string(change));
  }
}

AddOutcome SqliteStore::Add(const NewEntry& entry) {
  CheckWritable("nothing was added");
  // The write lock is held during the duplicate and base checks, so no other process can add the
  // same hash in between. Each early return rolls back through the transaction's destructor.
  SqliteTransaction transaction(*connection_);
  if (const std::optional<EntryId> same = EntryWithHash(*connection_, entry.contentHash)) {
    return {AddOutcome::Result::Duplicate, *same};
  }
  // Checked here so that a missing base gives UnknownBase instead of a foreign-key error thrown as
  // HistoryError.
  if (entry.base && !EntryExists(*connection_, *entry.base)) {
    return {AddOutcome::Result::UnknownBase, *entry.base};
  }
  SqliteStatement insert(
      *connection_,
      "INSERT INTO calibrations (sensor, created, operator, note, kind, base, i_r_min, i_r_max, "
      "ph0, dph, se_i_r_min, se_i_r_max, se_ph0, se_dph, content_hash, file) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16) RETURNING "
      "id");
  insert.Bind(1, entry.sensor).Bind(2, FormatIsoUtc(entry.created));
  insert.BindOrNull(3, entry.operatorName).BindOrNull(4, entry.note).Bind(5, KindName(entry.kind));
  // With no base, ?6 is left unbound, which SQLite treats as NULL.
  if (entry.base) insert.Bind(6, *entry.base);
  for (size_t k = 0; k < kSigmoidParams; ++k) {
    const int column = static_cast<int>(k);
    insert.BindOrNull(7 + column, entry.params ? std::optional((*entry.params)[k]) : std::nullopt);
    insert.BindOrNull(11 + column, entry.params ? entry.standardErrors[k] : std::nullopt);
  }
  insert.Bind(15, entry.contentHash).BindBlob(16, entry.fileText);
  // The first step yields the RETURNING row that holds the new id.
  insert.Step();
  const EntryId id = insert.Int64(0);
  insert.Step();  // to its end: a statement that is still running would keep the commit back
  transaction.Commit();
  return {AddOutcome::Result::Added, id};
}

std::vector<Entry> SqliteStore::List(std::optional<std::string_view> sensor) {
  SqliteStatement query(*connection_, std::string(kEntryColumns) +
                                          (sensor ? "WHERE c.sensor = ?1 " : "") +
                                          "ORDER BY c.created, c.id");
  if (sensor) query.Bind(1, *sensor);
  std::vector<Entry> entries;
  while (query.Step()) entries.push_back(EntryFrom(*connection_, query));
  return entries;
}

std::optional<Entry> SqliteStore::Show(EntryId id) {
  SqliteStatement query(*connection_, std::string(kEntryColumns) + "WHERE c.id = ?1");
  query.Bind(1, id);
  return FirstEntry(*connection_, query);
}

std::optional<std::string> SqliteStore::Export(EntryId id) {
  SqliteStatement query(*connection_, "SELECT file, content_hash FROM calibrations WHERE id = ?1");
  if (!query.Bind(1, id).Step()) return std::nullopt;
  std::string file = query.Blob(0);
  // The blob is passed with its stored hash to CheckStoredFile before it is returned.
  CheckStoredFile(Name(), id, query.Text(1), file);
  return file;
}

std::optional<Entry> SqliteStore::Latest(std::string_view sensor) {
  SqliteStatement query(*connection_, std::string(kEntryColumns) +
                                          "WHERE c.sensor = ?1 AND r.calibration IS NULL "
                                          "ORDER BY c.created DESC, c.id DESC LIMIT 1");
  query.Bind(1, sensor);
  return FirstEntry(*connection_, query);
}

RetireOutcome SqliteStore::Retire(EntryId id, const Retirement& retirement) {
  CheckWritable("nothing was retired");
  // The check and the insert happen under one write lock, so of two processes retiring one entry
  // the second gets AlreadyRetired.
  SqliteTransaction transaction(*connection_);
  const std::optional<bool> retired = Retired(*connection_, id);
  if (!retired) return RetireOutcome::UnknownEntry;
  if (*retired) return RetireOutcome::AlreadyRetired;
  SqliteStatement insert(*connection_,
                         "INSERT INTO retirements (calibration, retired, reason) "
                         "VALUES (?1, ?2, ?3)");
  insert.Bind(1, id).Bind(2, FormatIsoUtc(retirement.at)).Bind(3, retirement.reason).Step();
  transaction.Commit();
  return RetireOutcome::Retired;
}

std::vector<SensorSummary> SqliteStore::Sensors() {
  SqliteStatement query(*connection_,
                        "SELECT c.sensor, count(*) - count(r.calibration), count(r.calibration), "
                        "max(CASE WHEN r.calibration IS NULL THEN c.created END) "
                        "FROM calibrations c LEFT JOIN retirements r ON r.calibration = c.id "
                        "GROUP BY c.sensor ORDER BY c.sensor");
  std::vector<SensorSummary> sensors;
  while (query.Step()) {
    SensorSummary sensor{query.Text(0), static_cast<int>(query.Int64(1)),
                         static_cast<int>(query.Int64(2)), std::nullopt};
    if (!query.IsNull(3)) sensor.latestActive = TimeFrom(*connection_, query.Text(3));
    sensors.push_back(std::move(sensor));
  }
  return sensors;
}

}  // namespace kalvory
