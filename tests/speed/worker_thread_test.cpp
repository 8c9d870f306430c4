#include "speed/worker_thread.h"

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
  CPU_SET(here, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  WorkerThread::Start([&] { ++runs; }, {here})->Join();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(runs.load(), 3);
}

TEST(WorkerThread, JoinThrowsWhatTheJobThrewOnce) {
  auto thread = WorkerThread::Start([] { throw std::runtime_error("no"); }, {CurrentProcessor()});
  ASSERT_TRUE(thread);
  EXPECT_THROW(thread->Join(), std::runtime_error);
  EXPECT_NO_THROW(thread->Join());
}

// A thread started ahead runs the first job it is given, once; one never given a job ends when
// it is joined or let go, instead of waiting for ever.
TEST(WorkerThread, WaitingThreadRunsTheJobItIsGivenOrEnds) {
  std::atomic<int> runs{0};
  auto thread = WorkerThread::StartWaiting({CurrentProcessor()});
  ASSERT_TRUE(thread);
  thread->Give([&] { runs += 1; });
  thread->Give([&] { runs += 10; });
  thread->Join();
  EXPECT_EQ(runs.load(), 1);

  WorkerThread::StartWaiting({})->Join();
  { auto unused = WorkerThread::StartWaiting({}); }
  auto failing = WorkerThread::StartWaiting({});
  failing->Give([] { throw std::runtime_error("no"); });
  EXPECT_THROW(failing->Join(), std::runtime_error);
}

}  // namespace
}  // namespace cfconv
