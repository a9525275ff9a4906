#include "estimation/parallel_bootstrap.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "common/fixed_format.h"
#include "common/signals.h"
#include "common/write_all.h"
#include "estimation/companion_run.h"
#include "estimation/estimation_pass.h"
#include "estimation/file_output.h"
#include "estimation/find_estimates.h"
#include "estimation/main_flow.h"
#include "estimation/pass_tables.h"
#include "estimation/replicate_writer.h"
#include "estimation/simulate.h"
#include "estimation/worker_pool.h"

namespace estimation {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kReplicateStarts = 100;  // random starts of a replicate's search
constexpr milliseconds kPoll(100);     // how often the calling thread looks for signals

std::size_t U(int i) { return static_cast<std::size_t>(i); }

enum class Channel { kProgram, kCompanion };

// State of one replicate on its way. The plan is written by the calling
// thread before the replicate's first task is queued and only read after
// that, but for the start plans, which the one worker that checks them may
// replace before the minimisations are queued. The rest is guarded by m.
struct Slot {
  int rep = 0;
  std::string dir;  // its own folder, ending in "/"
  long long serial = 0;

  std::string sampleText;
  SampleRoster roster;
  PassTables counts;
  std::array<Ran2, 3> before;  // [s]: the stream before the start draws of sex s
  std::array<StartPlan, 3> plans;
  Ran2 after;                  // the stream after the replicate

  std::atomic<bool> cancelled{false};  // set under the console's lock

  std::mutex m;
  pid_t pid = 0;                 // its companion while running
  bool companionStarted = false;
  bool searchReady = false;
  std::array<bool, 3> found{}, headed{}, ended{}, combined{};
  std::array<int, 3> done{}, shown{};
  std::array<LikelihoodTables, 3> tables;
  std::array<std::vector<double>, 3> factor;
  std::array<Table2<double>, 3> results;
  EstimateBlock est;
  PassResult result;
  std::exception_ptr error;
  bool finished = false;
};

// The console of the replicates in their order: what the replicate at the
// head writes goes out at once; what later ones write is held until their
// turn. The companion's output goes straight to standard output, as a
// companion that shares it would write it.
class OrderedConsole {
 public:
  OrderedConsole(std::ostream& out, int head) : out_(out), head_(head) {}

  void Write(const Slot& slot, Channel ch, const char* p, std::size_t n) {
    std::lock_guard<std::mutex> lock(m_);
    if (slot.cancelled) return;
    if (slot.rep == head_) {
      Emit(ch, p, n);
      return;
    }
    std::vector<Chunk>& held = held_[slot.rep];
    if (held.empty() || held.back().ch != ch) held.push_back({ch, std::string()});
    held.back().text.append(p, n);
  }
  void Write(const Slot& slot, Channel ch, const std::string& text) {
    Write(slot, ch, text.data(), text.size());
  }

  // The head replicate is done: the next one's text goes out, and from now
  // on it writes directly.
  void Advance() {
    std::lock_guard<std::mutex> lock(m_);
    ++head_;
    const auto it = held_.find(head_);
    if (it == held_.end()) return;
    for (const Chunk& c : it->second) Emit(c.ch, c.text.data(), c.text.size());
    held_.erase(it);
  }

  // A replicate whose plan is no longer valid: what it wrote is forgotten,
  // and nothing it writes later is kept.
  void Cancel(Slot& slot) {
    std::lock_guard<std::mutex> lock(m_);
    slot.cancelled = true;
    held_.erase(slot.rep);
  }

  // True once a write to the console failed; `brokenPipe` then tells
  // whether it failed on a closed pipe whose SIGPIPE was held back, which
  // would have ended a run on one thread.
  bool Lost(bool& brokenPipe) {
    std::lock_guard<std::mutex> lock(m_);
    brokenPipe = brokenPipe_;
    return lost_;
  }

 private:
  struct Chunk {
    Channel ch;
    std::string text;
  };

  void Emit(Channel ch, const char* p, std::size_t n) {
    if (lost_) return;
    bool written = true;
    if (ch == Channel::kProgram) {
      out_.write(p, static_cast<std::streamsize>(n));
      out_.flush();
      written = static_cast<bool>(out_);
    } else {
      out_.flush();
      std::cout.flush();
      written = common::WriteAll(STDOUT_FILENO, std::string_view(p, n)) == 0;
    }
    if (written) return;
    // The run stops at the calling thread's next look.
    lost_ = true;
    sigset_t pending;
    brokenPipe_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }

