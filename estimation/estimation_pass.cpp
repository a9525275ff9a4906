#include "estimation/estimation_pass.h"

#include <fstream>
#include <ostream>

#include "common/fixed_format.h"
#include "estimation/companion_run.h"
#include "estimation/compute_ne.h"
#include "estimation/find_estimates.h"
#include "estimation/main_flow.h"
#include "estimation/pass_tables.h"

namespace estimation {

std::string PassHeading(int rep) {
  const std::string indent(19, ' ');
  const int width = rep == 0 ? 41 : 47;
  const std::string rule = indent + std::string(static_cast<std::size_t>(width), '-');
  const std::string title = rep == 0 ? "      Estimating from original data"
                                     : "  Estimating from simulated data: replicate=" +
                                           common::TrimBoth(common::FmtInt(rep, 6));
  return "\n\n" + rule + '\n' + indent + title + '\n' + rule + "\n\n\n";
}

std::string SexHeading(int s) {
  return s == 1 ? " Estimating paternal parameters from paternity assigments\n"
                : " Estimating maternal parameters from maternity assigments\n";
}

std::string AssignmentFileName(const AgeVariables& av, int s) {
  return common::TrimRight(av.FName[1]) + (s == 1 ? ".PairwisePaternity" : ".PairwiseMaternity");
}

SexPairs ReadSexPairs(const AgeVariables& av, const std::string& folder, int s,
                      const IdentifierIndex& index) {
  SexPairs r;
  std::ifstream in(folder + AssignmentFileName(av, s));
  if (!in) return r;
  r.Found = true;
  r.Pairs = ResolvePairs(ReadAssignments(in, av.ConfidencePercent), index);
  return r;
}

void NeOfPass(const std::array<int, 3>& NumAgeClass, const EstimateBlock& est, PassResult& result) {
  const int rows = NumAgeClass[1] + NumAgeClass[2];
  std::vector<double> Pv(static_cast<std::size_t>(rows) + 1, 0.0), Nv(Pv);
  for (int r = 1; r <= rows; ++r) {
    Pv[static_cast<std::size_t>(r)] = est(r, 1);
    Nv[static_cast<std::size_t>(r)] = est(r, 4);
  }
  ComputeNe(NumAgeClass, Pv, Nv, result);
}

namespace {

SampleRoster ReadSampleFile(const AgeVariables& av) {
  std::ifstream in("AgeSexGtype.dat");
  if (!in) throw StopError(kPassReadError);
  return ReadSampleRoster(in, av.SmplSize, av.SamplingPrbKnown);
}

// Both sexes are checked before the first search, so that a run that cannot
// give estimates stops at once. Only pairs that enter the likelihood count:
// without one the search would still return shares and sizes, but nothing
// in the data would have settled them. A missing file is left to its own
// stop in the order of the pass.
void StopOnSexWithoutPairs(const AgeVariables& av, const SampleRoster& roster,
                           const std::array<int, 3>& NumAgeClass,
                           const std::array<SexPairs, 3>& sexPairs) {
  for (int s = 1; s <= 2; ++s) {
    const SexPairs& sp = sexPairs[static_cast<std::size_t>(s)];
    if (!sp.Found) return;
    const int K = NumAgeClass[static_cast<std::size_t>(s)];
    if (PairsEnteringLikelihood(roster, sp.Pairs, K) == 0)
      throw StopError(NoPairsMessage(s, av.ConfidencePercent, K, common::TrimRight(av.FName[1])));
  }
}

// With the sampling proportions estimated, an oldest class without a sampled
// member would get size 1, sampling probability 0 and a large share, and
// shift every other estimate of both sexes, without a word. It depends only
// on the sample, so it is told before the companion runs; males first. A
// sex with no sampled member of age 1 or more is left to the stop for a sex
// without pairs: no maximal age could be named.
void StopOnEmptyOldestClass(const AgeVariables& av, const std::array<int, 3>& NumAgeClass) {
  for (int s = 1; s <= 2; ++s) {
    const int K = NumAgeClass[static_cast<std::size_t>(s)];
    const int oldest = OldestSampledAge(av.SexAgeSize, s, K);
    if (oldest >= 1 && oldest < K)
      throw StopError(
          EmptyOldestClassMessage(s, K, oldest, av.MinParentAge[static_cast<std::size_t>(s)]));
  }
}

// Steps for one parent sex: its accepted pairs into the tables, search,
// store the estimates in rows offset+1..offset+K.
void EstimateSex(AgeVariables& av, int rep, int s, int K, int offset, int NumStart,
                 const SampleRoster& roster, const SexPairs& sexPairs, EstimateBlock& est) {
  av.FName[2] = AssignmentFileName(av, s);
  *av.Console << SexHeading(s);
  if (!sexPairs.Found) throw StopError(kPassReadError);
  const std::vector<int> OffNum = BuildPairTables(av, roster, sexPairs.Pairs, s, K);
  if (rep == 0) KeepOriginalCopies(av, s, K);
  ComputeFactors(av, roster, OffNum, s, K);

  const bool SKnown = av.SamplingPrbKnown == 1;
  const int NCom = SKnown ? 2 * K - 1 : 3 * K - 1;
  if (SKnown) av.SamplingPrbPrt = av.SamplingPrbPrior[s];
  std::vector<double> X(static_cast<std::size_t>(NCom) + 1, 0.0);
  const int MaxSize = SearchMaxSize(av, rep, s, K);
  SearchStats stats;
  FindEstimates(av, MaxSize, NumStart, K, NCom, X, stats);  // X: 1..NCom
  if (rep == 0) av.OriginalSearchThreads[static_cast<std::size_t>(s)] = stats.Threads;
  // With every start failed X is all zeros, which would pass for estimates.
  // A replicate's zeros still enter its intervals, as any replicate does.
  if (rep == 0 && stats.FailedStarts == NumStart)
    throw StopError(FailedSearchMessage(s, NumStart, MaxSize, SKnown));
  StoreEstimates(X, K, offset, SKnown, av.Factor, est);
}

}  // namespace

void EstimateByMarker(AgeVariables& av, int rep, PassResult& result,
                      const std::array<int, 3>& NumAgeClass, EstimateBlock& est) {
  *av.Console << PassHeading(rep);
  const int NumStart = rep == 0 ? 500 : 100;

  const SampleRoster roster = ReadSampleFile(av);
  CountSexAgeSize(av, roster, NumAgeClass);
  if (rep == 0 && av.SamplingPrbKnown == 0) StopOnEmptyOldestClass(av, NumAgeClass);
  if (rep == 0) PrepareOriginalCopies(av);

  const std::string paternity = AssignmentFileName(av, 1);
  const std::string maternity = AssignmentFileName(av, 2);
  RemoveFile(paternity);
  RemoveFile(maternity);
  const std::string killed = CompanionKilledMessage(StartCompanion(av));
  if (!killed.empty()) {
    // A file it was writing may be cut: none of its files is kept.
    RemoveFile(paternity);
    RemoveFile(maternity);
    throw StopError(killed);
  }
  if (rep == 0) {
    const std::string stem = common::TrimRight(av.FName[1]);
    CopyFile(paternity, stem + ".Paternity");
    CopyFile(maternity, stem + ".Maternity");
  }

  const int rows = NumAgeClass[1] + NumAgeClass[2];
  if (est.Empty() || est.RowLo() > 1 || est.RowHi() < rows || est.ColLo() > 1 || est.ColHi() < 4)
    est.Reset(1, rows, 1, 4, 0.0);
  const IdentifierIndex index = BuildIdentifierIndex(roster);
  const std::array<SexPairs, 3> sexPairs = {SexPairs{}, ReadSexPairs(av, "", 1, index),
                                            ReadSexPairs(av, "", 2, index)};
  // Replicates are left as they come: each adds its values to the intervals.
  if (rep == 0) StopOnSexWithoutPairs(av, roster, NumAgeClass, sexPairs);
  EstimateSex(av, rep, 1, NumAgeClass[1], 0, NumStart, roster, sexPairs[1], est);
  EstimateSex(av, rep, 2, NumAgeClass[2], NumAgeClass[1], NumStart, roster, sexPairs[2], est);

  NeOfPass(NumAgeClass, est, result);
}

}  // namespace estimation
