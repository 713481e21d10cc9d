// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ordered_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace kalvory {
namespace {

// A count that threads wait on to reach a value. The wait gives up after a
// generous time so that a runner that deadlocks fails the test instead of
// hanging it; no test relies on the time otherwise.
class Counter {
 public:
  void Add() {
    {
      const std::lock_guard lock(mutex_);
      ++value_;
    }
    changed_.notify_all();
  }
  bool WaitFor(int value) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return value_ >= value; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

// Records, in one sequence, when each item's work finished and when it was
// emitted, and on which threads.
struct Trace {
  std::mutex mutex;
  std::vector<std::string> events;
  std::set<std::thread::id> workThreads;
  std::set<std::thread::id> emitThreads;

  void Finished(std::size_t i) {
    const std::lock_guard lock(mutex);
    events.push_back("work " + std::to_string(i));
    workThreads.insert(std::this_thread::get_id());
  }
  void Emitted(std::size_t i) {
    const std::lock_guard lock(mutex);
    events.push_back("emit " + std::to_string(i));
    emitThreads.insert(std::this_thread::get_id());
  }
};

TEST(RunInOrder, EmitsInInputOrderWhenTheFirstItemFinishesLast) {
  // Item 0 is the long one: it returns only when all the others are done, so
  // with two workers every other item finishes before it. Nothing may be
  // emitted before it, and then everything in input order.
  constexpr std::size_t kItems = 6;
  Counter othersDone;
  Trace trace;
  std::vector<std::size_t> emitted;
  RunInOrder(
      kItems, 2,
      [&](std::size_t i) {
        if (i == 0) {
          EXPECT_TRUE(othersDone.WaitFor(kItems - 1));
        }
        trace.Finished(i);
        if (i != 0) othersDone.Add();
        return i * 10;
      },
      [&](std::size_t i, ItemOutcome<std::size_t>&& outcome) {
        trace.Emitted(i);
        ASSERT_TRUE(outcome.result);
        EXPECT_EQ(*outcome.result, i * 10);
        emitted.push_back(i);
      });
  EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(trace.events[kItems - 1], "work 0") << "item 0 was meant to finish last";
  EXPECT_EQ(trace.events[kItems], "emit 0") << "an item was emitted before item 0 was done";
  EXPECT_EQ(trace.emitThreads, std::set{std::this_thread::get_id()});
  EXPECT_EQ(trace.workThreads.size(), 2U);
  EXPECT_FALSE(trace.workThreads.contains(std::this_thread::get_id()));
}

TEST(RunInOrder, EmitsEachItemAsSoonAsTheEarlierOnesAreDone) {
  // Item 1 waits for item 0 to be emitted: a runner that held results back
  // until the end would never get there.
  Counter firstEmitted;
  std::vector<std::size_t> emitted;
  RunInOrder(
      3, 2,
      [&](std::size_t i) {
        if (i == 1) {
          EXPECT_TRUE(firstEmitted.WaitFor(1)) << "item 0 was not emitted in time";
        }
        return i;
      },
      [&](std::size_t i, ItemOutcome<std::size_t>&&) {
        emitted.push_back(i);
        if (i == 0) firstEmitted.Add();
      });
  EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(RunInOrder, AnExceptionBecomesTheItemsErrorAndTheRunGoesOn) {
  std::vector<std::string> seen;
  RunInOrder(
      4, 2,
      [](std::size_t i) -> std::string {
        if (i == 1) throw std::runtime_error("the table has no numbers");
        if (i == 2) throw 42;
        return "table " + std::to_string(i);
      },
      [&](std::size_t, ItemOutcome<std::string>&& outcome) {
        EXPECT_NE(outcome.result.has_value(), !outcome.error.empty());
        seen.push_back(outcome.result ? *outcome.result : "error: " + outcome.error);
      });
  EXPECT_EQ(seen,
            (std::vector<std::string>{"table 0", "error: the table has no numbers",
                                      "error: " + std::string(kUnknownWorkError), "table 3"}));
}

TEST(RunInOrder, UsesNoMoreThreadsThanItems) {
  Trace trace;
  std::vector<std::size_t> emitted;
  RunInOrder(
      3, 16,
      [&](std::size_t i) {
        trace.Finished(i);
        return i;
      },
      [&](std::size_t i, ItemOutcome<std::size_t>&&) { emitted.push_back(i); });
  EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_LE(trace.workThreads.size(), 3U);
}

TEST(RunInOrder, ZeroItemsCallNothing) {
  int calls = 0;
  RunInOrder(
      0, 2, [&](std::size_t) { return ++calls; },
      [&](std::size_t, ItemOutcome<int>&&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(RunInOrder, AnExceptionFromEmitPropagatesAfterTheWorkersStop) {
  // Items 2 and later are still at work, or waiting to be taken, when emit
  // throws; the runner must stop and join its workers rather than leave them
  // running on a schedule that goes out of scope (which the sanitizers see).
  Counter thrown;
  auto run = [&] {
    RunInOrder(
        50, 2,
        [&](std::size_t i) {
          if (i >= 2) {
            EXPECT_TRUE(thrown.WaitFor(1));
          }
          return i;
        },
        [&](std::size_t, ItemOutcome<std::size_t>&&) {
          thrown.Add();
          throw std::runtime_error("standard output is closed");
        });
  };
  EXPECT_THROW(run(), std::runtime_error);
}

TEST(DefaultJobs, IsAtLeastOne) {
  EXPECT_GE(DefaultJobs(), 1);
}

}  // namespace
}  // namespace kalvory
