// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ordered_runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kalvory {

int DefaultJobs() {
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

namespace {

// What the workers and the emitting thread share; every member is guarded by
// `mutex`.
struct Schedule {
  explicit Schedule(std::size_t count) : done(count, false) {}

  std::mutex mutex;
  std::condition_variable nextDone;  // signalled when the item `waitingFor` is done
  std::vector<bool> done;
  std::size_t next = 0;        // the next item a worker takes
  std::size_t waitingFor = 0;  // the item the emitting thread waits for
  bool stopping = false;       // no more items are taken
};

void WorkUntilNoneLeft(Schedule& schedule, const std::function<void(std::size_t)>& work) {
  for (;;) {
    std::size_t item = 0;
    {
      const std::lock_guard lock(schedule.mutex);
      if (schedule.stopping || schedule.next == schedule.done.size()) return;
      item = schedule.next++;
    }
    work(item);
    bool awaited = false;
    {
      const std::lock_guard lock(schedule.mutex);
      schedule.done[item] = true;
      awaited = item == schedule.waitingFor;
    }
    // Only the awaited item wakes the emitting thread: the ones after it are
    // picked up in the same wake-up, and earlier ones are already emitted.
    if (awaited) schedule.nextDone.notify_one();
  }
}

}  // namespace

void RunIndicesInOrder(std::size_t count, int jobs, const std::function<void(std::size_t)>& work,
                       const std::function<void(std::size_t)>& emit) {
  if (count == 0) return;
  Schedule schedule(count);
  const std::size_t threadCount = std::min(count, static_cast<std::size_t>(std::max(jobs, 1)));
  std::vector<std::jthread> threads;
  try {
    threads.reserve(threadCount);
    for (std::size_t t = 0; t < threadCount; ++t) {
      threads.emplace_back([&schedule, &work] { WorkUntilNoneLeft(schedule, work); });
    }
    std::size_t emitted = 0;
    while (emitted < count) {
      std::size_t ready = emitted;
      {
        std::unique_lock lock(schedule.mutex);
        schedule.waitingFor = emitted;
        schedule.nextDone.wait(lock, [&] { return schedule.done[emitted]; });
        while (ready < count && schedule.done[ready]) ++ready;
      }
      // Emitting without the lock lets the workers go on meanwhile.
      for (; emitted < ready; ++emitted) emit(emitted);
    }
  } catch (...) {
    {
      const std::lock_guard lock(schedule.mutex);
      schedule.stopping = true;
    }
    threads.clear();  // joins the workers once their current items are done
    throw;
  }
}

}  // namespace kalvory
