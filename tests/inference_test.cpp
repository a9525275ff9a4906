/*
 * Tests the pairwise parent assignment: the confidence text, the level chosen from a LOD margin
 * against a threshold table, and the assignment file written for the fathers. Each file test
 * builds a Sample, sets candidate LODs for chosen offspring, and compares the text that
 * WriteAssignmentFile leaves with the header and rows built by Row. All tables are indexed from 1,
 * with index 0 unused. Each file test runs in its own ScopedTempDir, so the file named from FName
 * is fresh.
 */
#include "pairwise/inference.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pairwise/assignment.h"
#include "pairwise/threshold_walk.h"
#include "test_util.h"

namespace {

using pairwise::Variables;

// Pads s with trailing blanks to 20 characters, the width the identifiers are stored at; s must be
// at most 20 characters long.
std::string Id20(const std::string& s) { return s + std::string(20 - s.size(), ' '); }

// A hand-made sample: individuals with sex and age, a pair table where every
// pair has log-likelihood -100, and single-genotype log-likelihoods 0, so a
// pair's LOD is its table entry + 100 unless changed.
struct Sample {
  Variables v;
  std::vector<double> IndivLogL;
  explicit Sample(const std::vector<std::pair<int, int>>& sexAge) {
    const int n = static_cast<int>(sexAge.size());
    v.SmplSize = n;
    // Indexed by sex 1..2; every individual is a candidate for both sexes, and the age and sex
    // filters decide who is considered.
    v.NumCandidate = {0, n, n};
    // Index 1 is the maximal male age and MinParentAge[1] the minimal one, which the age-filter
    // tests below depend on.
    v.NumAgeClass = {6, 3, 3};
    v.MinParentAge = {0, 1, 1};
    v.FName = "Run7";
    // Sized n + 1 so that individuals are indexed 1..n.
    v.OffspringID.assign(static_cast<std::size_t>(n) + 1, "");
    v.IndivSex.assign(static_cast<std::size_t>(n) + 1, 0);
    v.IndivAge = v.IndivSex;
    for (int k = 1; k <= 2; ++k) {
      v.CndParentID[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(n) + 1, "");
      // -1 means no parent known in advance; a positive value is the index of the known candidate.
      v.IndivParent[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(n) + 1, -1);
      v.ExcludedParent[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(n) + 1, {});
      v.CandidateLogL[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(n) + 1, 0.0);
    }
    for (int i = 1; i <= n; ++i) {
      const auto iz = static_cast<std::size_t>(i);
      v.IndivSex[iz] = sexAge[iz - 1].first;
      v.IndivAge[iz] = sexAge[iz - 1].second;
      v.OffspringID[iz] = Id20("Ind" + std::to_string(i));
      for (int k = 1; k <= 2; ++k) v.CndParentID[static_cast<std::size_t>(k)][iz] = v.OffspringID[iz];
    }
    // An n-by-n table of pair log-likelihoods that PairLogL(g, k) addresses; -100 everywhere gives
    // a LOD of 0 unless Lod changes it.
    v.PrbPOPairData.assign(static_cast<std::size_t>(n * n), -100.0f);
    // The offspring's and the candidate's single log-likelihoods of -50 sum to -100, which is why
    // Lod stores -100 + lod.
    IndivLogL.assign(static_cast<std::size_t>(n) + 1, -50.0);
    for (int k = 1; k <= 2; ++k) v.CandidateLogL[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(n) + 1, -50.0);
    // Thresholds 9.5 (95 %) down to 5 (50 %) in steps of 0.5.
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 10; ++j) {
        // j = 1 gives 9.5 and j = 10 gives 5.0; index 0 is left as it was.
        v.Threshold[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = 10.0 - 0.5 * j;
        v.Threshold2[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = 10.0 - 0.5 * j;
      }
  }
  // Sets the LOD of candidate k for offspring g (exact in single precision).
  void Lod(int g, int k, double lod) { v.PairLogL(g, k) = static_cast<float>(-100.0 + lod); }
  std::string Paternity() {
    // Writes the paternity file (sex 1) and reads it back; each call rewrites it, so a test can
    // change settings and call again.
    pairwise::WriteAssignmentFile(v, 1, IndivLogL);
    return testutil::ReadFile("Run7.PairwisePaternity");
  }
};

// Three fields right-aligned in 21 columns plus the newline: 3 * 21 + 1 = 64 bytes.
const std::string kHeader =
    "          OffspringID          CandidateID           Confidence\n";

// The confidence text is four characters, so 17 blanks plus it fill the third 21-column field.
std::string Row(const std::string& off, const std::string& cand, const std::string& conf) {
  return std::string(21 - off.size(), ' ') + off + std::string(21 - cand.size(), ' ') + cand +
         std::string(17, ' ') + conf + "\n";
}

TEST(ConfidenceText, FourCharactersPerLevel) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "100%"}, {1, "95% "}, {2, "90% "}, {5, "75% "}, {9, "55% "}, {10, "50% "}};
  // Level 0 is "100%"; level j reads 100 - 5j with a percent sign, padded to four characters.
  for (const auto& [level, text] : cases) EXPECT_EQ(pairwise::ConfidenceText(level), text) << level;
}

