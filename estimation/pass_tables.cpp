/*
 * Turns a sample file and assignment files, read into memory, into the count tables that one
 * parent sex's likelihood reads, then stores that sex's search result. The sample is read into a
 * 1-based roster, and the counts by age and sex are built from it. For each sex, accepted
 * assignment rows are matched to roster positions through an identifier index. BuildPairTables
 * then fills the pair and offspring-number tables and returns the OffNum that ComputeFactors
 * needs. It reads the SexAgeSize filled by CountSexAgeSize, so that call must come first.
 * PrepareOriginalCopies must run before KeepOriginalCopies, which copies a sex's finished tables
 * aside.
 */
#include "estimation/pass_tables.h"

#include <algorithm>

#include "common/fixed_format.h"
#include "common/free_form_reader.h"

namespace estimation {

using common::ReadTarget;

SampleRoster ReadSampleRoster(std::istream& in, int SmplSize, int SamplingPrbKnown) {
  common::FreeFormReader reader(in);
  // Each header value is read as one text item and thrown away; only whether the sampling
  // proportions are known changes how many there are.
  const int headerReads = SamplingPrbKnown == 1 ? 16 : 14;
  std::string value;
  for (int i = 0; i < headerReads; ++i) reader.Read({ReadTarget::Text(value, 20)});

  // A negative SmplSize gives an empty roster: each vector holds only the unused slot 0, and
  // Size() returns 0.
  const int n = std::max(SmplSize, 0);
  SampleRoster roster;
  roster.ID.assign(static_cast<std::size_t>(n) + 1, std::string(20, ' '));
  roster.Sex.assign(static_cast<std::size_t>(n) + 1, 0);
  roster.Age.assign(static_cast<std::size_t>(n) + 1, -1);
  std::string id(21, ' ');
  for (int i = 1; i <= n; ++i) {
    int sex = 0, age = -1;
    // The buffer is reset to 21 blanks before each read, so a short field keeps nothing of the
    // previous line; after left adjustment only the first 20 columns are kept.
    id.assign(21, ' ');
    // The first failed read ends the loop, so every later individual keeps a blank identifier, sex
    // 0 and age -1.
    if (!reader.Read({ReadTarget::Text(id, 21), ReadTarget::Int(sex), ReadTarget::Int(age)})) break;
    roster.ID[i] = common::AdjustLeft(id).substr(0, 20);
    roster.Sex[i] = sex;
    roster.Age[i] = age;
  }
  return roster;
}

bool InClasses(int sex, int age, const std::array<int, 3>& NumAgeClass) {
  // Sex is checked before it indexes NumAgeClass, so only entries 1 and 2 are read; with a maximal
  // age of 5 for one sex, ages 0 to 5 are in and 6 is not.
  return (sex == 1 || sex == 2) && age >= 0 && age <= NumAgeClass[sex];
}

bool AcceptConfidence(const std::string& confidence, int level) {
  // Padding to 3 columns gives both compares characters to read. For level 95 the level text is
  // "95": "97.3" passes, "9" becomes "9  " and fails because a blank sorts below '5', and "100"
  // fails the first compare but passes as known.
  const std::string conf = common::PadRight(common::AdjustLeft(confidence), 3);
  const bool known = conf.compare(0, 3, "100") == 0;
  // Levels outside 0..99 are not compared as text: 100 would be "**", which
  // sorts below every digit and so would accept every row.
  if (level >= 100) return known;
  const std::string lev = common::FmtInt(std::max(level, 0), 2);
  // std::string compares by unsigned character code, first character first.
  return conf.compare(0, 2, lev) >= 0 || known;
}

std::string NoPairsMessage(int s, int level, int K, const std::string& stem) {
  const bool fathers = s == 1;
  const std::string parent = fathers ? "father" : "mother";
  return std::string("No ") + (fathers ? "paternity" : "maternity") +
         " assignment accepted at the confidence level of " + std::to_string(level) +
         " has an offspring younger than the maximal age of " + (fathers ? "males" : "females") +
         " (" + std::to_string(K) + ") and a " + parent +
         " older than that offspring; the estimates need at least one such " + parent +
         "-offspring pair, and the companion's assignments are in " + stem +
         (fathers ? ".Paternity" : ".Maternity");
}

int OldestSampledAge(const Table2<int>& SexAgeSize, int s, int K) {
  // Starts at the lesser of K and the table's last row, so a K beyond the table reads no missing
  // row; age 0 is never returned as a found age.
  for (int a = std::min(K, SexAgeSize.RowHi()); a >= 1; --a)
    if (SexAgeSize(a, s) > 0) return a;
  return 0;
}

std::string EmptyOldestClassMessage(int s, int K, int oldest, int MinParentAge) {
  const std::string one = s == 1 ? "male" : "female";
  const std::string sex = one + "s";
  const std::string age = std::to_string(oldest);
  std::string message = "No " + one + " of age " + std::to_string(K) + ", the maximal age of " +
                        sex + ", is sampled (the oldest sampled " + one + " is of age " + age +
                        "); with the sampling proportions estimated, the size and share of an "
                        "oldest age class without a sampled member cannot be estimated: set the "
                        "maximal age of " + sex + " to " + age;
  // For K 12, oldest 4 and a minimal reproductive age of 5, the message asks to set both the
  // maximal age and the minimal reproductive age to 4.
  if (oldest < MinParentAge)
    message += ", and the minimal reproductive age of " + sex + " (now " +
               std::to_string(MinParentAge) + ") to at most " + age;
  return message;
}

std::string FailedSearchMessage(int s, int NumStart, int MaxSize, bool SKnown) {
  const std::string sex = s == 1 ? "males" : "females";
  return "Every one of the " + std::to_string(NumStart) + " starts of the search for the " + sex +
         "' parameters failed, so nothing can be estimated for the " + sex + "; " +
         (SKnown ? "likely causes are a known sampling proportion below 1e-6, or "
                 : "the likely cause is ") +
         "class sizes that cannot hold the sample (at its sampling proportion an age class would "
         "need " + std::to_string(MaxSize) + " or more members to give the " + sex +
         " sampled in it)";
}

std::vector<AssignmentRow> ReadAssignments(std::istream& in, int level) {
  std::vector<AssignmentRow> rows;
  common::FreeFormReader reader(in);
  std::string header;
  // An empty or unreadable stream fails this first read and gives no rows.
  if (!reader.Read({ReadTarget::Text(header, 21)})) return rows;
  std::string off, par, conf;
  while (true) {
    off.assign(21, ' ');
    par.assign(21, ' ');
    // The confidence is read in 20 columns and both identifiers in 21; all three are reset to
    // blanks so that short fields keep nothing of the previous row.
    conf.assign(20, ' ');
    if (!reader.Read({ReadTarget::Text(off, 21), ReadTarget::Text(par, 21),
                      ReadTarget::Text(conf, 20)}))
      break;
    // Rows are filtered here, before any identifier is looked up, so a rejected row never reaches
    // ResolvePairs.
    if (AcceptConfidence(conf, level))
      rows.push_back({common::AdjustLeft(off), common::AdjustLeft(par)});
  }
  return rows;
}

IdentifierIndex BuildIdentifierIndex(const SampleRoster& roster) {
  IdentifierIndex index;
  index.reserve(static_cast<std::size_t>(roster.Size()) * 2 + 1);
  // Since only the first entry is kept, an individual whose identifier repeats an earlier one can
  // never be named in a pair.
  for (int i = 1; i <= roster.Size(); ++i) index.emplace(roster.ID[i], i);  // keeps the first
  return index;
}

int FindIndividual(const IdentifierIndex& index, const std::string& id21) {
  // Padding lets a shorter text be checked at column 21 and compared with the 20-character roster
  // identifiers.
  const std::string id = common::PadRight(id21, 21);
  // A 21st character other than a blank cannot equal a 20-character identifier.
  if (id[20] != ' ') return 0;
  const auto it = index.find(id.substr(0, 20));
  return it == index.end() ? 0 : it->second;
}

std::vector<PairIndex> ResolvePairs(const std::vector<AssignmentRow>& rows,
                                    const IdentifierIndex& index) {
  std::vector<PairIndex> pairs;
  pairs.reserve(rows.size());
  for (const AssignmentRow& row : rows) {
    const PairIndex p{FindIndividual(index, row.OffspringID), FindIndividual(index, row.ParentID)};
    // FindIndividual returns 0 for not found, which no 1-based position uses, so each kept pair
    // points at two real roster entries.
    if (p.Offspring > 0 && p.Parent > 0) pairs.push_back(p);
  }
  return pairs;
}

void CountSexAgeSize(PassTables& av, const SampleRoster& roster,
                     const std::array<int, 3>& NumAgeClass) {
  av.MaxNumAgeClass = std::max(NumAgeClass[1], NumAgeClass[2]);
  // Rows 0 to the larger maximal age and columns 1 and 2 start at zero. Both sexes share the row
  // range, and the shorter sex's extra rows stay zero.
  av.SexAgeSize.Reset(0, av.MaxNumAgeClass, 1, 2, 0);
  for (int i = 1; i <= roster.Size(); ++i)
    if (InClasses(roster.Sex[i], roster.Age[i], NumAgeClass))
      av.SexAgeSize(roster.Age[i], roster.Sex[i]) += 1;
  // Factor is only ever grown, with 1.0 in new slots, so any values it already holds stay.
  if (av.Factor.size() < static_cast<std::size_t>(av.MaxNumAgeClass) + 1)
    av.Factor.resize(static_cast<std::size_t>(av.MaxNumAgeClass) + 1, 1.0);
}

bool PairEntersLikelihood(int offspringAge, int parentAge, int K) {
  // For K 5, offspring 4 with parent 5 enters. Offspring 5 does not, since it is not younger than
  // K, and offspring 2 with parent 2 does not either.
  return offspringAge >= 0 && offspringAge < K && parentAge > offspringAge && parentAge <= K;
}

int PairsEnteringLikelihood(const SampleRoster& roster, const std::vector<PairIndex>& pairs,
                            int K) {
  int n = 0;
  for (const PairIndex& p : pairs)
    if (PairEntersLikelihood(roster.Age[p.Offspring], roster.Age[p.Parent], K)) ++n;
  return n;
}

// True for a sampled individual of sex s in one of the classes 1..K.
static bool IsParentClassMember(const SampleRoster& roster, int i, int s, int K) {
  return roster.Sex[i] == s && roster.Age[i] >= 1 && roster.Age[i] <= K;
}

std::vector<int> BuildPairTables(PassTables& av, const SampleRoster& roster,
                                 const std::vector<PairIndex>& pairs, int s, int K) {
  // Slot 0 gets the total over ages 1 to K. Rows 1 to K of SexAgeSize are read directly, so K must
  // lie within that table's rows.
  av.SampledCounts.assign(static_cast<std::size_t>(K) + 1, 0);
  for (int a = 1; a <= K; ++a) {
    av.SampledCounts[a] = av.SexAgeSize(a, s);
    av.SampledCounts[0] += av.SampledCounts[a];
  }

  // Rows are offspring ages 0 to K-1 and columns parent ages 0 to K. Column 0 is overwritten below
  // with the number sampled at each offspring age, so a pair with a parent of age 0 leaves no
  // count.
  av.PODyadCounts.Reset(0, K - 1, 0, K, 0);
  for (const PairIndex& p : pairs) {
    const int offAge = roster.Age[p.Offspring];
    const int parAge = roster.Age[p.Parent];
    // Older offspring are not counted; a parent outside the columns (a
    // known parent of the wrong sex or age) cannot be placed either.
    if (offAge >= 0 && offAge < K && parAge >= 0 && parAge <= K)
      av.PODyadCounts(offAge, parAge) += 1;
  }
  for (int a = 0; a <= K - 1; ++a) {
    // Rows that SexAgeSize lacks get 0 instead of being read.
    const bool inTable = a <= av.SexAgeSize.RowHi();
    av.PODyadCounts(a, 0) = inTable ? av.SexAgeSize(a, 1) + av.SexAgeSize(a, 2) : 0;
  }

  // OffNum counts, for every individual of either sex, how many pairs name it as parent; a row
  // given twice counts twice.
  std::vector<int> OffNum(static_cast<std::size_t>(roster.Size()) + 1, 0);
  for (const PairIndex& p : pairs) OffNum[p.Parent] += 1;
  av.MaxOff = 0;
  // Only members of sex s aged 1 to K set MaxOff and fill NumOff, so rows 0 to MaxOff hold each of
  // them. NumOff(n, a) is how many at age a have n pairs.
  for (int i = 1; i <= roster.Size(); ++i)
    if (IsParentClassMember(roster, i, s, K)) av.MaxOff = std::max(av.MaxOff, OffNum[i]);
  av.NumOff.Reset(0, av.MaxOff, 1, K, 0);
  for (int i = 1; i <= roster.Size(); ++i)
    if (IsParentClassMember(roster, i, s, K)) av.NumOff(OffNum[i], roster.Age[i]) += 1;
  return OffNum;
}

double FamilySizeFactor(double T, double U, int M) {
  // The negated test also returns 1 for a NaN U. Offspring numbers 3, 1 and 0 in a class of M 3
  // give T 4 and U 6, so the factor is 4*3/(3*6), about 0.667.
  if (!(U > 0.1)) return 1.0;
  return T * (T - 1.0) / (static_cast<double>(M) * U);
}

void ComputeFactors(AgeVariables& av, const SampleRoster& roster,
                    const std::vector<int>& OffNum, int s, int K) {
  // Passes on the pass's own FamilySizeDist setting.
  ComputeFactors(av, av.FamilySizeDist, roster, OffNum, s, K);
}

void ComputeFactors(PassTables& av, int FamilySizeDist, const SampleRoster& roster,
                    const std::vector<int>& OffNum, int s, int K) {
  if (av.Factor.size() < static_cast<std::size_t>(K) + 1)
    av.Factor.resize(static_cast<std::size_t>(K) + 1, 1.0);
  // T and U gather, by age, the sums of n and n(n-1) over the members of sex s aged 1 to K.
  std::vector<double> T(static_cast<std::size_t>(K) + 1, 0.0), U(T);
  for (int i = 1; i <= roster.Size(); ++i) {
    if (!IsParentClassMember(roster, i, s, K)) continue;
    const double n = OffNum[i];
    T[roster.Age[i]] += n;
    U[roster.Age[i]] += n * (n - 1.0);
  }
  for (int a = 1; a <= K; ++a)
    av.Factor[a] = FamilySizeDist == 1 ? 1.0 : FamilySizeFactor(T[a], U[a], av.SexAgeSize(a, s));
}

void PrepareOriginalCopies(AgeVariables& av) {
  // Offspring-number copies get SmplSize rows, and NumOff0Bound stays 0 until KeepOriginalCopies
  // records a sex's MaxOff.
  av.SexAgeSize0 = av.SexAgeSize;
  const int m = av.MaxNumAgeClass;
  for (int s = 1; s <= 2; ++s) {
    av.PODyadCounts0[s].Reset(0, m, 1, m, 0);
    av.NumOff0[s].Reset(0, std::max(av.SmplSize, 0), 1, m, 0);
    av.NumOff0Bound[s] = 0;
  }
}

void KeepOriginalCopies(AgeVariables& av, int s, int K) {
  Table2<int>& pod = av.PODyadCounts0[s];
  // Only columns 1 to K are copied; column 0, the sampled count by offspring age, is not kept.
  for (int a = 0; a <= K - 1; ++a)
    for (int j = 1; j <= K; ++j) pod(a, j) = av.PODyadCounts(a, j);
  Table2<int>& off = av.NumOff0[s];
  if (off.RowHi() < av.MaxOff || off.ColHi() < K) {
    // More offspring than individuals: only a malformed assignment file
    // can give that; widen the copy rather than lose rows.
    Table2<int> wider(0, std::max(av.MaxOff, off.RowHi()), 1, std::max(K, off.ColHi()), 0);
    off = wider;
  }
  for (int n = 0; n <= av.MaxOff; ++n)
    for (int k = 1; k <= K; ++k) off(n, k) = av.NumOff(n, k);
  // Records how many rows of this sex's copy hold counts.
  av.NumOff0Bound[s] = av.MaxOff;
}

int SearchMaxSize(const AgeVariables& av, int rep, int s, int K) {
  // Rep 0 is the original data. A replicate whose largest simulated class of the sex is 250 gives
  // 25000, and one of 2000 gives the cap of 100000.
  if (rep == 0) return 10000;
  long long largest = 0;
  const Table2<int>& size = av.AgeClassSize;
  // Ages outside AgeClassSize's rows, or a sex outside its columns, are skipped, so an empty or
  // narrower table gives 0.
  for (int a = 1; a <= K; ++a)
    if (!size.Empty() && a >= size.RowLo() && a <= size.RowHi() && s >= size.ColLo() &&
        s <= size.ColHi())
      largest = std::max(largest, static_cast<long long>(size(a, s)));
  // The product is formed in long long so it cannot overflow an int before the cap applies.
  return static_cast<int>(std::min(100LL * largest, 100000LL));
}

void StoreEstimates(const std::vector<double>& X, int K, int offset, bool SKnown,
                    const std::vector<double>& Factor, EstimateBlock& est) {
  // X[1..K-1] fill column 1, halved; X[K..2K-1] fill column 2; X[2K..3K-1] fill column 3 only when
  // the proportions are estimated. Age K's column 1 is 0.5 minus the others, so for K 3 with X[1]
  // 0.4 and X[2] 0.4 the values are 0.2, 0.2 and 0.1.
  double sum = 0.0;
  for (int a = 1; a <= K - 1; ++a) {
    est(offset + a, 1) = 0.5 * X[a];
    sum += est(offset + a, 1);
  }
  est(offset + K, 1) = 0.5 - sum;
  for (int a = 1; a <= K; ++a) {
    est(offset + a, 2) = X[K - 1 + a];
    if (!SKnown) est(offset + a, 3) = X[2 * K - 1 + a];
    // Column 4 is column 2 scaled by that age's family-size factor.
    est(offset + a, 4) = est(offset + a, 2) * Factor[a];
  }
}

}  // namespace estimation
