// A thread for work beside the caller's, started where it can run at once.
#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>

namespace cfconv {

// The processor the calling thread runs on, or -1 when the system does not say.
int CurrentProcessor();

// How many processors the calling thread may run on (taskset and cgroups narrow it; the
// hardware's count does not), at least 1.
unsigned ProcessorsToRunOn();

// A thread running one job. It starts on a processor other than the ones to avoid (its
// starter's, say), where the system allows it, and may move anywhere once it runs: a new
// thread otherwise starts on its starter's processor, and one of the two can wait a
// millisecond before the scheduler moves the other away. Join (or the destructor) waits for
// it; Join throws what the job threw.
class WorkerThread {
 public:
  // The job on a thread of its own; nullptr when no thread can be made.
  static std::unique_ptr<WorkerThread> Start(std::function<void()> job, std::initializer_list<int> avoid);
  // A thread that waits for its job (Give): started before the job is known, so that its start
  // overlaps the caller's work meanwhile. One never given a job ends at Join.
  static std::unique_ptr<WorkerThread> StartWaiting(std::initializer_list<int> avoid);

  // Hands a waiting thread its job; once.
  void Give(std::function<void()> job);

  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread();

  void Join();

 private:
  struct State;
  explicit WorkerThread(std::unique_ptr<State> state);
  static void* Run(void* state);
  std::unique_ptr<State> state_;
};

}  // namespace cfconv
