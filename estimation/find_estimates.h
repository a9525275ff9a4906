// Multi-start maximum-likelihood search for one parent sex.
#pragma once
#include <string>
#include <vector>

#include "estimation/age_variables.h"
#include "estimation/likelihood_model.h"
#include "estimation/powell.h"

namespace estimation {
// Reads SamplingPrbKnown, SampledCounts, PODyadCounts, NumOff, SamplingPrbPrt
// of av; draws from av.Rng; writes dots to *av.Console. X is 1-based with
// X[1..LenX] (resized here). The minimisations run on av.SearchThreads
// threads; the stream's draws, the results and the dots are the same for
// any number.
void FindEstimates(AgeVariables& av, int MaxSize, int NumStart, int K, int LenX,
                   std::vector<double>& X);

// The result from the start results: StartResults(0, t) is the value that
// start t reached (1e300 when it failed), StartResults(1..NCom, t) its point.
// X[1..NCom] is the mean of the points whose value lies within -ln 0.99 of
// the lowest, each weighted by exp(lowest - value); every start failed gives
// the zero vector.
void CombineStartResults(const Table2<double>& StartResults, int NumStart, int NCom,
                         std::vector<double>& X);

// Work done by one search (for benchmarks and tests).
struct SearchStats {
  long long FuncEvaluations = 0;  // every objective evaluation, start tests included
  int FailedStarts = 0;           // starts that gave 1e300 and a zero point
  long long Redraws = 0;          // start points drawn again after an inadmissible draw
  int Threads = 0;                // threads the minimisations ran on (1: the calling thread)
  Table2<double> StartResults;    // of the last search: (0..NCom, 1..NumStart) as above
};
// The same search, also reporting its work in stats.
void FindEstimates(AgeVariables& av, int MaxSize, int NumStart, int K, int LenX,
                   std::vector<double>& X, SearchStats& stats);
// The draws of every start of one search, made from the stream in the
// search's order before any minimisation: item i is start t = NumStart - i,
// with its point and the diagonal of its direction set (each 1..NCom inside
// a stride of NCom + 1) and whether an admissible point was found.
struct StartPlan {
  int NumStart = 0, NCom = 0;
  std::vector<double> Points, Diagonals;
  std::vector<char> Drawn;
  StartPlan() = default;
  StartPlan(int numStart, int nCom);
  std::size_t Stride() const { return static_cast<std::size_t>(NCom) + 1; }
  std::size_t At(int item) const { return static_cast<std::size_t>(item) * Stride(); }
  // Every draw bit for bit the same.
  bool SameDraws(const StartPlan& other) const;
};

// Growth factor of the start scale: exp(ln(MaxSize / K) / NumStart).
double StartRatio(int MaxSize, int K, int NumStart);

// Draws every start of a search on `tables` from `rng` exactly as the
// search does. Which draws are taken depends on the tables only through
// the start test, which reads the sampled counts, never the pairs.
StartPlan PlanStarts(const LikelihoodTables& tables, Ran2& rng, int MaxSize, int NumStart);

// The likelihood as the minimiser's objective.
class LikelihoodObjective final : public Objective {
 public:
  explicit LikelihoodObjective(LikelihoodEvaluator& e) : e_(e) {}
  double operator()(const std::vector<double>& x) override { return e_.Func(x); }

 private:
  LikelihoodEvaluator& e_;
};

// What one minimisation at a time needs: an evaluator (its cache of
// sampling terms never changes a value, so any evaluator on the same
// tables gives the same result), the minimiser and a full direction set.
// The tables are shared and must outlive it.
class StartMinimiser {
 public:
  explicit StartMinimiser(const LikelihoodTables& tb);
  StartMinimiser(const StartMinimiser&) = delete;
  StartMinimiser& operator=(const StartMinimiser&) = delete;

  // Powell from x[1..NCom] with the diagonal directions diag[1..NCom]; on
  // success x is the point reached and FRet its value.
  bool Minimise(std::vector<double>& x, const double* diag, double& FRet);

  LikelihoodEvaluator& Evaluator() { return evaluator_; }
  std::vector<double>& Point() { return point_; }  // room for a start point

 private:
  LikelihoodEvaluator evaluator_;
  LikelihoodObjective objective_;
  Minimiser minimiser_;
  Table2<double> xi_;
  std::vector<double> point_;
};

// Minimises planned start `item` with sm (built on the plan's tables) and
// stores what it reached in its column of results (0..NCom, 1..NumStart);
// false when the start failed.
bool MinimisePlannedStart(const StartPlan& plan, int item, StartMinimiser& sm,
                          Table2<double>& results);

// Progress text of the n-th finished start of NumStart: a dot, with a line
// end where the starts t = NumStart .. 1 in turn would end a line.
std::string ProgressDotText(int n, int NumStart);

}  // namespace estimation
