// SPDX-License-Identifier: GPL-3.0-or-later
// What only a server shows. The behaviour shared with SQLite is tested on
// both in src/history/location.
#include "history/postgres/postgres_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "base/testing/case_name.h"
#include "history/history_changes.h"
#include "history/postgres/postgres_connection.h"
#include "history/postgres/testing/test_schema.h"
#include "history/testing/calibration_files.h"

namespace kalvory {
namespace {

using testing::PrintTo;

const UtcTime kMarch5 = std::chrono::sys_days(std::chrono::year(2024) / 3 / 5);

struct NameCase {
  std::string name;
  std::string uri;
  std::string expected;
};

class PostgresNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PostgresNameTest, NamesTheDatabaseWithoutItsPassword) {
  const std::string name = PostgresName(GetParam().uri);
  EXPECT_EQ(name, GetParam().expected);
  EXPECT_EQ(name.find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Uris, PostgresNameTest,
    ::testing::Values(NameCase{"everything", "postgresql://ann:s3cret@db.lab.example:5433/kalvory",
                               "the PostgreSQL database kalvory on db.lab.example:5433 as ann"},
                      NameCase{"password_as_a_parameter",
                               "postgres://db.lab.example/kalvory?password=s3cret",
                               "the PostgreSQL database kalvory on db.lab.example"},
                      NameCase{"socket_folder",
                               "postgresql://lab@/history?host=%2Fvar%2Frun%2Fpostgresql",
                               "the PostgreSQL database history on /var/run/postgresql as lab"},
                      NameCase{"nothing_but_the_scheme", "postgresql://",
                               "the PostgreSQL database on this computer"}),
    testing::CaseName());

TEST(PostgresStore, AnAddressLibpqCannotReadIsRefusedWithoutItsPassword) {
  // libpq's own messages quote the whole URI, or the password alone.
  for (const char* uri : {"postgresql://ann:s3cret@db.lab.example/kalvory?sslmod=require",
                          "postgresql://ann:s3cret@[::1/kalvory",
                          "postgresql://ann:s3cret%zz@db.lab.example/kalvory",
                          "postgresql://ann:s3cret@db.lab.example/kalvory?password=s3cret%zz"}) {
    try {
      PostgresStore store(uri);
      ADD_FAILURE() << "connected: " << uri;
    } catch (const HistoryError& error) {
      EXPECT_EQ(error.kind(), HistoryError::Kind::Refused) << uri;
      EXPECT_NE(std::string(error.what()).find("not a connection URI"), std::string::npos)
          << error.what();
      EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
    }
  }
}

TEST(PostgresStore, AServerThatIsNotThereIsNamedWithTheReason) {
  try {
    PostgresStore store("postgresql://lab@/history?host=%2Fnonexistent-kalvory-socket");
    ADD_FAILURE() << "connected";
  } catch (const HistoryError& error) {
    EXPECT_EQ(error.kind(), HistoryError::Kind::Failed);
    const std::string message = error.what();
    EXPECT_EQ(message.find("cannot connect to the PostgreSQL database history on "
                           "/nonexistent-kalvory-socket as lab: "),
              0u)
        << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

class PostgresServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string> server = testing::PostgresTestServer();
    if (!server) {
      if (testing::PostgresRequired()) FAIL() << testing::kNoPostgresServer;
      GTEST_SKIP() << testing::kNoPostgresServer;
    }
    schema_.emplace(*server);
  }

  std::optional<testing::PostgresTestSchema> schema_;
};

TEST_F(PostgresServerTest, TheTablesRefuseEveryChangeFromAnyProgram) {
  {
    PostgresStore store(schema_->Uri());
    for (int i = 0; i < 2; ++i) {
      const std::string text = testing::SigmoidCalibrationFile(
          {0.4, 3.1, 6.5 + 0.01 * i, 0.85}, SigmoidValues{0.004, 0.012, 0.013, 0.016},
          "p" + std::to_string(i));
      AddCalibration(store, {.fileText = text, .sensor = "S1", .created = kMarch5});
    }
    ASSERT_EQ(store.Retire(1, {kMarch5, "wrong buffer"}), RetireOutcome::Retired);
  }
  for (const char* sql :
       {"UPDATE calibrations SET ph0 = 7.0 WHERE id = 2", "DELETE FROM calibrations WHERE id = 2",
        "TRUNCATE calibrations CASCADE", "UPDATE retirements SET reason = 'none'",
        "DELETE FROM retirements", "TRUNCATE retirements"}) {
    EXPECT_NE(schema_->Execute(sql).find("append-only"), std::string::npos) << sql;
  }
  PostgresStore store(schema_->Uri(), false);
  EXPECT_EQ(store.List(std::nullopt).size(), 2u);
  EXPECT_EQ(store.Show(1)->retired->reason, "wrong buffer");
}

TEST_F(PostgresServerTest, AnotherProgramsTableOfTheSameNameIsLeftAsItIs) {
  ASSERT_EQ(schema_->Execute("CREATE TABLE calibrations (sample text)"), "");
  try {
    PostgresStore store(schema_->Uri());
    ADD_FAILURE() << "made a history beside another program's table";
  } catch (const HistoryError& error) {
    EXPECT_NE(std::string(error.what()).find("no calibration history"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(schema_->Execute("INSERT INTO calibrations (sample) VALUES ('kept')"), "");
}

TEST_F(PostgresServerTest, ClientsThatMakeTheHistoryAtOnceAllAddQuietly) {
  constexpr int kClients = 24;
  std::latch start(kClients);
  std::atomic<int> added = 0;
  std::vector<std::string> failures(kClients);
  ::testing::internal::CaptureStderr();
  {
    std::vector<std::jthread> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] {
        const std::string text = testing::SigmoidCalibrationFile(
            {0.4, 3.1, 6.5 + 0.001 * i, 0.85}, SigmoidValues{0.004, 0.012, 0.013, 0.016},
            "c" + std::to_string(i));
        start.arrive_and_wait();
        try {
          PostgresStore store(schema_->Uri());
          const AddOutcome outcome =
              AddCalibration(store, {.fileText = text, .sensor = "S1", .created = kMarch5});
          if (outcome.result == AddOutcome::Result::Added) ++added;
        } catch (const HistoryError& error) {
          failures[static_cast<size_t>(i)] = error.what();
        }
      });
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(added, kClients);
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(PostgresStore(schema_->Uri(), false).List("S1").size(), size_t{kClients});
}

TEST_F(PostgresServerTest, ALockHeldElsewhereFailsTheCommandAfterTheTimeout) {
  {
    PostgresStore store(schema_->Uri());
    AddCalibration(store,
                   {.fileText = testing::SigmoidCalibrationFile(
                        {0.4, 3.1, 6.5, 0.85}, SigmoidValues{0.004, 0.012, 0.013, 0.016}, "p0"),
                    .sensor = "S1",
                    .created = kMarch5});
  }
  // Another session keeps the table locked until it goes.
  PostgresConnection holder(schema_->Uri());
  holder.Execute("BEGIN; LOCK TABLE calibrations IN ACCESS EXCLUSIVE MODE");
  PostgresStore store(schema_->Uri(), false, {.lock = std::chrono::milliseconds(500)});
  const auto started = std::chrono::steady_clock::now();
  try {
    store.List(std::nullopt);
    ADD_FAILURE() << "listed a locked table";
  } catch (const HistoryError& error) {
    EXPECT_EQ(error.kind(), HistoryError::Kind::Failed);
    EXPECT_NE(std::string(error.what())
                  .find("gave up after 0.5 s waiting for a lock on the history that another "
                        "session holds"),
              std::string::npos)
        << error.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace kalvory
