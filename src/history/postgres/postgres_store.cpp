// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/postgres/postgres_store.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "history/postgres/postgres_connection.h"
#include "history/postgres/postgres_schema.h"

namespace kalvory {
namespace {

// The server's code for a unique key that another transaction took first.
constexpr std::string_view kUniqueViolation = "23505";

// The columns of an entry, in the order EntryAt reads them; times as seconds
// since 1970 in UTC, whatever the session's time zone.
constexpr std::string_view kEntryColumns =
    "SELECT c.id, c.sensor, extract(epoch FROM c.created)::bigint, c.operator, c.note, c.kind, "
    "c.base, c.i_r_min, c.i_r_max, c.ph0, c.dph, c.se_i_r_min, c.se_i_r_max, c.se_ph0, c.se_dph, "
    "c.content_hash, extract(epoch FROM r.retired)::bigint, r.reason "
    "FROM calibrations c LEFT JOIN retirements r ON r.calibration = c.id ";

PostgresParam Text(std::string_view text) {
  return {std::string(text)};
}

PostgresParam Number(std::int64_t value) {
  return {std::to_string(value)};
}

// The shortest text that reads back as the same double; NULL for none or a
// value that is not finite.
PostgresParam Number(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return {};
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), *value).ptr;
  return {std::string(text.data(), end)};
}

UtcTime Seconds(std::int64_t seconds) {
  return UtcTime(std::chrono::seconds(seconds));
}

Entry EntryAt(const PostgresConnection& connection, const PostgresResult& rows, int row) {
  Entry entry;
  entry.id = rows.Int64(row, 0);
  entry.sensor = rows.Text(row, 1);
  entry.created = Seconds(rows.Int64(row, 2));
  entry.operatorName = rows.OptionalText(row, 3);
  entry.note = rows.OptionalText(row, 4);
  const std::optional<CalibrationKind> kind = KindFromName(rows.Text(row, 5));
  if (!kind) {
    throw HistoryError(HistoryError::Kind::Failed, connection.Name() + " is damaged: entry " +
                                                       std::to_string(entry.id) +
                                                       " has the kind '" + rows.Text(row, 5) + "'");
  }
  entry.kind = *kind;
  if (!rows.IsNull(row, 6)) entry.base = rows.Int64(row, 6);
  if (!rows.IsNull(row, 7)) {
    SigmoidValues params{};
    for (size_t k = 0; k < kSigmoidParams; ++k) {
      params[k] = rows.Double(row, 7 + static_cast<int>(k)).value_or(std::nan(""));
      entry.standardErrors[k] = rows.Double(row, 11 + static_cast<int>(k));
    }
    entry.params = params;
  }
  entry.contentHash = rows.Text(row, 15);
  if (!rows.IsNull(row, 16)) {
    entry.retired = Retirement{Seconds(rows.Int64(row, 16)), rows.Text(row, 17)};
  }
  return entry;
}

std::optional<Entry> FirstEntry(const PostgresConnection& connection, const PostgresResult& rows) {
  if (rows.Rows() == 0) return std::nullopt;
  return EntryAt(connection, rows, 0);
}

}  // namespace

PostgresStore::PostgresStore(const std::string& uri, bool create, const PostgresTimeouts& timeouts)
    : connection_(std::make_unique<PostgresConnection>(uri, timeouts)) {
  BringSchemaUpToDate(*connection_, create);
}

PostgresStore::~PostgresStore() = default;

std::string PostgresStore::Name() const {
  return connection_->Name();
}

AddOutcome PostgresStore::Add(const NewEntry& entry) {
  try {
    return AddOnce(entry);
  } catch (const PostgresStatementError& error) {
    // Another workstation added the same file between the look-up and the
    // insert: the second try finds its entry.
    if (error.sqlState() != kUniqueViolation) throw;
    return AddOnce(entry);
  }
}

AddOutcome PostgresStore::AddOnce(const NewEntry& entry) {
  PostgresTransaction transaction(*connection_);
  const std::array hash = {Text(entry.contentHash)};
  const PostgresResult same =
      connection_->Query("SELECT id FROM calibrations WHERE content_hash = $1", hash);
  if (same.Rows() > 0) return {AddOutcome::Result::Duplicate, same.Int64(0, 0)};
  if (entry.base) {
    const std::array base = {Number(*entry.base)};
    if (connection_->Query("SELECT 1 FROM calibrations WHERE id = $1", base).Rows() == 0) {
      return {AddOutcome::Result::UnknownBase, *entry.base};
    }
  }
  std::vector<PostgresParam> params = {
      Text(entry.sensor),
      Number(static_cast<std::int64_t>(entry.created.time_since_epoch().count())),
      {entry.operatorName},
      {entry.note},
      Text(KindName(entry.kind)),
      entry.base ? Number(*entry.base) : PostgresParam{}};
  for (size_t k = 0; k < kSigmoidParams; ++k) {
    params.push_back(Number(entry.params ? std::optional((*entry.params)[k]) : std::nullopt));
  }
  for (size_t k = 0; k < kSigmoidParams; ++k) {
    params.push_back(Number(entry.params ? entry.standardErrors[k] : std::nullopt));
  }
  params.push_back(Text(entry.contentHash));
  params.push_back({entry.fileText, true});
  const PostgresResult inserted = connection_->Query(
      "INSERT INTO calibrations (sensor, created, operator, note, kind, base, i_r_min, i_r_max, "
      "ph0, dph, se_i_r_min, se_i_r_max, se_ph0, se_dph, content_hash, file) "
      "VALUES ($1, to_timestamp($2), $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, "
      "$16) RETURNING id",
      params);
  transaction.Commit();
  return {AddOutcome::Result::Added, inserted.Int64(0, 0)};
}

