// Runs independent tasks on several threads and hands their results to one
// consumer in task order, so the output never depends on the number of
// threads.  At most a bounded window of results waits at any time: memory
// stays flat however many tasks there are.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sweep {

template <class Result, class Compute, class Consume>
void run_ordered(std::size_t n, unsigned jobs, Compute compute, Consume consume) {
  if (jobs <= 1 || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) consume(i, compute(i));
    return;
  }
  const std::size_t window = static_cast<std::size_t>(jobs) * 8;
  std::vector<std::optional<Result>> slots(window);
  std::mutex m;
  std::condition_variable ready, room;
  std::size_t next = 0, consumed = 0;
  bool stop = false;
  std::exception_ptr failure;

  auto worker = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(m);
        room.wait(lock, [&] { return stop || next >= n || next < consumed + window; });
        if (stop || next >= n) return;
        i = next++;
      }
      std::optional<Result> r;
      try {
        r.emplace(compute(i));
      } catch (...) {
        std::lock_guard lock(m);
        if (!failure) failure = std::current_exception();
        stop = true;
        ready.notify_all();
        room.notify_all();
        return;
      }
      std::lock_guard lock(m);
      slots[i % window] = std::move(r);
      ready.notify_all();
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = jobs < n ? jobs : static_cast<unsigned>(n);
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);

  try {
    for (std::size_t i = 0; i < n; ++i) {
      std::optional<Result> r;
      {
        std::unique_lock lock(m);
        ready.wait(lock, [&] { return stop || slots[i % window].has_value(); });
        if (stop && !slots[i % window]) break;
        r = std::move(slots[i % window]);
        slots[i % window].reset();
        ++consumed;
        room.notify_all();
      }
      consume(i, std::move(*r));
    }
  } catch (...) {
    {
      std::lock_guard lock(m);
      stop = true;
      room.notify_all();
    }
    for (auto& t : threads) t.join();
    throw;
  }
  for (auto& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sweep
