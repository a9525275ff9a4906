/*
 * Runs tasks on a fixed set of worker threads and, through RunOrderedWork, works items side by
 * side while the calling thread prepares them and reports them in order. TaskPool guards its
 * queue, busy and capacity counts, stop flag, reservation flag and first error with one mutex, and
 * notifies all waiters on each change. A worker takes a task only while no outside thread is
 * reserving a core and fewer cores are busy than exist. Each worker runs under the creating
 * thread's floating-point mode.
 */
#include "estimation/worker_pool.h"

#include <algorithm>
#include <climits>
#include <string>

#include "common/fp_mode.h"
#include "estimation/age_variables.h"

namespace estimation {

TaskPool::TaskPool(int threads) {
  // Workers take the creator's floating-point mode, so their arithmetic matches the calling
  // thread's.
  const unsigned fpMode = common::CurrentFpMode();
  threads_.reserve(static_cast<std::size_t>(std::max(threads, 0)));
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back(&TaskPool::WorkerLoop, this, i, fpMode);
      // Capacity counts only threads that really started, under the lock because running workers
      // already read it.
      std::lock_guard<std::mutex> lock(m_);
      ++capacity_;
    } catch (...) {
      break;  // the system gives no more threads: work with those it gave
    }
  }
}

TaskPool::~TaskPool() { Join(); }

void TaskPool::Join() {
  Stop();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void TaskPool::Submit(TaskRank rank, Task task) {
  {
    std::lock_guard<std::mutex> lock(m_);
    queue_.push(Waiting{rank, seq_++, std::move(task)});
  }
  changed_.notify_all();
}

bool TaskPool::ReserveCore(std::chrono::milliseconds patience) {
  std::unique_lock<std::mutex> lock(m_);
  reserving_ = true;
  // While reserving_ is set no worker takes a new task, so the next freed core goes to this caller
  // instead of queued work; the caller gives up after patience.
  const bool got = changed_.wait_for(lock, patience, [&] { return busy_ < capacity_; });
  reserving_ = false;
  if (got) ++busy_;
  lock.unlock();
  changed_.notify_all();  // workers held back by the reservation may go on
  return got;
}

void TaskPool::ReleaseCore() {
  {
    std::lock_guard<std::mutex> lock(m_);
    --busy_;
  }
  changed_.notify_all();
}

void TaskPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  changed_.notify_all();
}

std::exception_ptr TaskPool::Error() {
  std::lock_guard<std::mutex> lock(m_);
  return error_;
}

void TaskPool::WorkerLoop(int worker, unsigned fpMode) {
  common::SetFpMode(fpMode);
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(m_);
      changed_.wait(lock, [&] {
        return stop_ || (!queue_.empty() && !reserving_ && busy_ < capacity_);
      });
      // Stop wins over queued work: once it is set, tasks still waiting are never run.
      if (stop_) return;
      // top() is const: the task is moved out just before the pop.
      task = std::move(const_cast<Waiting&>(queue_.top()).task);
      queue_.pop();
      ++busy_;
    }
    try {
      task(worker);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_);
      // Only the first exception is kept, and setting stop_ keeps any further task from starting.
      if (!error_) error_ = std::current_exception();
      stop_ = true;
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      --busy_;
    }
    changed_.notify_all();
  }
}

int ThreadsSetting(const char* value) {
  if (value == nullptr || *value == '\0') {
    // An unset or empty setting uses every core the system reports, or 1 when it reports none.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, static_cast<unsigned>(INT_MAX)));
  }
  const std::string text(value);
  bool whole = true;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      whole = false;
      break;
    }
    const int d = c - '0';
    // This saturates instead of overflowing: "99999999999" gives INT_MAX.
    n = n > (INT_MAX - d) / 10 ? INT_MAX : 10 * n + d;  // more than anyone can use: the most
  }
  // Any non-digit, including a sign, fails, as does 0 or an empty text; "+4" and "0" both throw.
  if (!whole || n < 1)
    throw StopError(std::string(kThreadsVariable) + "=\"" + text +
                    "\": the number of threads must be a whole number of at least 1 (unset it "
                    "to use every core)");
  return n;
}

namespace {

// Items run in order on the calling thread as worker 0, each reported finished right after its
// Work.
void RunOnCallingThread(int count, const OrderedWork& w) {
  for (int item = 0; item < count; ++item) {
    w.Prepare(item);
    w.Work(item, 0);
    w.Finished(item + 1);
  }
}

// Items worked so far, and the first failure of a worked item.
struct Progress {
  std::mutex m;
  std::condition_variable grew;
  int done = 0;
  std::exception_ptr error;  // the first exception of a Work step
};

}  // namespace

int RunOrderedWork(int count, int threads, const OrderedWork& work) {
  if (count <= 0) return 0;
  Progress p;
  std::exception_ptr error;
  int workers = 0;
  {
    TaskPool pool(threads);
    workers = pool.Workers();
    // The calling thread then counts as the single worker, hence the return of 1.
    if (workers == 0) {
      RunOnCallingThread(count, work);
      return 1;
    }
    int reported = 0;
    const auto report = [&](int upTo) {
      while (reported < upTo) work.Finished(++reported);
    };
    try {
      for (int item = 0; item < count; ++item) {
        // Prepare runs on the calling thread in item order and finishes before its item is
        // submitted.
        work.Prepare(item);
        int done = 0;
        {
          std::lock_guard<std::mutex> lock(p.m);
          // After a failed item, no further item is prepared or submitted.
          if (p.error) break;
          done = p.done;
        }
        // The lambda holds p and work by reference; p is declared before the pool, so it outlives
        // every worker.
        pool.Submit({0, item}, [&p, &work, item](int worker) {
          std::exception_ptr failure;
          try {
            work.Work(item, worker);
          } catch (...) {
            failure = std::current_exception();
          }
          std::lock_guard<std::mutex> lock(p.m);
          if (failure && !p.error) p.error = failure;
          if (!failure) ++p.done;
          p.grew.notify_all();
        });
        // Finished is called only from the calling thread, once for each count from 1 upward.
        report(done);
      }
      while (reported < count) {
        int done = 0;
        {
          std::unique_lock<std::mutex> lock(p.m);
          p.grew.wait(lock, [&] { return p.done > reported || p.error; });
          if (p.error) break;
          done = p.done;
        }
        report(done);
      }
    } catch (...) {
      error = std::current_exception();
    }
    // The pool's destructor then joins the workers, so no task touches p or work after this block.
    pool.Stop();
  }  // every worker has ended here
  // An exception from the calling thread's own steps takes precedence over a worker's.
  if (!error) error = p.error;
  if (error) std::rethrow_exception(error);
  return workers;
}

}  // namespace estimation
