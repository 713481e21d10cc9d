// SPDX-License-Identifier: GPL-3.0-or-later
// The store's behaviour, the same on every database: each test runs on an
// SQLite file and on a PostgreSQL server (in a schema of its own), opened
// through the location as the front ends open it, the PostgreSQL store
// through the built PostgreSQL module.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "history/content_hash.h"
#include "history/history_changes.h"
#include "history/iso_time.h"
#include "history/location/history_location.h"
#include "history/postgres/testing/test_schema.h"
#include "history/testing/calibration_files.h"

namespace kalvory {
namespace {

// Each test runs once for each engine, with the names given by the instantiation at the end.
enum class Engine { Sqlite, Postgres };

// Builds a UTC time from a civil date plus whole hours, for example At(2024, 3, 5, 13) is
// 2024-03-05T13:00:00Z.
UtcTime At(int year, unsigned month, unsigned day, int hour = 0) {
  return std::chrono::sys_days(std::chrono::year(year) / month / day) + std::chrono::hours(hour);
}

class HistoryStoreTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    // For SQLite, each test gets a fresh temp folder, so the file is missing until the first
    // create.
    if (GetParam() == Engine::Sqlite) {
      folder_.emplace();
      location_ = folder_->Path("history.sqlite");
      return;
    }
    const std::optional<std::string> server = testing::PostgresTestServer();
    // Without a server the PostgreSQL run is skipped, unless PostgresRequired asks for a failure
    // instead.
    if (!server) {
      if (testing::PostgresRequired()) FAIL() << testing::kNoPostgresServer;
      GTEST_SKIP() << testing::kNoPostgresServer;
    }
    // The schema object lives in the fixture for the whole test, and its URI becomes the location.
    schema_.emplace(*server);
    location_ = schema_->Uri();
  }

  // Opens the store the way the front ends do, naming the built PostgreSQL module; with create
  // off, a missing history is not made.
  std::unique_ptr<HistoryStore> Open(bool create = true) {
    return OpenHistoryStore(location_,
                            {.create = create, .postgresModule = KALVORY_POSTGRES_MODULE_FILE});
  }