TEST(AssignmentLevel, MarginAgainstTheThresholds) {
  std::array<double, 11> T{};
  for (int j = 1; j <= 10; ++j) T[static_cast<std::size_t>(j)] = 10.0 - 0.5 * j;  // 9.5 .. 5.0
  struct Case { double delta; int level; };
  const std::vector<Case> cases = {
      {9.5, 1},   {100.0, 1}, {9.49, 2}, {9.0, 2}, {8.99, 3},
      {5.5, 9},   {5.0, 10},  {4.99, -1}, {0.0, -1},
  };
  // A margin reaches level j when it is at least T[j]: 9.49 misses 9.5 but meets 9.0, so it gets
  // level 2; below 5.0 it gets -1, no assignment.
  for (const Case& c : cases) EXPECT_EQ(pairwise::AssignmentLevel(c.delta, T), c.level) << c.delta;

  // Unreached levels cannot be given; the margin falls to the next level
  // that was reached.
  for (int j = 1; j <= 3; ++j) T[static_cast<std::size_t>(j)] = pairwise::kUnreached;
  // With levels 1..3 unreached, 500 reaches T[4] = 8.0 and gets level 4.
  EXPECT_EQ(pairwise::AssignmentLevel(500.0, T), 4);
  T.fill(pairwise::kUnreached);
  // With every level unreached, even a margin of 998 gets -1.
  EXPECT_EQ(pairwise::AssignmentLevel(998.0, T), -1);
}

TEST(AssignmentFile, HeaderAndRowsRightAlignedIn21Columns) {
  testutil::ScopedTempDir dir;
  Sample s({{1, 3}, {2, 3}, {1, 0}, {2, 0}});
  s.v.OffspringID[3] = Id20("Calf 3");  // inner blanks stay, trailing ones move to the front
  s.Lod(3, 1, 9.5);                     // margin exactly the 95 % threshold
  s.Lod(4, 1, 5.0);                     // exactly the 50 % threshold still gives a row
  const std::string file = s.Paternity();
  // Offspring 1 and 2 keep LODs of 0, so their margin of 0 reaches no threshold and they get no
  // row.
  EXPECT_EQ(file, kHeader + Row("Calf 3", "Ind1", "95% ") + Row("Ind4", "Ind1", "50% "));
  EXPECT_EQ(kHeader.size(), 64u);
}

TEST(AssignmentFile, OnlyTheHeaderWhenNobodyIsAssigned) {
  testutil::ScopedTempDir dir;
  Sample s({{1, 3}, {2, 3}, {1, 0}});
  s.Lod(3, 1, 4.0);  // below the 50 % threshold
  EXPECT_EQ(s.Paternity(), kHeader);
  // With every paternity level unreached, no margin can give a row.
  for (auto& t : s.v.Threshold[1]) t = pairwise::kUnreached;
  s.Lod(3, 1, 500.0);
  EXPECT_EQ(s.Paternity(), kHeader);
}

