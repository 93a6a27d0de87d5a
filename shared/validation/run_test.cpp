#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sweep {
namespace {

// A run that does not end is a failure of its own, reported at once rather
// than at the suite's timeout.
class Deadline {
 public:
  explicit Deadline(const char* what) : what_(what), watch_([this] {
    std::unique_lock lock(m_);
    if (!done_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s: the run did not end within 10 s\n", what_);
      std::fflush(stderr);
      std::_Exit(1);
    }
  }) {}
  ~Deadline() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    done_cv_.notify_all();
    watch_.join();
  }

 private:
  const char* what_;
  std::mutex m_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watch_;
};

void pause_us(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// Rows in task order, each its own task's, whatever the delays: tasks and
// the consumer pause at random, some tasks far longer than the others, so
// that workers run ahead to the end of the reorder window (8 slots a job)
// while the consumer waits, and the consumer lags while results pile up.
TEST(RunOrdered, RowsComeInTaskOrderWhateverTheDelays) {
  for (const unsigned jobs : {1u, 2u, 3u, 8u}) {
    const std::size_t window = 8 * jobs;
    const std::size_t n = 6 * window + 5;
    std::vector<int> compute_delay(n), consume_delay(n);
    std::mt19937 gen(jobs);
    std::uniform_int_distribution<int> small(0, 200);
    for (std::size_t i = 0; i < n; ++i) {
      compute_delay[i] = small(gen) + (i % window == 1 ? 5000 : 0);
      consume_delay[i] = small(gen) + (i % (window + 1) == 0 ? 3000 : 0);
    }
    std::atomic<long> waiting{0}, most_waiting{0};
    std::vector<std::size_t> order;
    Deadline deadline("ordered run");
    run_ordered<std::string>(
        n, jobs,
        [&](std::size_t i) {
          pause_us(compute_delay[i]);
          const long w = ++waiting;
          for (long m = most_waiting.load(); w > m && !most_waiting.compare_exchange_weak(m, w);) {
          }
          return "row " + std::to_string(i);
        },
        [&](std::size_t i, std::string row) {
          --waiting;
          EXPECT_EQ(row, "row " + std::to_string(i)) << jobs << " jobs";
          order.push_back(i);
          pause_us(consume_delay[i]);
        });
    ASSERT_EQ(order.size(), n) << jobs << " jobs";
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(order[i], i) << jobs << " jobs";
    // Results computed and not yet consumed: at most the window, and one
    // more that a worker has formed but not yet handed over.
    if (jobs > 1) {
      EXPECT_LE(most_waiting.load(), static_cast<long>(window) + static_cast<long>(jobs)) << jobs;
    }
  }
}

// While the consumer holds a row, the workers run ahead exactly to the end of
// the window and no further: one task more would land in the slot of a row
// not yet handed over.  The consumer waits for the window to fill (all of it
// can be computed) and then gives the workers time to overrun it; a wrong row
// ends the run at once instead of leaving it waiting for a slot.
TEST(RunOrdered, AStalledConsumerHoldsTheWorkersAtTheWindow) {
  for (const unsigned jobs : {2u, 3u, 8u}) {
    const std::size_t window = 8 * jobs;
    const std::size_t n = 3 * window;
    std::mutex m;
    std::condition_variable started_cv;
    std::size_t started = 0, highest = 0;
    Deadline deadline("ordered run with a stalled consumer");
    try {
      run_ordered<std::size_t>(
          n, jobs,
          [&](std::size_t i) {
            {
              std::lock_guard lock(m);
              ++started;
              highest = std::max(highest, i);
            }
            started_cv.notify_all();
            return i;
          },
          [&](std::size_t i, std::size_t row) {
            if (row != i) throw std::runtime_error("row " + std::to_string(row) + " in place of " + std::to_string(i));
            if (i != 0) return;
            // Row 0 taken: tasks 1 .. window may run, task window + 1 may not.
            std::unique_lock lock(m);
            ASSERT_TRUE(started_cv.wait_for(lock, std::chrono::seconds(5), [&] { return started >= window + 1; }))
                << jobs << " jobs: " << started << " tasks started";
            started_cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return started > window + 1; });
            EXPECT_EQ(highest, window) << jobs << " jobs";
          });
    } catch (const std::runtime_error& e) {
      ADD_FAILURE() << jobs << " jobs: " << e.what();
    }
  }
}

// A task that throws: its exception reaches the caller, soon, and the rows
// before it are the ones consumed (in order, none after it).
TEST(RunOrdered, ATaskThatThrowsEndsTheRunWithItsException) {
  for (const unsigned jobs : {1u, 8u}) {
    for (const std::size_t bad : {std::size_t{0}, std::size_t{37}, std::size_t{199}}) {
      std::vector<std::size_t> order;
      Deadline deadline("run with a throwing task");
      try {
        run_ordered<std::size_t>(
            200, jobs,
            [&](std::size_t i) {
              pause_us(static_cast<int>(i % 7) * 30);
              if (i == bad) throw std::runtime_error("task " + std::to_string(i));
              return i;
            },
            [&](std::size_t i, std::size_t r) {
              EXPECT_EQ(r, i);
              order.push_back(i);
            });
        ADD_FAILURE() << jobs << " jobs, task " << bad << ": the run ended without the exception";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "task " + std::to_string(bad)) << jobs << " jobs";
      }
      EXPECT_LE(order.size(), bad) << jobs << " jobs, task " << bad;
      for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
      if (jobs == 1) {
        EXPECT_EQ(order.size(), bad);
      }
    }
  }
}

// The consumer's exception (a write error, say) ends the run as well, with
// the workers stopped and joined.
TEST(RunOrdered, AConsumerThatThrowsEndsTheRun) {
  for (const unsigned jobs : {1u, 8u}) {
    std::atomic<int> computed{0};
    Deadline deadline("run with a throwing consumer");
    EXPECT_THROW(run_ordered<int>(
                     1000, jobs,
                     [&](std::size_t i) {
                       ++computed;
                       return static_cast<int>(i);
                     },
                     [&](std::size_t i, int) {
                       if (i == 5) throw std::runtime_error("cannot write");
                     }),
                 std::runtime_error);
    // No worker runs on past the window once the consumer has stopped.
    EXPECT_LE(computed.load(), 6 + 8 * static_cast<int>(jobs) + static_cast<int>(jobs)) << jobs << " jobs";
  }
}

}  // namespace
}  // namespace sweep
