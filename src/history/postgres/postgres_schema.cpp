// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/postgres/postgres_schema.h"

#include <array>
#include <charconv>
#include <string_view>

#include "history/history_store.h"
#include "history/postgres/postgres_connection.h"

namespace kalvory {
namespace {

// Step k takes the schema from version k to k + 1: the same tables and
// columns as in an SQLite file, in PostgreSQL's own types. An entry is
// retired by a row of its own, so that no row is ever changed; the triggers
// refuse every change, removal and truncation, also from other programs.
constexpr std::array<std::string_view, kSchemaVersion> kSteps = {R"sql(
CREATE TABLE kalvory_schema (version integer NOT NULL);
INSERT INTO kalvory_schema (version) VALUES (0);
CREATE TABLE calibrations (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  sensor text NOT NULL,
  created timestamptz NOT NULL,
  operator text,
  note text,
  kind text NOT NULL CHECK (kind IN ('full', 'temperature', 'recalibration')),
  base bigint REFERENCES calibrations (id) CHECK (base IS NULL OR kind = 'recalibration'),
  i_r_min double precision,
  i_r_max double precision,
  ph0 double precision,
  dph double precision,
  se_i_r_min double precision,
  se_i_r_max double precision,
  se_ph0 double precision,
  se_dph double precision,
  content_hash text NOT NULL UNIQUE,
  file bytea NOT NULL
);
CREATE INDEX calibrations_by_sensor ON calibrations (sensor, created, id);
CREATE TABLE retirements (
  calibration bigint PRIMARY KEY REFERENCES calibrations (id),
  retired timestamptz NOT NULL,
  reason text NOT NULL
);
CREATE FUNCTION kalvory_refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'the calibration history is append-only: % on % is refused', TG_OP, TG_TABLE_NAME;
END
$$;
CREATE TRIGGER calibrations_append_only BEFORE UPDATE OR DELETE ON calibrations
  FOR EACH ROW EXECUTE FUNCTION kalvory_refuse_change();
CREATE TRIGGER calibrations_no_truncate BEFORE TRUNCATE ON calibrations
  FOR EACH STATEMENT EXECUTE FUNCTION kalvory_refuse_change();
CREATE TRIGGER retirements_append_only BEFORE UPDATE OR DELETE ON retirements
  FOR EACH ROW EXECUTE FUNCTION kalvory_refuse_change();
CREATE TRIGGER retirements_no_truncate BEFORE TRUNCATE ON retirements
  FOR EACH STATEMENT EXECUTE FUNCTION kalvory_refuse_change();
)sql"};

// The version of the current schema's history: 0 for none. The tables are
// looked up in the catalogue by a query of its own, which sees what other
// sessions committed up to this statement: to_regclass() would answer from
// the session's cache of names, which keeps "no such table" from before the
// advisory lock was taken, even once the session that held it made them.
int SchemaVersion(PostgresConnection& connection) {
  const PostgresResult tables = connection.Execute(
      "SELECT coalesce(bool_or(c.relname = 'kalvory_schema'), false), "
      "coalesce(bool_or(c.relname IN ('calibrations', 'retirements')), false) "
      "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = current_schema() "
      "AND c.relname IN ('kalvory_schema', 'calibrations', 'retirements')");
  if (tables.Text(0, 0) != "t") {
    if (tables.Text(0, 1) == "t") {
      throw HistoryError(HistoryError::Kind::Failed,
                         connection.Name() +
                             " has a table named calibrations or retirements that is no "
                             "calibration history; it is left as it is");
    }
    return 0;
  }
  const PostgresResult version = connection.Execute("SELECT version FROM kalvory_schema");
  if (version.Rows() != 1) {
    throw HistoryError(HistoryError::Kind::Failed,
                       connection.Name() +
                           " is damaged (its schema version is missing); it is "
                           "left as it is");
  }
  // Read as a 64-bit whole number, never cut to fit, and never used as an
  // index unchecked: another program may have changed the column or its value.
  std::int64_t stored = 0;
  const std::string text = version.IsNull(0, 0) ? std::string() : version.Text(0, 0);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), stored);
  return CheckedSchemaVersion(
      connection.Name(), error == std::errc() && end == text.data() + text.size() && !text.empty()
                             ? std::optional(stored)
                             : std::nullopt);
}

}  // namespace

void BringSchemaUpToDate(PostgresConnection& connection, bool create) {
  int version = SchemaVersion(connection);
  if (version > kSchemaVersion) throw NewerSchemaError(connection.Name(), version);
  if (version == kSchemaVersion) return;
  if (version == 0 && !create) {
    throw HistoryError(HistoryError::Kind::Failed,
                       connection.Name() + " holds no calibration history yet");
  }
  PostgresTransaction transaction(connection);
  // Each statement sees what others committed before it (whatever the
  // session's default), so that the look below sees the schema that the
  // holder of the lock made.
  connection.Execute("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
  // One process at a time per schema; the lock ends with the transaction.
  connection.Execute(
      "SELECT pg_advisory_xact_lock(hashtext('kalvory history ' || current_schema()))");
  version = SchemaVersion(connection);
  if (version > kSchemaVersion) throw NewerSchemaError(connection.Name(), version);
  for (; version < kSchemaVersion; ++version) {
    connection.Execute(kSteps[static_cast<size_t>(version)]);
    const PostgresParam next{std::to_string(version + 1)};
    connection.Query("UPDATE kalvory_schema SET version = $1", std::span(&next, 1));
  }
  transaction.Commit();
}

}  // namespace kalvory
