/*
 * Runs a job on a pthread of its own, started away from the processors the caller names where that
 * is possible. The thread works on a heap State that the WorkerThread owns, so both Join and the
 * destructor wait for it; only Join passes on the job's exception.
 */
#include "worker_thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace cfconv {

int CurrentProcessor() { return sched_getcpu(); }

unsigned ProcessorsToRunOn() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  // hardware_concurrency may return 0, hence the floor of 1.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

struct WorkerThread::State {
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
  // An exception leaving the thread's start function would end the process, so it is kept for
  // Join.
  try {
    state.job();
  } catch (...) {
    state.failure = std::current_exception();
  }
  return nullptr;
}

std::unique_ptr<WorkerThread> WorkerThread::Start(std::function<void()> job, std::initializer_list<int> avoid) {
  auto state = std::make_unique<State>();
  state->job = std::move(job);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  // Narrowed only when some processor is left, and only as a hint: a failure starts it anywhere.
  if (sched_getaffinity(0, sizeof state->allowed, &state->allowed) == 0) {
    cpu_set_t start = state->allowed;
    for (int processor : avoid)
      if (processor >= 0 && processor < CPU_SETSIZE) CPU_CLR(processor, &start);
    // Processors 0 to 3 with 2 avoided leave 0, 1 and 3; with none removed or none left, no mask
    // is set.
    if (CPU_COUNT(&start) > 0 && CPU_COUNT(&start) < CPU_COUNT(&state->allowed))
      state->narrowed = pthread_attr_setaffinity_np(&attributes, sizeof start, &start) == 0;
  }
  const int error = pthread_create(&state->thread, &attributes, Run, state.get());
  pthread_attr_destroy(&attributes);
  // On null the job has not run, and its state is freed here.
  if (error != 0) return nullptr;
  state->joinable = true;
  return std::unique_ptr<WorkerThread>(new WorkerThread(std::move(state)));
}

WorkerThread::WorkerThread(std::unique_ptr<State> state) : state_(std::move(state)) {}

WorkerThread::~WorkerThread() {
  if (state_ && state_->joinable) pthread_join(state_->thread, nullptr);
}

void WorkerThread::Join() {
  if (state_->joinable) {
    pthread_join(state_->thread, nullptr);
    state_->joinable = false;
  }
  // Read only after the join, so it needs no lock; exchange empties it, and a second Join does not
  // throw again.
  if (state_->failure) std::rethrow_exception(std::exchange(state_->failure, nullptr));
}

}  // namespace cfconv