// A file that cannot be written whole stops with its name and the system's
// reason, and no file of the name is left: a cut one would pass for fewer
// assignments.
TEST(AssignmentFile, FileThatCannotBeWrittenStopsInsteadOfLookingEmpty) {
  struct Case {
    const char* what;
    std::string stem;
    unsigned long sizeLimit;  // bytes; 0: none
    std::string stop;
  };
  const std::vector<Case> cases = {
      {"missing folder", "no_such_folder/Run7", 0,
       "Error in writing file no_such_folder/Run7.PairwisePaternity: No such file or directory"},
      {"file-size limit inside the first row", "Run7", kHeader.size() + 10,
       "Error in writing file Run7.PairwisePaternity: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::ScopedTempDir dir;
    Sample s({{1, 3}, {2, 3}, {1, 0}});
    // A LOD of 50 guarantees a row, so the failure comes while the file is being written.
    s.Lod(3, 1, 50.0);
    s.v.FName = c.stem;
    std::optional<testutil::ScopedFileSizeLimit> limit;
    // The size limit is set only when the case gives one, and it is lifted at the end of the loop
    // body before the directory listing is checked.
    if (c.sizeLimit > 0) limit.emplace(c.sizeLimit);
    try {
      pairwise::WriteAssignmentFile(s.v, 1, s.IndivLogL);
      ADD_FAILURE() << "no stop";
    } catch (const pairwise::CompanionStop& stop) {
      // The stop's first line carries the file name and the system's reason; the second is empty.
      EXPECT_EQ(stop.lines[0], c.stop);
      EXPECT_EQ(stop.lines[1], "");
    }
    limit.reset();
    EXPECT_EQ(testutil::ListDirectory(), std::vector<std::string>{});
  }
}

TEST(AssignmentFile, EqualBestLodsKeepTheEarlierCandidateWithMarginZero) {
  testutil::ScopedTempDir dir;
  Sample s({{1, 3}, {1, 2}, {2, 3}, {1, 0}});
  s.Lod(4, 1, 12.0);
  s.Lod(4, 2, 12.0);
  // The two equal LODs of 12 leave a margin of 0; with thresholds of 0 that margin reaches level
  // 1, and the earlier candidate, Ind1, is kept.
  EXPECT_EQ(s.Paternity(), kHeader);  // margin 0 is below every threshold
  s.v.Threshold[1].fill(0.0);
  EXPECT_EQ(s.Paternity(), kHeader + Row("Ind4", "Ind1", "95% "));
}

TEST(AssignmentFile, NoRowWithoutACandidateAboveZero) {
  testutil::ScopedTempDir dir;
  Sample s({{1, 3}, {2, 3}, {1, 0}});
  s.v.Threshold[1].fill(0.0);
  // The only eligible father has a LOD of -2, so even thresholds of 0 give no row.
  s.Lod(3, 1, -2.0);
  EXPECT_EQ(s.Paternity(), kHeader);
}

TEST(AssignmentFile, CandidatesOfTheWrongSexOrTooYoungAreNotConsidered) {
  testutil::ScopedTempDir dir;
  // Offspring 5 is 1 year old: a father must be at least 2.
  Sample s({{1, 3}, {2, 3}, {1, 1}, {1, 2}, {2, 1}});
  s.Lod(5, 2, 30.0);  // a female
  s.Lod(5, 3, 30.0);  // a male of the offspring's own age
  s.Lod(5, 4, 20.0);  // exactly old enough
  s.Lod(5, 1, 13.0);
  // Ind2 is female and Ind3 is no older than the offspring, so Ind4 (20) is best and Ind1 (13)
  // second: margin 7 meets T[6] = 7.0, which is level 6, "70% ".
  EXPECT_EQ(s.Paternity(), kHeader + Row("Ind5", "Ind4", "70% "));  // margin 20 - 13 = 7
}

TEST(AssignmentFile, ExcludedCandidatesAreLeftOut) {
  testutil::ScopedTempDir dir;
  Sample s({{1, 3}, {1, 3}, {1, 3}, {2, 0}, {2, 0}});
  for (int g : {4, 5}) {
    s.Lod(g, 1, 30.0);
    s.Lod(g, 2, 20.0);
    s.Lod(g, 3, 1.0);
  }
  // Offspring 4 excludes candidates 1 and 3; offspring 5 none.
  s.v.ExcludedParent[1][4].NumExcluded = 2;
  // CndIndex is indexed from 1 with index 0 unused; NumExcluded gives how many entries count.
  s.v.ExcludedParent[1][4].CndIndex = {0, 1, 3};
  // Offspring 4 keeps only Ind2, so its row names Ind2, while offspring 5 keeps Ind1 with margin
  // 30 - 20 = 10; both margins reach 9.5, "95% ".
  EXPECT_EQ(s.Paternity(), kHeader + Row("Ind4", "Ind2", "95% ") + Row("Ind5", "Ind1", "95% "));
}

TEST(AssignmentFile, KnownParentIsWrittenAt100WithoutAScan) {
  testutil::ScopedTempDir dir;
  Sample s({{1, 3}, {1, 3}, {2, 0}});
  s.v.IndivParent[1][3] = 2;
  s.Lod(3, 1, 40.0);
  s.Lod(3, 2, -30.0);
  // The known parent Ind2 is written at level 0 although Ind1 has the higher LOD.
  EXPECT_EQ(s.Paternity(), kHeader + Row("Ind3", "Ind2", "100%"));
}

TEST(AssignmentFile, OffspringTooOldForAParentGetsNoRowEvenWhenKnown) {
  testutil::ScopedTempDir dir;
  // Maximal male age 3, minimal 1: offspring of age 3 pass no filter.
  Sample s({{1, 3}, {2, 3}, {2, 3}, {1, 2}});
  s.v.IndivParent[1][3] = 1;
  s.v.IndivParent[1][4] = 1;
  // Offspring 3, of age 3, gets no row despite its known father; offspring 4, of age 2, gets one.
  EXPECT_EQ(s.Paternity(), kHeader + Row("Ind4", "Ind1", "100%"));
}

TEST(AssignmentFile, KnownOtherParentSelectsThreshold2) {
  testutil::ScopedTempDir dir;
  Sample s({{1, 3}, {2, 3}, {1, 0}, {1, 0}});
  s.v.IndivParent[2][3] = 2;  // offspring 3 has a known mother
  s.Lod(3, 1, 7.0);
  s.Lod(4, 1, 7.0);
  // Offspring 3 has a known mother, so its margin is judged against Threshold2; while that table
  // is unreached, only offspring 4, judged against Threshold, gets a row.
  s.v.Threshold2[1].fill(pairwise::kUnreached);
  EXPECT_EQ(s.Paternity(), kHeader + Row("Ind4", "Ind1", "70% "));
  s.v.Threshold2[1].fill(0.0);
  // With Threshold2 at 0, offspring 3's margin reaches level 1 and its row comes before offspring
  // 4's.
  EXPECT_EQ(s.Paternity(), kHeader + Row("Ind3", "Ind1", "95% ") + Row("Ind4", "Ind1", "70% "));
}

TEST(AssignmentFile, NamesFollowTheOutputNameAndSex) {
  Sample s({{1, 1}});
  s.v.FName = "Deer 2019   ";
  // Trailing blanks of FName are dropped, while inner ones stay; sex 1 gives the paternity name
  // and sex 2 the maternity name.
  EXPECT_EQ(pairwise::AssignmentFileName(s.v, 1), "Deer 2019.PairwisePaternity");
  EXPECT_EQ(pairwise::AssignmentFileName(s.v, 2), "Deer 2019.PairwiseMaternity");
}

TEST(PairwiseInference, NoCandidatesOfEitherSexWritesNothing) {
  testutil::ScopedTempDir dir;
  Sample s({{1, 1}, {2, 0}});
  // With no candidates of either sex, nothing is printed and neither file is created.
  s.v.NumCandidate = {0, 0, 0};
  std::ostringstream console;
  pairwise::PairwiseInference(s.v, console);
  EXPECT_EQ(console.str(), "");
  EXPECT_FALSE(testutil::FileExists("Run7.PairwisePaternity"));
  EXPECT_FALSE(testutil::FileExists("Run7.PairwiseMaternity"));
}

}  // namespace
