// Worker threads for the independent parts of the work, while the calling
// thread keeps the serial parts: the preparation of work in a fixed order
// and the reporting of progress.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace estimation {

// The environment variable that sets the number of threads of the search.
inline constexpr const char* kThreadsVariable = "TAVIMORELUND_THREADS";

// Number of threads for a value of that variable: unset (nullptr) or empty
// gives the machine's hardware concurrency (at least 1), a whole number of
// at least 1 gives itself; anything else is a StopError naming the variable
// and the value.
int ThreadsSetting(const char* value);

// Rank of a waiting task: the lowest runs first (equal ranks in the order
// they were queued).
struct TaskRank {
  long long Major = 0;
  long long Minor = 0;
  auto operator<=>(const TaskRank&) const = default;
};

// A fixed set of worker threads, each started in the creating thread's
// floating-point mode, taking queued tasks by rank. At most Workers() tasks
// and reservations of the creating thread run at any time, so that the
// pool never asks for more cores than it has threads.
class TaskPool {
 public:
  using Task = std::function<void(int worker)>;

  // Starts up to `threads` workers; fewer when the system gives fewer
  // (Workers() says how many, possibly 0).
  explicit TaskPool(int threads);
  // Drops the tasks that have not started, waits for the running ones.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  int Workers() const { return static_cast<int>(threads_.size()); }

  void Submit(TaskRank rank, Task task);

  // The creating thread takes one of the cores for work of its own: the
  // next core that frees goes to it before any waiting task. False when
  // none freed within `patience` (the pool has workers).
  bool ReserveCore(std::chrono::milliseconds patience);
  void ReleaseCore();

  // No task starts any more; running tasks end as they do.
  void Stop();

  // Stop(), then waits until every worker has ended. After it no task of
  // this pool runs, so what the tasks use may go; a task that submits
  // while the pool stops only queues a task that never starts.
  void Join();

  // The first exception that escaped a task (the pool then stops), or null.
  std::exception_ptr Error();

 private:
  struct Waiting {
    TaskRank rank;
    long long seq;
    Task task;
    bool operator>(const Waiting& o) const {
      return rank != o.rank ? rank > o.rank : seq > o.seq;
    }
  };
  void WorkerLoop(int worker, unsigned fpMode);

  std::mutex m_;
  std::condition_variable changed_;
  std::priority_queue<Waiting, std::vector<Waiting>, std::greater<>> queue_;
  long long seq_ = 0;
  int capacity_ = 0;         // workers started
  int busy_ = 0;             // running tasks and reservations
  bool reserving_ = false;   // the creating thread waits for a core
  bool stop_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

struct OrderedWork {
  // On the calling thread, for items 0, 1, ..., count - 1 in this order.
  std::function<void(int item)> Prepare;
  // On worker `worker` (0 .. threads - 1), after Prepare(item) has
  // returned; each worker works one item at a time.
  std::function<void(int item, int worker)> Work;
  // On the calling thread, for n = 1, 2, ..., count in this order, once n
  // items have been worked.
  std::function<void(int n)> Finished;
};

// Runs count items on `threads` worker threads of a TaskPool, items taken
// in order. The first exception of any step stops the handing out of
// items; once every worker has ended it is rethrown on the calling thread.
// When no thread can be started the calling thread works the items itself,
// one after the other. Returns the number of threads the items were handed
// to: the workers started, 1 for the calling thread alone, 0 when there was
// no item.
int RunOrderedWork(int count, int threads, const OrderedWork& work);

}  // namespace estimation