  std::mutex m_;
  std::ostream& out_;
  int head_;
  std::map<int, std::vector<Chunk>> held_;
  bool lost_ = false, brokenPipe_ = false;
};

// Blocks the signals that end a run in every thread the bootstrap starts,
// so that the calling thread alone takes them, ends the companions, removes
// the replicates' folder and then ends the process by the same signal.
// SIGPIPE is held back too: a console write on a closed pipe then fails in
// whichever thread made it, and the run ends the same way. A signal that
// the caller ignores (nohup, a background job of a script) is left alone:
// blocked, it would be kept and taken here instead of being dropped.
class InterruptGuard {
 public:
  InterruptGuard() {
    sigemptyset(&set_);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
      if (!common::SignalIgnored(sig)) sigaddset(&set_, sig);
    active_ = pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
  }
  ~InterruptGuard() { Restore(); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // A signal that has arrived (and is taken), or 0.
  int Pending() {
    if (!active_) return 0;
    const timespec now{0, 0};
    const int sig = sigtimedwait(&set_, nullptr, &now);
    return sig > 0 ? sig : 0;
  }

  void Restore() {
    if (active_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    active_ = false;
  }

  [[noreturn]] void EndBy(int sig) {
    signal(sig, SIG_DFL);
    Restore();
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);  // only if the signal did not end the process
  }

 private:
  sigset_t set_{}, old_{};
  bool active_ = false;
};

class SideBySideRun {
 public:
  SideBySideRun(AgeVariables& av, ReplicateStore& st, int threads)
      : av_(av), st_(st), threads_(threads), console_(*av.Console, 1) {}
  ~SideBySideRun() { Cleanup(); }
  SideBySideRun(const SideBySideRun&) = delete;
  SideBySideRun& operator=(const SideBySideRun&) = delete;

  bool Run();

 private:
  struct Replan {
    std::shared_ptr<Slot> slot;
    Ran2 after;
  };

  // Calling thread.
  bool Start();
  void Plan(int rep);
  void PlanSearches(Slot& slot);
  void HandleReplans();
  bool HeadFinished(int head);
  void Release(Slot& slot);
  void CommitFiles(Slot& slot);
  void Cancel(Slot& slot);
  void CheckInterrupt();
  void WaitForEvent();
  void Cleanup();

  // Workers.
  void RunCompanion(const std::shared_ptr<Slot>& slot);
  void PrepareSearches(const std::shared_ptr<Slot>& slot);
  void MinimiseStart(const std::shared_ptr<Slot>& slot, int s, int item, int worker);
  void Pump(Slot& slot);  // under slot.m
  void Fail(Slot& slot, std::exception_ptr e);
  void FinishLocked(Slot& slot);  // under slot.m
  void Notify();
  void InFlight(int change);
  StartMinimiser& Minimiser(int worker, const Slot& slot, int s);

  int K(int s) const { return av_.NumAgeClass[U(s)]; }
  int NCom(int s) const { return av_.SamplingPrbKnown == 1 ? 2 * K(s) - 1 : 3 * K(s) - 1; }

  AgeVariables& av_;
  ReplicateStore& st_;
  const int threads_;
  OrderedConsole console_;
  std::string companion_;
  std::string root_;
  std::string nameFolder_;  // the folder part of the output name, or ""
  std::array<int, 3> maxSize_{};
  SimuPopulation pop_;
  SimuSample sample_;
  std::map<int, std::shared_ptr<Slot>> slots_;  // by replicate, calling thread only
  long long serial_ = 0;
  bool planStopped_ = false;
  int next_ = 1;
  Ran2 lastAfter_;

  std::mutex cm_;  // guards the events below
  std::condition_variable event_;
  long long events_ = 0, seen_ = 0;
  std::vector<Replan> replans_;
  int inFlight_ = 0;

