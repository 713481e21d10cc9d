// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kalvory {

// The number of tables a batch fits at a time when --jobs is not given: one
// per hardware thread, and 1 when the system cannot tell.
int DefaultJobs();

// Runs work(i) for every index i from 0 to count - 1 on up to `jobs` threads
// of its own (never more threads than indices, at least one), and calls
// emit(i) on the calling thread for i = 0, 1, 2, ... in that order, each as
// soon as work(0) to work(i) have all returned, whatever the order in which
// they finish. The calling thread sleeps while it waits; nothing spins.
//
// `work` runs concurrently with itself and with `emit`, so it must touch only
// what belongs to its index; it must not throw (RunInOrder below makes sure).
// When `emit` throws, no further work is started, the threads finish the
// items they are on and are joined, and the exception propagates; so does the
// std::system_error of a thread that cannot be started.
void RunIndicesInOrder(std::size_t count, int jobs, const std::function<void(std::size_t)>& work,
                       const std::function<void(std::size_t)>& emit);

// The error of an item whose work threw something that is not a
// std::exception, so that it has no text of its own.
inline constexpr std::string_view kUnknownWorkError = "an unexpected error without a description";

// What the work on one item gave: its result, or the text of the exception
// that it threw (what() of a std::exception).
template <typename Result>
struct ItemOutcome {
  std::optional<Result> result;
  std::string error;  // set exactly when `result` is not
};

// RunIndicesInOrder with results: work(i) returns a Result, and
// emit(i, ItemOutcome<Result>&&) receives it in input order. An exception
// thrown by work(i) becomes the outcome's error and never ends the run. Each
// result is released once it has been emitted.
template <typename Work, typename Emit>
void RunInOrder(std::size_t count, int jobs, Work&& work, Emit&& emit) {
  using Result = std::invoke_result_t<Work&, std::size_t>;
  std::vector<ItemOutcome<Result>> outcomes(count);
  RunIndicesInOrder(
      count, jobs,
      [&](std::size_t i) {
        try {
          outcomes[i].result.emplace(work(i));
        } catch (const std::exception& e) {
          outcomes[i].error = e.what();
        } catch (...) {
          outcomes[i].error = kUnknownWorkError;
        }
      },
      [&](std::size_t i) {
        ItemOutcome<Result> outcome = std::exchange(outcomes[i], {});
        emit(i, std::move(outcome));
      });
}

}  // namespace kalvory