std::vector<Entry> PostgresStore::List(std::optional<std::string_view> sensor) {
  std::vector<PostgresParam> params;
  if (sensor) params.push_back(Text(*sensor));
  const PostgresResult rows =
      connection_->Query(std::string(kEntryColumns) + (sensor ? "WHERE c.sensor = $1 " : "") +
                             "ORDER BY c.created, c.id",
                         params);
  std::vector<Entry> entries;
  for (int row = 0; row < rows.Rows(); ++row) entries.push_back(EntryAt(*connection_, rows, row));
  return entries;
}

std::optional<Entry> PostgresStore::Show(EntryId id) {
  const std::array params = {Number(id)};
  return FirstEntry(*connection_,
                    connection_->Query(std::string(kEntryColumns) + "WHERE c.id = $1", params));
}

std::optional<std::string> PostgresStore::Export(EntryId id) {
  const std::array params = {Number(id)};
  // As bytes: the file comes back exactly as it went in.
  const PostgresResult rows = connection_->Query(
      "SELECT file, convert_to(content_hash, 'UTF8') FROM calibrations WHERE id = $1", params,
      true);
  if (rows.Rows() == 0) return std::nullopt;
  std::string file = rows.Text(0, 0);
  CheckStoredFile(Name(), id, rows.Text(0, 1), file);
  return file;
}

std::optional<Entry> PostgresStore::Latest(std::string_view sensor) {
  const std::array params = {Text(sensor)};
  return FirstEntry(*connection_,
                    connection_->Query(std::string(kEntryColumns) +
                                           "WHERE c.sensor = $1 AND r.calibration IS NULL "
                                           "ORDER BY c.created DESC, c.id DESC LIMIT 1",
                                       params));
}

RetireOutcome PostgresStore::Retire(EntryId id, const Retirement& retirement) {
  PostgresTransaction transaction(*connection_);
  const std::array key = {Number(id)};
  const PostgresResult state = connection_->Query(
      "SELECT r.calibration IS NOT NULL FROM calibrations c "
      "LEFT JOIN retirements r ON r.calibration = c.id WHERE c.id = $1",
      key);
  if (state.Rows() == 0) return RetireOutcome::UnknownEntry;
  if (state.Text(0, 0) == "t") return RetireOutcome::AlreadyRetired;
  const std::array params = {
      Number(id), Number(static_cast<std::int64_t>(retirement.at.time_since_epoch().count())),
      Text(retirement.reason)};
  try {
    connection_->Query(
        "INSERT INTO retirements (calibration, retired, reason) VALUES ($1, to_timestamp($2), $3)",
        params);
  } catch (const PostgresStatementError& error) {
    // Retired by another workstation since the look-up: its reason stays.
    if (error.sqlState() == kUniqueViolation) return RetireOutcome::AlreadyRetired;
    throw;
  }
  transaction.Commit();
  return RetireOutcome::Retired;
}

std::vector<SensorSummary> PostgresStore::Sensors() {
  const PostgresResult rows = connection_->Execute(
      "SELECT c.sensor, count(*) - count(r.calibration), count(r.calibration), "
      "extract(epoch FROM max(c.created) FILTER (WHERE r.calibration IS NULL))::bigint "
      "FROM calibrations c LEFT JOIN retirements r ON r.calibration = c.id "
      "GROUP BY c.sensor ORDER BY c.sensor COLLATE \"C\"");
  std::vector<SensorSummary> sensors;
  for (int row = 0; row < rows.Rows(); ++row) {
    SensorSummary sensor{rows.Text(row, 0), static_cast<int>(rows.Int64(row, 1)),
                         static_cast<int>(rows.Int64(row, 2)), std::nullopt};
    if (!rows.IsNull(row, 3)) sensor.latestActive = Seconds(rows.Int64(row, 3));
    sensors.push_back(std::move(sensor));
  }
  return sensors;
}

}  // namespace kalvory