  struct WorkerMinimiser {
    long long key = -1;
    std::unique_ptr<StartMinimiser> sm;
  };
  std::vector<WorkerMinimiser> minimisers_;  // [worker], each used by its worker only
  std::unique_ptr<InterruptGuard> signals_;
  std::unique_ptr<TaskPool> pool_;  // last: its workers end before the rest goes
};

bool SideBySideRun::Start() {
  // Each companion writes its files under the output name from its own
  // folder: a name that leaves that folder (absolute, or climbing out by
  // "..") would give every replicate the same files.
  const fs::path name(AssignmentFileName(av_, 1));
  if (name.is_absolute()) return false;
  for (const fs::path& part : name)
    if (part == "..") return false;
  nameFolder_ = name.parent_path().string();
  companion_ = ResolveCompanionPath(av_.CrrtOS);
  if (companion_.empty()) return false;
  std::error_code ec;
  root_ = (fs::current_path(ec) / kReplicateScratch).string();
  if (ec) return false;
  fs::remove_all(root_, ec);  // left by a run that was killed
  if (!fs::create_directory(root_, ec) || ec) return false;
  for (int s = 1; s <= 2; ++s) maxSize_[U(s)] = SearchMaxSize(av_, 1, s, K(s));
  signals_ = std::make_unique<InterruptGuard>();  // before any thread starts
  pool_ = std::make_unique<TaskPool>(threads_);
  if (pool_->Workers() == 0) return false;
  av_.SideBySide.Threads = pool_->Workers();
  minimisers_.resize(U(pool_->Workers()));
  av_.SideBySide.MostInFlight = 0;
  av_.SideBySide.Replans = 0;
  return true;
}

bool SideBySideRun::Run() {
  if (!Start()) {
    Cleanup();
    return false;
  }
  const int n = st_.n;
  // Enough replicates ahead that every core has a companion to run while
  // earlier replicates wait for their minimisations.
  const int window = std::max(2, 3 * threads_);
  int head = 1;
  for (;;) {
    CheckInterrupt();
    // Every task catches its own failures; one that escaped is a bug.
    if (const std::exception_ptr e = pool_->Error()) std::rethrow_exception(e);
    while (head <= n && HeadFinished(head)) {
      Release(*slots_.at(head));
      slots_.erase(head);
      ++head;
    }
    if (head > n) break;
    if (next_ <= n && next_ < head + window && !planStopped_) {
      if (pool_->ReserveCore(kPoll)) {
        try {
          Plan(next_++);
        } catch (...) {
          pool_->ReleaseCore();
          throw;
        }
        pool_->ReleaseCore();
      }
      continue;
    }
    WaitForEvent();
  }
  av_.Rng = lastAfter_;
  Cleanup();
  return true;
}

void SideBySideRun::Plan(int rep) {
  auto slot = std::make_shared<Slot>();
  slot->rep = rep;
  slot->serial = serial_++;
  slot->dir = root_ + "/" + std::to_string(slot->serial) + "/";
  slots_[rep] = slot;
  if (rep % 5 == 0)
    console_.Write(*slot, Channel::kProgram, " Bootstraping Replicate=" + common::FmtInt(rep, 12) + "\n");
  try {
    Simulate(av_, pop_, sample_);
    std::ostringstream text;
    WriteSampleFile(text, av_, sample_);
    slot->sampleText = text.str();
    std::istringstream in(slot->sampleText);
    slot->roster = ReadSampleRoster(in, av_.SmplSize, av_.SamplingPrbKnown);
    CountSexAgeSize(slot->counts, slot->roster, av_.NumAgeClass);
    PlanSearches(*slot);
  } catch (...) {
    // Reported in its turn, after the replicates before it.
    std::lock_guard<std::mutex> lock(slot->m);
    slot->error = std::current_exception();
    slot->finished = true;
    planStopped_ = true;
    return;
  }
  pool_->Submit({0, rep}, [this, slot](int) { RunCompanion(slot); });
}

// The start draws of both searches, with the start test on tables that hold
// the sampled counts and no pair: the pairs do not enter the test.
void SideBySideRun::PlanSearches(Slot& slot) {
  const bool SKnown = av_.SamplingPrbKnown == 1;
  for (int s = 1; s <= 2; ++s) {
    PassTables pt = slot.counts;
    BuildPairTables(pt, slot.roster, {}, s, K(s));
    if (SKnown) pt.SamplingPrbPrt = av_.SamplingPrbPrior[U(s)];
    const LikelihoodTables tables = BuildLikelihoodTables(pt, SKnown, K(s));
    slot.before[U(s)] = av_.Rng;
    if (s == 1 && slot.rep == av_.SideBySide.DisturbPlanOf) av_.Rng.Next();
    slot.plans[U(s)] = PlanStarts(tables, av_.Rng, maxSize_[U(s)], kReplicateStarts);
  }
  slot.after = av_.Rng;
}

void SideBySideRun::RunCompanion(const std::shared_ptr<Slot>& slot) {
  if (slot->cancelled) return;
  try {
    std::error_code ec;
    if (!fs::create_directory(slot->dir, ec))
      throw StopError("Error in creating folder " + slot->dir + ": " +
                      std::strerror(ec ? ec.value() : EEXIST));
    // The folders of the output name, as the working folder holds them.
    if (!nameFolder_.empty()) {
      fs::create_directories(slot->dir + nameFolder_, ec);
      if (ec)
        throw StopError("Error in creating folder " + slot->dir + nameFolder_ + ": " +
                        std::strerror(ec.value()));
    }
    WriteWholeFile(slot->dir, "AgeSexGtype.dat", slot->sampleText);
    console_.Write(*slot, Channel::kProgram, PassHeading(slot->rep));
    {
      std::lock_guard<std::mutex> lock(slot->m);
      slot->companionStarted = true;
    }
    CompanionCallbacks cb;
    cb.Started = [&](pid_t pid) {
      InFlight(+1);
      std::lock_guard<std::mutex> lock(slot->m);
      slot->pid = pid;
      if (slot->cancelled) kill(pid, SIGKILL);
    };
    cb.Output = [&](const char* p, std::size_t n) { console_.Write(*slot, Channel::kCompanion, p, n); };
    cb.Ended = [&] {
      {
        std::lock_guard<std::mutex> lock(slot->m);
        slot->pid = 0;
      }
      InFlight(-1);
    };
    const int status = RunCompanionIn(companion_, slot->dir, cb);
    if (slot->cancelled) {
      fs::remove_all(slot->dir, ec);
      return;
    }
    const std::string killed = CompanionKilledMessage(status);
    if (!killed.empty()) {
      // A file it was writing may be cut: none of its files is handed on.
      for (int s = 1; s <= 2; ++s) fs::remove(slot->dir + AssignmentFileName(av_, s), ec);
      throw StopError(killed);
    }
    PrepareSearches(slot);
  } catch (...) {
    Fail(*slot, std::current_exception());
  }
}

// The replicate's pair tables, the check of its start draws on them, and
// its minimisations queued.
void SideBySideRun::PrepareSearches(const std::shared_ptr<Slot>& slot) {
  Slot& sl = *slot;
  const IdentifierIndex index = BuildIdentifierIndex(sl.roster);
  const bool SKnown = av_.SamplingPrbKnown == 1;
  std::array<bool, 3> found{};
  PassTables pt = sl.counts;
  for (int s = 1; s <= 2; ++s) {
    const SexPairs pairs = ReadSexPairs(av_, sl.dir, s, index);
    found[U(s)] = pairs.Found;
    if (!pairs.Found) continue;
    const std::vector<int> OffNum = BuildPairTables(pt, sl.roster, pairs.Pairs, s, K(s));
    ComputeFactors(pt, av_.FamilySizeDist, sl.roster, OffNum, s, K(s));
    if (SKnown) pt.SamplingPrbPrt = av_.SamplingPrbPrior[U(s)];
    sl.tables[U(s)] = BuildLikelihoodTables(pt, SKnown, K(s));
    sl.factor[U(s)] = pt.Factor;
    sl.results[U(s)].Reset(0, NCom(s), 1, kReplicateStarts, 0.0);
  }
  // Without the fathers' file the run stops at this replicate's first
  // search, and nothing is drawn; without the mothers' file it stops after
  // the fathers' search, and what follows is never drawn.
  if (found[1]) {
    Ran2 rng = sl.before[1];
    StartPlan fathers = PlanStarts(sl.tables[1], rng, maxSize_[1], kReplicateStarts);
    bool same = fathers.SameDraws(sl.plans[1]);
    StartPlan mothers;
    if (found[2]) {
      mothers = PlanStarts(sl.tables[2], rng, maxSize_[2], kReplicateStarts);
      same = same && mothers.SameDraws(sl.plans[2]) && rng == sl.after;
    }
    if (!same) {
      // The check caught a draw that the pairs decided after all: this
      // replicate takes the draws made on its real tables, and every later
      // one is planned again from the stream they leave.
      sl.plans[1] = std::move(fathers);
      if (found[2]) {
        sl.plans[2] = std::move(mothers);
        std::lock_guard<std::mutex> lock(cm_);
        replans_.push_back({slot, rng});
        ++events_;
      }
      event_.notify_all();
    }
  }
  {
    std::lock_guard<std::mutex> lock(sl.m);
    sl.found = found;
    sl.searchReady = true;
    sl.est.Reset(1, av_.NumAgeClass[0], 1, 4, 0.0);
    Pump(sl);
    if (sl.error) return;
  }
  if (av_.SideBySide.BeforeSearchesQueued) av_.SideBySide.BeforeSearchesQueued(sl.rep);
  for (int s = 1; s <= 2; ++s) {
    if (!found[U(s)]) continue;
    const long long order = (static_cast<long long>(sl.rep) * 3 + s) * kReplicateStarts;
    for (int i = 0; i < kReplicateStarts; ++i)
      pool_->Submit({1, order + i},
                    [this, slot, s, i](int worker) { MinimiseStart(slot, s, i, worker); });
  }
}

StartMinimiser& SideBySideRun::Minimiser(int worker, const Slot& slot, int s) {
  WorkerMinimiser& w = minimisers_[U(worker)];
  // Keyed by the replicate's serial number, never by address: a minimiser
  // caches terms of its own tables.
  const long long key = slot.serial * 3 + s;
  if (w.key != key) {
    w.sm = std::make_unique<StartMinimiser>(slot.tables[U(s)]);
    w.key = key;
  }
  return *w.sm;
}

void SideBySideRun::MinimiseStart(const std::shared_ptr<Slot>& slot, int s, int item, int worker) {
  Slot& sl = *slot;
  if (sl.cancelled) return;
  {
    std::lock_guard<std::mutex> lock(sl.m);
    if (sl.error) return;
  }
  try {
    MinimisePlannedStart(sl.plans[U(s)], item, Minimiser(worker, sl, s), sl.results[U(s)]);
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(sl.m);
      last = ++sl.done[U(s)] == kReplicateStarts;
      Pump(sl);
    }
    if (!last) return;
    std::vector<double> X;
    CombineStartResults(sl.results[U(s)], kReplicateStarts, NCom(s), X);
    const int offset = s == 1 ? 0 : av_.NumAgeClass[1];
    StoreEstimates(X, K(s), offset, av_.SamplingPrbKnown == 1, sl.factor[U(s)], sl.est);
    std::lock_guard<std::mutex> lock(sl.m);
    sl.combined[U(s)] = true;
    if (sl.combined[1] && sl.combined[2]) {
      NeOfPass(av_.NumAgeClass, sl.est, sl.result);
      FinishLocked(sl);
    }
  } catch (...) {
    Fail(sl, std::current_exception());
  }
}

// Writes what the replicate's searches have shown since the last call, in
// the order of one search after the other: heading, dots, line end.
void SideBySideRun::Pump(Slot& sl) {
  if (sl.error || !sl.searchReady) return;
  for (int s = 1; s <= 2; ++s) {
    if (!sl.headed[U(s)]) {
      console_.Write(sl, Channel::kProgram, SexHeading(s));
      sl.headed[U(s)] = true;
      if (!sl.found[U(s)]) {
        sl.error = std::make_exception_ptr(StopError(kPassReadError));
        FinishLocked(sl);
        return;
      }
    }
    while (sl.shown[U(s)] < sl.done[U(s)])
      console_.Write(sl, Channel::kProgram, ProgressDotText(++sl.shown[U(s)], kReplicateStarts));
    if (sl.shown[U(s)] < kReplicateStarts) return;
    if (!sl.ended[U(s)]) {
      console_.Write(sl, Channel::kProgram, "\n");
      sl.ended[U(s)] = true;
    }
  }
}

void SideBySideRun::Fail(Slot& sl, std::exception_ptr e) {
  std::lock_guard<std::mutex> lock(sl.m);
  if (sl.error || sl.finished) return;
  sl.error = e;
  FinishLocked(sl);
}

void SideBySideRun::FinishLocked(Slot& sl) {
  sl.finished = true;
  Notify();
}

void SideBySideRun::Notify() {
  {
    std::lock_guard<std::mutex> lock(cm_);
    ++events_;
  }
  event_.notify_all();
}

void SideBySideRun::InFlight(int change) {
  std::lock_guard<std::mutex> lock(cm_);
  inFlight_ += change;
  av_.SideBySide.MostInFlight = std::max(av_.SideBySide.MostInFlight, inFlight_);
}

void SideBySideRun::WaitForEvent() {
  std::unique_lock<std::mutex> lock(cm_);
  event_.wait_for(lock, kPoll, [&] { return events_ != seen_; });
  seen_ = events_;
}

// A replicate whose draws failed their check: the replicates after it were
// planned from the wrong stream and are planned again.
void SideBySideRun::HandleReplans() {
  std::vector<Replan> requests;
  {
    std::lock_guard<std::mutex> lock(cm_);
    requests.swap(replans_);
  }
  std::sort(requests.begin(), requests.end(),
            [](const Replan& a, const Replan& b) { return a.slot->rep < b.slot->rep; });
  for (Replan& r : requests) {
    if (r.slot->cancelled) continue;
    const int q = r.slot->rep;
    r.slot->after = r.after;
    for (auto it = slots_.upper_bound(q); it != slots_.end(); it = slots_.erase(it)) Cancel(*it->second);
    av_.Rng = r.after;
    next_ = q + 1;
    planStopped_ = false;
    ++av_.SideBySide.Replans;
  }
}

bool SideBySideRun::HeadFinished(int head) {
  HandleReplans();  // before any release, so that no replicate planned from a wrong stream goes out
  const auto it = slots_.find(head);
  if (it == slots_.end()) return false;
  std::lock_guard<std::mutex> lock(it->second->m);
  return it->second->finished;
}

void SideBySideRun::Release(Slot& sl) {
  CheckInterrupt();  // an interrupted companion must not pass for a failed one
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(sl.m);
    error = sl.error;
  }
  CommitFiles(sl);
  if (error) std::rethrow_exception(error);
  st_.Store(sl.rep, sl.result, sl.est);
  lastAfter_ = sl.after;
  std::error_code ec;
  fs::remove_all(sl.dir, ec);
  console_.Advance();
}