  // Runs SQL on the database as another program would; "" when it succeeded.
  std::string RawExecute(const std::string& sql) {
    // For PostgreSQL the schema runs the SQL. For SQLite a fresh connection opens without
    // SQLITE_OPEN_CREATE, so this path never makes the file.
    if (schema_) return schema_->Execute(sql);
    sqlite3* db = nullptr;
    sqlite3_open_v2(location_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* message = nullptr;
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // sqlite3_exec sets message only on an error; the text is copied before sqlite3_free releases
    // it.
    std::string result = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    return result;
  }

  // A calibration of the sensor made at `created`, with its own pH0.
  static CalibrationToAdd Calibration(const std::string& text, std::string sensor,
                                      UtcTime created) {
    return {.fileText = text, .sensor = std::move(sensor), .created = created};
  }
  // All files share the other three parameters and the errors. pH0 and the tag vary, so each call
  // gives other bytes and so another content hash.
  static std::string File(double ph0, std::string_view tag) {
    return testing::SigmoidCalibrationFile({0.4213, 3.1304, ph0, 0.8459},
                                           SigmoidValues{0.0041, 0.0118, 0.0123, 0.0167}, tag);
  }

  // The engine decides which of folder_ and schema_ is set, and RawExecute tells them apart by
  // schema_.
  std::optional<testing::TempFolder> folder_;
  std::optional<testing::PostgresTestSchema> schema_;
  std::string location_;
};

std::vector<EntryId> Ids(const std::vector<Entry>& entries) {
  std::vector<EntryId> ids;
  for (const Entry& entry : entries) ids.push_back(entry.id);
  return ids;
}

// Every field a NewEntry carries is compared, with params compared by ==; a newly added entry is
// never retired.
void ExpectSameEntry(const Entry& stored, const NewEntry& added) {
  EXPECT_EQ(stored.sensor, added.sensor);
  EXPECT_EQ(stored.created, added.created);
  EXPECT_EQ(stored.operatorName, added.operatorName);
  EXPECT_EQ(stored.note, added.note);
  EXPECT_EQ(stored.kind, added.kind);
  EXPECT_EQ(stored.base, added.base);
  EXPECT_EQ(stored.params, added.params);  // bit for bit
  EXPECT_EQ(stored.standardErrors, added.standardErrors);
  EXPECT_EQ(stored.contentHash, added.contentHash);
  EXPECT_FALSE(stored.retired);
}

TEST_P(HistoryStoreTest, KeepsEveryFieldAndTheFileByteForByte) {
  const std::unique_ptr<HistoryStore> store = Open();
  NewEntry quoted;
  // A name shaped like SQL checks that values go to the database as data; the List at the end
  // finds it under that exact name.
  quoted.sensor = "x'); DROP TABLE calibrations;--";
  quoted.created = At(2024, 3, 5, 13) + std::chrono::seconds(59);
  // Non-ASCII bytes and an apostrophe, which a quoted SQL string would have to escape.
  quoted.operatorName = "Zo\xC3\xAB O'Neil";
  quoted.note = "buffers 4.01, 7.00\nrinsed\ttwice; \"new\" foil";
  // Values written to the last bit of a double, so any rounding through text would show.
  quoted.params = SigmoidValues{0.42086653249739497, 3.1303537131244958, 6.8051299542692023,
                                0.00026213574892905616};
  // The extremes of double range: 4.9e-324 is the smallest subnormal. The nullopt checks that a
  // missing error stays missing.
  quoted.standardErrors = {1.0e-300, std::nullopt, 0.012345678901234567, 4.9e-324};
  // Bytes that no text column would keep: a NUL, a lone 0xFF, a CR LF.
  quoted.fileText = std::string("{\"format\":\0\xFF\r\n}", 16);
  quoted.contentHash = ContentHash(quoted.fileText);
  NewEntry bare;
  // Non-ASCII bytes in the sensor name.
  bare.sensor =
      "S\xE2\x84\x96"
      "2";
  // Year 1 here and the last second of year 9999 below mark the ends of the range of times the
  // store must keep.
  bare.created = At(1, 1, 1);
  bare.fileText = "{}";
  bare.contentHash = ContentHash(bare.fileText);
  NewEntry last = bare;
  last.created = At(9999, 12, 31, 23) + std::chrono::seconds(3599);
  last.fileText = "[]";
  last.contentHash = ContentHash(last.fileText);

  std::vector<EntryId> ids;
  // Numbers are handed out from 1 in the order the entries are added.
  for (const NewEntry* entry : {&quoted, &bare, &last}) {
    const AddOutcome outcome = store->Add(*entry);
    ASSERT_EQ(outcome.result, AddOutcome::Result::Added);
    ids.push_back(outcome.id);
  }
  EXPECT_EQ(ids, (std::vector<EntryId>{1, 2, 3}));
  // A second store opened without create reads what the first one wrote, so the values come from
  // the database.
  const std::unique_ptr<HistoryStore> reopened = Open(false);
  ExpectSameEntry(*reopened->Show(1), quoted);
  ExpectSameEntry(*reopened->Show(2), bare);
  ExpectSameEntry(*reopened->Show(3), last);
  EXPECT_EQ(reopened->Export(1), quoted.fileText);
  EXPECT_EQ(reopened->Export(2), "{}");
  // A number past the last gives none from both Show and Export rather than throwing.
  EXPECT_FALSE(reopened->Show(4));
  EXPECT_FALSE(reopened->Export(4));
  // The table is still there, holding the name that looks like SQL.
  EXPECT_EQ(reopened->List(quoted.sensor).size(), 1u);
}

TEST_P(HistoryStoreTest, TheSameFileTwiceGivesTheEarlierNumberEvenWhenRetired) {
  const std::unique_ptr<HistoryStore> store = Open();
  const std::string text = File(6.8051, "p01");
  // The unrelated first entry makes the tested file number 2, so the id of the duplicate is
  // checked against a real earlier number.
  EXPECT_EQ(AddCalibration(*store, Calibration(File(6.7, "p00"), "S1", At(2024, 1, 2))).id, 1);
  const AddOutcome first = AddCalibration(*store, Calibration(text, "S1", At(2024, 3, 5)));
  ASSERT_EQ(first.result, AddOutcome::Result::Added);
  // Another sensor, another time: still the same file.
  const AddOutcome again = AddCalibration(*store, Calibration(text, "S2", At(2024, 4, 1)));
  EXPECT_EQ(again.result, AddOutcome::Result::Duplicate);
  // The duplicate reports the earlier entry's number and adds no row.
  EXPECT_EQ(again.id, first.id);
  ASSERT_EQ(RetireCalibration(*store, first.id, "wrong buffer", At(2024, 3, 6)),
            RetireOutcome::Retired);
  // Retiring does not release the file: it is still a duplicate, and its retired entry still
  // exports.
  EXPECT_EQ(AddCalibration(*store, Calibration(text, "S1", At(2024, 4, 1))).result,
            AddOutcome::Result::Duplicate);
  // The first file and the tested one; neither duplicate added a row.
  EXPECT_EQ(store->List(std::nullopt).size(), 2u);
  EXPECT_EQ(store->Export(first.id), text);
}

TEST_P(HistoryStoreTest, AFileChangedSinceItWasStoredIsNeverGivenOut) {
  const std::unique_ptr<HistoryStore> store = Open();
  AddCalibration(*store, Calibration(File(6.8051, "p01"), "S1", At(2024, 1, 2)));
  AddCalibration(*store, Calibration(File(6.9, "p02"), "S1", At(2024, 1, 3)));
  // One digit of pH0 changed behind the history's back, past its triggers.
  ASSERT_EQ(RawExecute(GetParam() == Engine::Sqlite
                           ? "DROP TRIGGER calibrations_no_update; UPDATE calibrations SET file "
                             "= CAST(replace(CAST(file AS TEXT), '6.8051', '6.8052') AS BLOB) "
                             "WHERE id = 1"
                           : "ALTER TABLE calibrations DISABLE TRIGGER calibrations_append_only; "
                             "UPDATE calibrations SET file = convert_to(replace(convert_from("
                             "file, 'UTF8'), '6.8051', '6.8052'), 'UTF8') WHERE id = 1"),
            "");
  // The change is looked for through the store that was open during it and through a newly opened
  // one.
  for (const bool reopen : {false, true}) {
    // reader owns the new store, while from refers to whichever store this round uses.
    const std::unique_ptr<HistoryStore> reader = reopen ? Open(false) : nullptr;
    HistoryStore& from = reopen ? *reader : *store;
    try {
      from.Export(1);
      ADD_FAILURE() << "gave out a changed file";
    } catch (const HistoryError& error) {
      EXPECT_NE(std::string(error.what())
                    .find("entry 1 of " + from.Name() + " has been changed since it was stored"),
                std::string::npos)
          << error.what();
    }
    // Only the changed entry is refused; its neighbour still exports as stored.
    EXPECT_EQ(from.Export(2), File(6.9, "p02"));
  }
}

TEST_P(HistoryStoreTest, ARecalibrationNamesABaseThatExists) {
  const std::unique_ptr<HistoryStore> store = Open();
  const EntryId full =
      AddCalibration(*store, Calibration(File(6.8, "full"), "S1", At(2024, 1, 2))).id;
  // DescribeCalibration turns the file into a NewEntry, which is then marked as a recalibration by
  // hand so that it goes to Add directly.
  NewEntry derived = DescribeCalibration(Calibration(File(6.8, "two-point"), "S1", At(2024, 2, 1)));
  derived.kind = CalibrationKind::Recalibration;
  // full + 41 names a number the history does not hold, so Add answers UnknownBase and stores
  // nothing.
  derived.base = full + 41;
  EXPECT_EQ(store->Add(derived).result, AddOutcome::Result::UnknownBase);
  EXPECT_EQ(store->List(std::nullopt).size(), 1u);
  derived.base = full;
  const AddOutcome outcome = store->Add(derived);
  ASSERT_EQ(outcome.result, AddOutcome::Result::Added);
  const std::optional<Entry> stored = store->Show(outcome.id);
  EXPECT_EQ(stored->kind, CalibrationKind::Recalibration);
  EXPECT_EQ(stored->base, full);
}

// A recalibration is never dated before its base, which would then read as
// the sensor's latest calibration again; the same second is not before it.
TEST_P(HistoryStoreTest, ARecalibrationIsNotDatedBeforeItsBase) {
  const std::unique_ptr<HistoryStore> store = Open();
  // A time that includes seconds, so a gap of one second shows.
  const UtcTime made = At(2025, 6, 1, 9) + std::chrono::minutes(30) + std::chrono::seconds(3);
  const EntryId base = AddCalibration(*store, Calibration(File(6.8, "base"), "S1", made)).id;
  // Three seconds and one second before the base are refused; the same second and two seconds
  // after are added.
  const struct {
    std::chrono::seconds after;
    bool added;
  } cases[] = {{std::chrono::seconds(-3), false},
               {std::chrono::seconds(-1), false},
               {std::chrono::seconds(0), true},
               {std::chrono::seconds(2), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after.count());
    // The offset goes into the tag, for example "re-3", so no file is taken for a duplicate of
    // another.
    const std::string file = File(6.8, "re" + std::to_string(c.after.count()));
    CalibrationToAdd recalibration = Calibration(file, "S1", made + c.after);
    recalibration.recalibration = true;
    recalibration.base = base;
    if (c.added) {
      EXPECT_EQ(AddCalibration(*store, recalibration).result, AddOutcome::Result::Added);
      continue;
    }
    // A date before the base is refused by a thrown HistoryError of kind Refused, not by an
    // outcome.
    try {
      AddCalibration(*store, recalibration);
      ADD_FAILURE() << "added";
    } catch (const HistoryError& error) {
      EXPECT_EQ(error.kind(), HistoryError::Kind::Refused);
      EXPECT_EQ(std::string(error.what()),
                "a recalibration is not dated before its base: it is dated " +
                    FormatIsoUtc(made + c.after) + ", and its base, entry 1, was made " +
                    "2025-06-01T09:30:03Z");
    }
  }
  // The base plus the two recalibrations that were accepted; the one two seconds later is listed
  // last.
  EXPECT_EQ(store->List("S1").size(), 3u);
  EXPECT_EQ(store->List("S1").back().kind, CalibrationKind::Recalibration);
}

// The add links a recalibration to the entry that holds its base's file, as
// the file's derivation names it, however it comes (a file added as it is, a
// recalibration made from a base file); the base must be of the same sensor
// and active, whether it is named by its entry or found by its file. The add
// gives the entry, or the earlier one it duplicates.
TEST_P(HistoryStoreTest, ARecalibrationIsLinkedToItsBaseAndKeptWithItsSensor) {
  const std::unique_ptr<HistoryStore> store = Open();
  const std::string baseFile = File(6.8, "base");
  const EntryId base = AddCalibration(*store, Calibration(baseFile, "S1", At(2024, 1, 2))).id;
  const std::string retiredFile = File(6.9, "retired");
  // A second entry of S1, retired at once, serves as a base that is no longer active.
  const EntryId retired = AddCalibration(*store, Calibration(retiredFile, "S1", At(2024, 1, 3))).id;
  ASSERT_EQ(RetireCalibration(*store, retired, "cracked", At(2024, 1, 4)), RetireOutcome::Retired);
  // Refusals that found the base by its file quote the store by this name.
  const std::string db = store->Name();
  // Builds a recalibration file whose derivation names baseHash; the tag makes each file a
  // different one.
  const auto recalibration = [](std::string_view baseHash, std::string_view tag) {
    return testing::RecalibrationFile("gain", {"I(R,min)", "I(R,max)"}, baseHash, tag);
  };
  // A hash the history does not hold still adds the recalibration, unlinked. A base under another
  // sensor, or a retired one, is refused whether it was named or found.
  const struct {
    std::string name;
    std::string tag;       // the file's table name, so that each file is another
    std::string baseHash;  // the base its derivation names
    std::string sensor;
    std::optional<EntryId> namedBase;  // the entry the caller took it from
    // The base the stored entry should carry; none when it is unlinked or refused.
    std::optional<EntryId> linked;
    // The full refusal message, or "" when the add succeeds.
    std::string refusal;
  } cases[] = {
      {"found by its file", "a", ContentHash(baseFile), "S1", std::nullopt, base, ""},
      {"a base the history does not hold", "b", std::string(64, 'a'), "S2", std::nullopt,
       std::nullopt, ""},
      {"found under another sensor", "c", ContentHash(baseFile), "S2", std::nullopt, std::nullopt,
       "a recalibration is kept with its base's sensor: the base of \"c.json\", entry 1 of " + db +
           ", is of the sensor 'S1'"},
      {"named under another sensor", "d", ContentHash(baseFile), "S2", base, std::nullopt,
       "a recalibration is kept with its base's sensor: the base of \"d.json\" is of the sensor "
       "'S1'"},
      {"found retired", "e", ContentHash(retiredFile), "S1", std::nullopt, std::nullopt,
       "the base of \"e.json\", entry 2 of " + db +
           ", was retired 2024-01-04T00:00:00Z (cracked), and a retired calibration is no base "
           "for a recalibration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = recalibration(c.baseHash, c.tag);
    CalibrationToAdd toAdd = Calibration(file, c.sensor, At(2024, 2, 1));
    // Only a named base marks the add as a recalibration beforehand; the others become
    // recalibrations through the file's derivation.
    toAdd.recalibration = c.namedBase.has_value();
    toAdd.base = c.namedBase;
    // baseName is how a refusal names the base; a base found by its file also gets its entry
    // number and the database.
    toAdd.baseName = "the base of \"" + c.tag + ".json\"";
    // The count taken before the add shows that a refusal stores nothing.
    const size_t before = store->List(std::nullopt).size();
    try {
      const AddedCalibration added = AddCalibration(*store, toAdd);
      EXPECT_EQ(c.refusal, "");
      ASSERT_EQ(added.result, AddOutcome::Result::Added);
      EXPECT_EQ(added.databaseName, db);
      ASSERT_TRUE(added.entry);
      // The add returns the stored entry itself, which has to agree with its id and with Show.
      EXPECT_EQ(added.entry->id, added.id);
      EXPECT_EQ(added.entry->kind, CalibrationKind::Recalibration);
      EXPECT_EQ(added.entry->base, c.linked);
      EXPECT_EQ(store->Show(added.id)->base, c.linked);
    } catch (const HistoryError& error) {
      EXPECT_EQ(error.kind(), HistoryError::Kind::Refused);
      EXPECT_EQ(error.what(), c.refusal);
      EXPECT_EQ(store->List(std::nullopt).size(), before);
    }
  }
  // The same file again gives the earlier entry, linked as it was.
  const std::string first = recalibration(ContentHash(baseFile), "a");
  const AddedCalibration again = AddCalibration(*store, Calibration(first, "S1", At(2024, 3, 1)));
  EXPECT_EQ(again.result, AddOutcome::Result::Duplicate);
  ASSERT_TRUE(again.entry);
  EXPECT_EQ(again.entry->id, again.id);
  EXPECT_EQ(again.entry->base, base);
  // created is that of the first add, 2024-02-01, not the date passed in this later call.
  EXPECT_EQ(again.entry->created, At(2024, 2, 1));
}

TEST_P(HistoryStoreTest, ListsInTheOrderOfTimeThenNumberAndBySensor) {
  const std::unique_ptr<HistoryStore> store = Open();
  // Added out of order; two at the same moment keep the order of their numbers.
  AddCalibration(*store, Calibration(File(6.71, "a"), "S1", At(2024, 3, 5)));    // 1
  AddCalibration(*store, Calibration(File(6.72, "b"), "s1", At(2024, 1, 2)));    // 2
  AddCalibration(*store, Calibration(File(6.73, "c"), "S1", At(2024, 1, 9)));    // 3
  AddCalibration(*store, Calibration(File(6.74, "d"), "S1", At(2024, 3, 5)));    // 4
  AddCalibration(*store, Calibration(File(6.75, "e"), "S10", At(2023, 12, 1)));  // 5
  // Sorted by time, then number: entry 5 of 2023 comes first, then 2 and 3, then 1 and 4, which
  // share 2024-03-05 and so go by number.
  EXPECT_EQ(Ids(store->List(std::nullopt)), (std::vector<EntryId>{5, 2, 3, 1, 4}));
  // Sensor names match exactly: case counts, and "S10" is not under "S1".
  EXPECT_EQ(Ids(store->List("S1")), (std::vector<EntryId>{3, 1, 4}));
  EXPECT_EQ(Ids(store->List("s1")), (std::vector<EntryId>{2}));
  // A prefix of a sensor name matches nothing.
  EXPECT_TRUE(store->List("S").empty());
  // Latest is the last active entry in that order, so 4 wins over 1, which has the same time.
  EXPECT_EQ(store->Latest("S1")->id, 4);

  ASSERT_EQ(RetireCalibration(*store, 4, "foil scratched", At(2024, 3, 6)), RetireOutcome::Retired);
  // With 4 retired, Latest skips it and falls back to 1.
  EXPECT_EQ(store->Latest("S1")->id, 1);
  // A retired entry stays listed, as retired.
  const std::vector<Entry> listed = store->List("S1");
  ASSERT_EQ(listed.size(), 3u);
  ASSERT_TRUE(listed.back().retired);
  EXPECT_EQ(listed.back().retired->reason, "foil scratched");
  EXPECT_EQ(listed.back().retired->at, At(2024, 3, 6));
  // A sensor with no entries gives none.
  EXPECT_FALSE(store->Latest("S9"));
}

TEST_P(HistoryStoreTest, ARetirementIsFinalAndKeepsItsReason) {
  const std::unique_ptr<HistoryStore> store = Open();
  AddCalibration(*store, Calibration(File(6.8, "p01"), "S1", At(2024, 1, 2)));
  EXPECT_EQ(RetireCalibration(*store, 1, "wrong buffer", At(2024, 1, 3)), RetireOutcome::Retired);
  // The second retirement changes nothing; the first reason and time remain, as the read below
  // shows.
  EXPECT_EQ(RetireCalibration(*store, 1, "second thoughts", At(2024, 1, 4)),
            RetireOutcome::AlreadyRetired);
  // Entry 2 was never added.
  EXPECT_EQ(RetireCalibration(*store, 2, "no such entry", At(2024, 1, 4)),
            RetireOutcome::UnknownEntry);
  // A reason made only of blanks is refused by a throw, not by an outcome.
  EXPECT_THROW(RetireCalibration(*store, 1, " \t\n", At(2024, 1, 4)), HistoryError);
  // A newly opened store reads the retirement, so it was written to the database.
  const std::optional<Entry> entry = Open(false)->Show(1);
  ASSERT_TRUE(entry->retired);
  EXPECT_EQ(entry->retired->reason, "wrong buffer");
  EXPECT_EQ(entry->retired->at, At(2024, 1, 3));
}

TEST_P(HistoryStoreTest, SensorsAreCountedInTheOrderOfTheirNames) {
  const std::unique_ptr<HistoryStore> store = Open();
  AddCalibration(*store, Calibration(File(6.81, "a"), "b-7", At(2024, 1, 2)));
  AddCalibration(*store, Calibration(File(6.82, "b"), "B-7", At(2024, 1, 3)));
  AddCalibration(*store, Calibration(File(6.83, "c"), "b-7", At(2024, 2, 5)));
  AddCalibration(*store, Calibration(File(6.84, "d"), "b-7", At(2024, 3, 1)));
  // Once 4 and 2 are retired, b-7 keeps 1 and 3 active and B-7 has none.
  RetireCalibration(*store, 4, "wrong buffer", At(2024, 3, 2));
  RetireCalibration(*store, 2, "wrong sensor", At(2024, 3, 2));
  const std::vector<SensorSummary> sensors = store->Sensors();
  ASSERT_EQ(sensors.size(), 2u);
  // Bytewise: upper case first.
  EXPECT_EQ(sensors[0].sensor, "B-7");
  EXPECT_EQ(sensors[0].active, 0);
  EXPECT_EQ(sensors[0].retired, 1);
  // A sensor with no active entry has no latestActive.
  EXPECT_FALSE(sensors[0].latestActive);
  EXPECT_EQ(sensors[1].sensor, "b-7");
  EXPECT_EQ(sensors[1].active, 2);
  EXPECT_EQ(sensors[1].retired, 1);
  // Entry 3 of 2024-02-05, since entry 4, which is later, is retired.
  EXPECT_EQ(sensors[1].latestActive, At(2024, 2, 5));
}

TEST_P(HistoryStoreTest, ANewerSchemaIsRefusedByNameAndLeftAsItIs) {
  // The temporary store is destroyed at the end of this statement, before the raw update.
  AddCalibration(*Open(), Calibration(File(6.8, "p01"), "S1", At(2024, 1, 2)));
  ASSERT_EQ(RawExecute("UPDATE kalvory_schema SET version = 99"), "");
  const std::string before =
      GetParam() == Engine::Sqlite ? testing::ReadBytes(location_) : std::string();
  // Opens with create on and with it off have to refuse alike.
  for (const bool create : {false, true}) {
    try {
      Open(create);
      ADD_FAILURE() << "opened a database of schema version 99";
    } catch (const HistoryError& error) {
      EXPECT_EQ(error.kind(), HistoryError::Kind::Refused);
      const std::string message = error.what();
      EXPECT_NE(message.find("schema version 99, made by a newer Kalvory"), std::string::npos)
          << message;
    }
  }
  if (GetParam() == Engine::Sqlite) {
    EXPECT_EQ(testing::ReadBytes(location_), before);
  }
  // Nothing was dropped or changed: back at version 1 it is all there.
  ASSERT_EQ(RawExecute("UPDATE kalvory_schema SET version = 1"), "");
  // With the version back at 1, opening works again and finds the entry.
  EXPECT_EQ(Open(false)->List(std::nullopt).size(), 1u);
}

TEST_P(HistoryStoreTest, AStoredVersionIsReadAsItIsAndOnlyAKnownOneIsUsed) {
  AddCalibration(*Open(), Calibration(File(6.8, "p01"), "S1", At(2024, 1, 2)));
  // Room for any whole number, as another program could write it.
  if (GetParam() == Engine::Postgres) {
    // The PostgreSQL column is widened so that 64-bit values fit; SQLite keeps any integer in the
    // column as it is.
    ASSERT_EQ(RawExecute("ALTER TABLE kalvory_schema ALTER version TYPE bigint"), "");
  }
  struct Stored {
    std::string version;
    std::string said;
  };
  // Zero and below read as damage and anything above 1 as newer. The values past 32 bits show that
  // no narrowing read takes them for -1 or 1.
  for (const Stored& stored : std::vector<Stored>{
           {"-1", "is damaged (its schema version is -1, which no Kalvory makes)"},
           {"0", "is damaged (its schema version is 0, which no Kalvory makes)"},
           {"-2147483648", "schema version is -2147483648, which no Kalvory makes"},
           {"4294967295", "schema version 4294967295, made by a newer Kalvory"},  // -1 in 32 bits
           {"4294967297", "schema version 4294967297, made by a newer Kalvory"},  // 1 in 32 bits
           {"9223372036854775807", "schema version 9223372036854775807, made by a newer"}}) {
    ASSERT_EQ(RawExecute("UPDATE kalvory_schema SET version = " + stored.version), "");
    for (const bool create : {false, true}) {
      try {
        // List follows the open, so a refusal at the open or at the first read both count.
        Open(create)->List(std::nullopt);
        ADD_FAILURE() << "opened a database of schema version " << stored.version;
      } catch (const HistoryError& error) {
        EXPECT_NE(std::string(error.what()).find(stored.said), std::string::npos) << error.what();
      }
    }
  }
  if (GetParam() == Engine::Sqlite) {
    // What the column's type lets another program keep there, but no number.
    for (const char* value : {"'one'", "1.5", "x'01'"}) {
      ASSERT_EQ(RawExecute(std::string("UPDATE kalvory_schema SET version = ") + value), "");
      try {
        Open(false);
        ADD_FAILURE() << "opened a database of schema version " << value;
      } catch (const HistoryError& error) {
        EXPECT_NE(std::string(error.what()).find("schema version is not a whole number"),
                  std::string::npos)
            << error.what();
      }
    }
  }
  // Restoring version 1 shows that none of the refused opens changed the data.
  ASSERT_EQ(RawExecute("UPDATE kalvory_schema SET version = 1"), "");
  EXPECT_EQ(Open(false)->List(std::nullopt).size(), 1u);
}

TEST_P(HistoryStoreTest, AReadMakesNoHistory) {
  // Run twice, to show that the first failed read leaves nothing behind that would let the second
  // one open.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      Open(false);
      ADD_FAILURE() << "opened a history that is not there";
    } catch (const HistoryError& error) {
      // A missing history is a failure, not a refusal.
      EXPECT_EQ(error.kind(), HistoryError::Kind::Failed);
    }
  }
  // An open with create makes an empty history, which an open without create can then read.
  EXPECT_TRUE(Open()->List(std::nullopt).empty());
  EXPECT_TRUE(Open(false)->Sensors().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryStoreTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& engine) {
                           // Each run's name ends in /sqlite or /postgres.
                           return engine.param == Engine::Sqlite ? "sqlite" : "postgres";
                         });

}  // namespace
}  // namespace kalvory
