/*
 * Runs small jobs through WorkerThread and joins them, checking that the job runs whichever
 * processors it should avoid and that its exception reaches the joiner just once.
 */
#include "worker_thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>

namespace cfconv {
namespace {

// The processors to avoid are a hint: with every allowed processor avoided the job still runs.
TEST(WorkerThread, RunsItsJobWhateverItAvoids) {
  std::atomic<int> runs{0};
  const int here = CurrentProcessor();
  WorkerThread::Start([&] { ++runs; }, {here})->Join();
  WorkerThread::Start([&] { ++runs; }, {})->Join();

  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  // A new thread inherits this one-processor mask, so avoiding the same processor leaves it no
  // other.
  CPU_SET(here, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  WorkerThread::Start([&] { ++runs; }, {here})->Join();
  // Later tests may run on this thread, so its full mask must come back.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(runs.load(), 3);
}

TEST(WorkerThread, JoinThrowsWhatTheJobThrewOnce) {
  auto thread = WorkerThread::Start([] { throw std::runtime_error("no"); }, {CurrentProcessor()});
  ASSERT_TRUE(thread);
  EXPECT_THROW(thread->Join(), std::runtime_error);
  // The first Join already delivered the exception; repeating it must be harmless.
  EXPECT_NO_THROW(thread->Join());
}

}  // namespace
}  // namespace cfconv