// The replicate's files take the place of the last one's in the working
// folder, as if it had run there.
void SideBySideRun::CommitFiles(Slot& sl) {
  const auto move = [&](const std::string& name, bool removeIfAbsent) {
    const std::string from = sl.dir + name;
    if (::rename(from.c_str(), name.c_str()) == 0) return;
    if (errno == EXDEV) {
      // The output name's folder links to another file system.
      std::ifstream in(from, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      WriteWholeFile(name, text.str());
      ::unlink(from.c_str());
      return;
    }
    if (errno != ENOENT) throw StopError(FileErrorMessage("writing", name, errno));
    if (removeIfAbsent) RemoveFile(name);
  };
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(sl.m);
    started = sl.companionStarted;
  }
  move("AgeSexGtype.dat", false);
  // The companion's files were deleted before it ran: whichever it did not
  // write is gone.
  if (started)
    for (int s = 1; s <= 2; ++s) move(AssignmentFileName(av_, s), true);
  move("ErrorMessage", false);
}

void SideBySideRun::Cancel(Slot& sl) {
  console_.Cancel(sl);
  std::lock_guard<std::mutex> lock(sl.m);
  if (sl.pid > 0) kill(sl.pid, SIGKILL);
}

void SideBySideRun::CheckInterrupt() {
  const int sig = signals_ ? signals_->Pending() : 0;
  bool brokenPipe = false;
  const bool lost = console_.Lost(brokenPipe);
  if (sig == 0 && !lost) return;
  Cleanup();
  if (sig != 0) {
    av_.Console->flush();
    signals_->EndBy(sig);
  }
  // A closed pipe ends the run by its signal, as on one thread; a console
  // lost otherwise (its SIGPIPE ignored, a full disk) stops it.
  if (brokenPipe) signals_->EndBy(SIGPIPE);
  throw ConsoleLost();
}

// Ends every companion still running, waits for the workers and removes
// the replicates' folder; the signals are handled as before.
void SideBySideRun::Cleanup() {
  for (auto& [rep, slot] : slots_) Cancel(*slot);
  if (pool_) {
    pool_->Stop();
    if (av_.SideBySide.TeardownBegun) av_.SideBySide.TeardownBegun();
    // Every worker ends before the pool goes: one that has just seen its
    // companion end still queues that replicate's minimisations through it.
    pool_->Join();
    pool_.reset();
  }
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
  if (signals_) signals_->Restore();
}

}  // namespace

bool RunReplicatesSideBySide(AgeVariables& av, ReplicateStore& st, int threads) {
  SideBySideRun run(av, st, std::min(threads, kMaxReplicateThreads));
  return run.Run();
}

}  // namespace estimation
