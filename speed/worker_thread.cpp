#include "speed/worker_thread.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace cfconv {

int CurrentProcessor() { return sched_getcpu(); }

unsigned ProcessorsToRunOn() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

struct WorkerThread::State {
  std::mutex giving;
  std::condition_variable given;
  bool hasJob = false;  // the job is there (perhaps empty: nothing to do)
  std::function<void()> job;
  std::exception_ptr failure;
  cpu_set_t allowed{};  // the starter's processors, given back once the thread runs
  bool narrowed = false;
  pthread_t thread{};
  bool joinable = false;
};

void* WorkerThread::Run(void* argument) {
  auto& state = *static_cast<State*>(argument);
  pthread_setname_np(pthread_self(), "cfconv-worker");  // told apart in top and perf
  if (state.narrowed) pthread_setaffinity_np(pthread_self(), sizeof state.allowed, &state.allowed);
  {
    std::unique_lock<std::mutex> lock(state.giving);
    state.given.wait(lock, [&] { return state.hasJob; });
  }
  try {
    if (state.job) state.job();
  } catch (...) {
    state.failure = std::current_exception();
  }
  return nullptr;
}

std::unique_ptr<WorkerThread> WorkerThread::Start(std::function<void()> job, std::initializer_list<int> avoid) {
  auto thread = StartWaiting(avoid);
  if (thread) thread->Give(std::move(job));
  return thread;
}

void WorkerThread::Give(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(state_->giving);
    if (state_->hasJob) return;
    state_->job = std::move(job);
    state_->hasJob = true;
  }
  state_->given.notify_one();
}

std::unique_ptr<WorkerThread> WorkerThread::StartWaiting(std::initializer_list<int> avoid) {
  // A thread gets a malloc arena of its own, which glibc grows by a change of the page table
  // (mprotect) every 128 KiB it needs beyond what it holds: dozens of system calls for the
  // check's findings. Growing by 1 MiB at a time makes that a few; the pages are only made
  // real when touched.
  static std::once_flag padded;
  std::call_once(padded, [] { mallopt(M_TOP_PAD, 1 << 20); });
  auto state = std::make_unique<State>();
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  // Narrowed only when some processor is left, and only as a hint: a failure starts it anywhere.
  if (sched_getaffinity(0, sizeof state->allowed, &state->allowed) == 0) {
    cpu_set_t start = state->allowed;
    for (int processor : avoid)
      if (processor >= 0 && processor < CPU_SETSIZE) CPU_CLR(processor, &start);
    if (CPU_COUNT(&start) > 0 && CPU_COUNT(&start) < CPU_COUNT(&state->allowed))
      state->narrowed = pthread_attr_setaffinity_np(&attributes, sizeof start, &start) == 0;
  }
  const int error = pthread_create(&state->thread, &attributes, Run, state.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return nullptr;
  state->joinable = true;
  return std::unique_ptr<WorkerThread>(new WorkerThread(std::move(state)));
}

WorkerThread::WorkerThread(std::unique_ptr<State> state) : state_(std::move(state)) {}

WorkerThread::~WorkerThread() {
  if (state_ && state_->joinable) {
    Give({});
    pthread_join(state_->thread, nullptr);
  }
}

void WorkerThread::Join() {
  if (state_->joinable) {
    Give({});
    pthread_join(state_->thread, nullptr);
    state_->joinable = false;
  }
  if (state_->failure) std::rethrow_exception(std::exchange(state_->failure, nullptr));
}

}  // namespace cfconv
