/*
 * Writes one sex's pairwise parentage file, one row per assigned offspring. WriteAssignmentFile
 * builds the whole text in memory. A known parent is written at level 0. Otherwise ScanCandidates
 * finds the best and second-best candidate LOD, AssignmentLevel turns their gap into a level, and
 * ConfidenceText prints it. The text then goes to disk in one write, and the file is removed if
 * any step fails.
 */
#include "pairwise/assignment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "common/fixed_format.h"
#include "common/write_all.h"

namespace pairwise {

namespace {
constexpr int kFieldWidth = 21;
}  // namespace

CandidateScan ScanCandidates(const Variables& v, int s, int g, const std::vector<double>& IndivLogL,
                             const std::vector<int>& marks) {
  CandidateScan scan;
  const auto sz = static_cast<std::size_t>(s);
  const int minAge = v.MinParentAge[sz];
  const int age = v.IndivAge[static_cast<std::size_t>(g)];
  const double own = IndivLogL[static_cast<std::size_t>(g)];
  const std::vector<double>& candLogL = v.CandidateLogL[sz];
  for (int k = 1; k <= v.NumCandidate[sz]; ++k) {
    const auto kz = static_cast<std::size_t>(k);
    // A candidate qualifies only if it has sex s, its age minus the minimal parent age is at least
    // the offspring's age, and it is not marked as excluded for this offspring g.
    if (v.IndivSex[kz] != s || v.IndivAge[kz] - minAge < age || marks[kz] == g) continue;
    // The LOD is the pair log-likelihood minus the offspring's own and the candidate's single
    // log-likelihoods.
    const double lod = static_cast<double>(v.PairLogL(g, k)) - own - candLogL[kz];
    if (lod > scan.best) {
      scan.second = scan.best;
      scan.best = lod;
      scan.chosen = k;
    } else if (lod > scan.second) {
      scan.second = lod;
    }
  }
  return scan;
}

int AssignmentLevel(double delta, const std::array<double, 11>& T) {
  if (delta < T[10]) return -1;
  int level = -1;
  // With descending thresholds, this yields level j+1 for T[j+1] <= delta < T[j]. For example, a
  // delta between T[3] and T[2] stops at j=2, giving level 3.
  for (int j = 9; j >= 1; --j) {
    if (delta < T[static_cast<std::size_t>(j)]) {
      level = j + 1;
      break;
    }
  }
  if (delta >= T[1]) level = 1;
  return level;
}

std::string ConfidenceText(int L) {
  // The level maps to 100-5L percent: level 0 gives "100%", level 1 gives "95%", and level 10
  // gives "50%" (padded to four characters).
  std::string text = common::TrimBoth(common::FmtInt(100 - 5 * L, 3)) + "%";
  return common::PadRight(text, 4);
}

std::string AssignmentFileName(const Variables& v, int s) {
  return common::TrimRight(v.FName) + (s == 1 ? ".PairwisePaternity" : ".PairwiseMaternity");
}

std::string AssignmentHeader() {
  return common::FmtText("OffspringID", kFieldWidth) + common::FmtText("CandidateID", kFieldWidth) +
         common::FmtText("Confidence", kFieldWidth);
}

std::string AssignmentRow(const std::string& offspringID, const std::string& candidateID,
                          const std::string& confidence) {
  const auto field = [](const std::string& id) {
    return common::FmtText(common::AdjustRight(common::PadRight(id, kIdLen)), kFieldWidth);
  };
  return field(offspringID) + field(candidateID) + common::FmtText(confidence, kFieldWidth);
}

void WriteAssignmentFile(const Variables& v, int s, const std::vector<double>& IndivLogL) {
  const auto sz = static_cast<std::size_t>(s);
  const std::string name = AssignmentFileName(v, s);
  std::ostringstream out;
  out << AssignmentHeader() << '\n';
  // Marks are stamped with the offspring's number rather than cleared, so earlier offspring's
  // exclusions never match g. Index 0 is unused.
  std::vector<int> marks(static_cast<std::size_t>(v.NumCandidate[sz]) + 1, 0);
  for (int g = 1; g <= v.SmplSize; ++g) {
    const auto gz = static_cast<std::size_t>(g);
    // An offspring too old to have a parent of this sex among the sampled
    // age classes gets no row, not even for a known parent.
    if (v.IndivAge[gz] > v.NumAgeClass[sz] - v.MinParentAge[sz]) continue;
    int chosen = v.IndivParent[sz][gz];
    int level = 0;
    if (chosen < 1) {
      const Exclusion& ex = v.ExcludedParent[sz][gz];
      for (int e = 1; e <= ex.NumExcluded; ++e) marks[static_cast<std::size_t>(ex.CndIndex[static_cast<std::size_t>(e)])] = g;
      const CandidateScan scan = ScanCandidates(v, s, g, IndivLogL, marks);
      const bool otherKnown = v.IndivParent[static_cast<std::size_t>(3 - s)][gz] >= 1;
      // Threshold2 applies when the other sex's parent is known.
      level = AssignmentLevel(scan.best - scan.second, otherKnown ? v.Threshold2[sz] : v.Threshold[sz]);
      chosen = level < 0 ? 0 : scan.chosen;
    }
    if (chosen < 1) continue;
    out << AssignmentRow(v.OffspringID[gz], v.CndParentID[sz][static_cast<std::size_t>(chosen)],
                         ConfidenceText(level))
        << '\n';
  }
  // A cut file would pass for fewer assignments: a failed write removes it
  // and stops, so the main program sees the file missing.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // errnum holds the open errno or WriteAll's nonzero result. A close error is recorded only when
  // nothing failed before it.
  int errnum = fd < 0 ? errno : common::WriteAll(fd, out.str());
  if (fd >= 0 && ::close(fd) != 0 && errnum == 0) errnum = errno;
  if (errnum != 0) {
    ::unlink(name.c_str());
    std::array<std::string, 5> lines{};
    lines[0] = "Error in writing file " + name + ": " + std::strerror(errnum);
    throw CompanionStop(lines);
  }
}

}  // namespace pairwise
