// One estimation pass on "AgeSexGtype.dat": companion run, counts, search.
#pragma once
#include <string>
#include "estimation/age_variables.h"
#include "estimation/pass_tables.h"

namespace estimation {
// rep 0 = original data. Fills result and est (rows 1..NumAgeClass(0),
// columns 1..4; column 3 left as it was when S is known).
void EstimateByMarker(AgeVariables& av, int rep, PassResult& result,
                      const std::array<int, 3>& NumAgeClass, EstimateBlock& est);

// Console heading of a pass, and of the search of parent sex s.
std::string PassHeading(int rep);
std::string SexHeading(int s);

// Name of the companion's assignment file for parent sex s.
std::string AssignmentFileName(const AgeVariables& av, int s);

// The accepted pairs of one sex's assignment file; `Found` is false when the
// file cannot be opened (the companion left none).
struct SexPairs {
  bool Found = false;
  std::vector<PairIndex> Pairs;
};
// Reads folder + AssignmentFileName(av, s); folder is "" or ends in "/".
SexPairs ReadSexPairs(const AgeVariables& av, const std::string& folder, int s,
                      const IdentifierIndex& index);

// Ne, generation intervals and variances of a pass from its estimate block.
void NeOfPass(const std::array<int, 3>& NumAgeClass, const EstimateBlock& est, PassResult& result);
}  // namespace estimation
