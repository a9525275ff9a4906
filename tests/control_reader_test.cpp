/*
 * Tests the control-file reader ReadData by writing Tavimorelund.dat under a scoped temporary
 * directory and checking either the StopError message or the AgeVariables fields it fills.
 * BaseFile gives a valid 22-line file and KnownProportionsFile derives the known-proportions
 * variant from it. Build applies one Edit, either replacing a line or cutting the file before it,
 * and joins the lines. ReadMessage runs the reader and turns a stop into its text. Table tests
 * rebuild the file for each case, so no case sees another's edit, and each test holds a
 * ScopedTempDir while files are written.
 */
#include "estimation/control_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace {

using estimation::AgeVariables;
using estimation::ReadData;
using estimation::StopError;

using Lines = std::vector<std::string>;

// A valid control file with unknown sampling proportions (line 7 = 0): two
// loci (codominant, dominant), males of ages up to 2, females up to 3.
Lines BaseFile() {
  // Vector index i holds file line i+1, so direct assignments such as f[6] use 0-based indices
  // while Edit.line elsewhere is 1-based.
  return {
      "TestSet   dataset name",  // 1
      "out",                     // 2
      "3   individuals",         // 3
      "2 3   maximal ages",      // 4
      "1 1",                     // 5
      "1",                       // 6
      "0",                       // 7
      "10  replicates",          // 8
      "2",                       // 9
      "95",                      // 10
      "M1 M2",                   // 11
      "0 1",                     // 12
      "0.01 0.02",               // 13
      "0.01 0.02",               // 14
      "I1 1 2 101 102 1",        // 15
      "I2 2 3 101 103 2",        // 16
      "I3 1 0 0 0 0",            // 17
      "0.5 0.5",                 // 18
      "0", "0", "0", "0",        // known and exclusion blocks
  };
}

// The same run with known sampling proportions (line 7 = 1, two more lines).
Lines KnownProportionsFile() {
  Lines f = BaseFile();
  f[6] = "1";
  f.insert(f.begin() + 7, {"0.5 1", "0 0.2 1"});
  return f;
}

// line: 1-based line to replace; text nullptr cuts the file before it.
struct Edit {
  // Build edits only when line is above 0, so {0, nullptr} leaves the file as it is.
  int line;
  const char* text;
};

// Lines is taken by value, so the caller's vector stays unedited. A replacement text may hold
// "\n", which splits it into several file lines; some tests use this.
std::string Build(Lines lines, const Edit& e) {
  if (e.line > 0) {
    if (e.text == nullptr)
      lines.resize(static_cast<std::size_t>(e.line) - 1);
    else
      lines[static_cast<std::size_t>(e.line) - 1] = e.text;
  }
  // Every line, the last included, ends with a newline.
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Runs the reader on the given file; returns "" on success, else the message.
std::string ReadMessage(const std::string& content, AgeVariables& av) {
  // ReadData takes no file name; it reads this fixed relative name, so the file must be written
  // before each call. Only StopError is caught: any other exception escapes and fails the test.
  testutil::WriteFile("Tavimorelund.dat", content);
  try {
    ReadData(av);
  } catch (const StopError& e) {
    return e.what();
  }
  return "";
}

// For cases that look only at the message, a fresh AgeVariables is used and discarded.
std::string ReadMessage(const std::string& content) {
  AgeVariables av;
  return ReadMessage(content, av);
}

// name is streamed into the failure output, edit is applied to the base file, and message is the
// whole expected stop text.
struct FaultCase {
  const char* name;
  Edit edit;
  std::string message;
};

// The shared tail after "Error in reading line" plus a four-column line number such as "  15".
const std::string kIndiv = ", Data or data format error in offspring ID/Sex/Age/genotypes";
const std::string kMoreValues = ": the line holds more values than its 2 loci need";

// The temporary directory holds no file, so the reader stops at opening it.
TEST(ControlReader, MissingFileStopsWithOpenMessage) {
  testutil::ScopedTempDir dir;
  AgeVariables av;
  try {
    ReadData(av);
    // Reaching this line means ReadData returned normally, which is itself a failure here.
    FAIL() << "no stop";
  } catch (const StopError& e) {
    EXPECT_STREQ(e.what(), "Error in reading file Tavimorelund.dat in Subroutine ReadData");
  }
}

TEST(ControlReader, FaultyFilesStopAtTheFirstFaultWithItsMessage) {
  const std::vector<FaultCase> cases = {
      {"empty file", {1, nullptr}, "Error in reading line 1, Dataset Name"},
      {"no output name", {2, nullptr}, "Error in reading line 2, Output File Name"},
      {"sample size not a number", {3, "x"}, "Error in reading line 3, Offspring Sample Size"},
      {"sample size 0", {3, "0"}, "The sample size of offspring should be greater than 0!"},
      {"one maximal age only", {4, nullptr},
       "Error in reading line 4, Maximal age for males & females"},
      {"male age 0", {4, "0 3"}, "The maximal age for males is too small!"},
      {"male age 51", {4, "51 3"}, "The maximal age for males is too large!"},
      {"female age 0", {4, "2 0"}, "The maximal age for females is too small!"},
      {"female age 51", {4, "2 51"}, "The maximal age for females is too large!"},
      {"male and female both bad: males first", {4, "51 0"},
       "The maximal age for males is too large!"},
      {"min age not a number", {5, "1 a"},
       "Error in reading line 5, Minimal reproductive age for males & females"},
      {"male min age 0", {5, "0 1"}, "The minimal reproductive age for males is too small!"},
      {"male min age above max", {5, "3 1"},
       "The minimal reproductive age for males is too large!"},
      {"female min age 0", {5, "1 0"}, "The minimal reproductive age for females is too small!"},
      {"female min age above max", {5, "1 4"},
       "The minimal reproductive age for females is too large!"},
      {"family size not a number", {6, "P"},
       "Error in reading line 6, assumed family size distribution!"},
      {"family size 2", {6, "2"},
       "The indicator for assumed family size distribution must be 1/0 for Poisson/Other "
       "distribution!"},
      {"sampling indicator 1.0", {7, "1.0"},
       "Error in reading line 7, sampling proportion known/unknown for each age class!"},
      {"sampling indicator -1", {7, "-1"},
       "The indicator for sampling proportion must be 1/0 for known/unknown!"},
      {"replicates not a number", {8, "x"},
       "Error in reading line   8, number of bootstrapping samples!"},
      {"replicates -1", {8, "-1"}, "The number of bootstrapping samples must be >=0!"},
      {"replicates 100001", {8, "100001"}, "The number of bootstrapping samples is too big!"},
      {"loci 1.5", {9, "1.5"}, "Error in reading line   9, Number of Loci"},
      {"loci 0", {9, "0"}, "The number of loci should be greater than 0!"},
      {"confidence 95.0", {10, "95.0"},
       "Error in reading line  10, Confidence level for parentage assignment"},
      {"confidence 95%", {10, "95%"},
       "Error in reading line  10, Confidence level for parentage assignment"},
      {"marker IDs missing", {11, nullptr}, "Error in reading line  11, Marker IDs"},
      {"duplicate marker", {11, "M1 M1"},
       "Marker       2 has the same ID,                   M1, as Marker       1"},
      {"markers alike in their first 20 characters", {11, "ABCDEFGHIJKLMNOPQRSTU1 "
                                                          "ABCDEFGHIJKLMNOPQRSTU2"},
       "Marker       2 has the same ID, ABCDEFGHIJKLMNOPQRST, as Marker       1"},
      {"marker type not a number", {12, "0 x"},
       "Error in reading line  12, indicators for marker types per locus"},
      {"marker type 2", {12, "0 2"}, "Marker type should be either 1 (dominant) or 0 (codominant)!"},
      {"marker type -1", {12, "-1 0"},
       "Marker type should be either 1 (dominant) or 0 (codominant)!"},
      {"dropout rate not a number", {13, "0.01 y"}, "Error in reading line  13, Dropout Rate per locus"},
      {"dropout rate above 1", {13, "1.5 0"}, "Marker error rate is out of the range [0, 1]!"},
      {"dropout rate -1e-300", {13, "-1e-300 0"}, "Marker error rate is out of the range [0, 1]!"},
      {"other rate above 1", {14, "0 1.0000001"}, "Marker error rate is out of the range [0, 1]!"},
      {"other rate missing", {14, nullptr}, "Error in reading line  14, Other Error Rate per locus"},
      {"genotype not a number", {15, "I1 1 2 101 x 1"}, ("Error in reading line  15" + kIndiv)},
      {"sex 3", {15, "I1 3 2 101 102 1"}, ("Error in reading line  15" + kIndiv)},
      {"sex 0", {16, "I2 0 1 101 103 2"}, ("Error in reading line  16" + kIndiv)},
      {"female age above the female maximum", {16, "I2 2 4 101 103 2"},
       ("Error in reading line  16" + kIndiv)},
      {"male age above the male maximum", {16, "I2 1 3 101 103 2"},
       ("Error in reading line  16" + kIndiv)},
      {"negative age", {17, "I3 1 -1 0 0 0"}, ("Error in reading line  17" + kIndiv)},
      {"null identifier", {15, ",1,2,101,102,1"}, ("Error in reading line  15" + kIndiv)},
      {"empty quoted identifier", {16, "'' 2 3 101 103 2"}, ("Error in reading line  16" + kIndiv)},
      {"blank quoted identifier", {17, "'  ' 1 0 0 0 0"}, ("Error in reading line  17" + kIndiv)},
      // A "/" before the last value would leave the rest of the line
      // missing; an empty age field would be read as age 0.
      {"genotype written with a slash", {15, "I1 1 2 101/102 1"},
       ("Error in reading line  15" + kIndiv)},
      {"slash before the last code", {16, "I2 2 3 101 103 /"}, ("Error in reading line  16" + kIndiv)},
      {"empty age field", {17, "I3,1,,0,0,0"}, ("Error in reading line  17" + kIndiv)},
      // Identifiers that would not read back as themselves from the
      // assignment files, where they stand unquoted.
      {"identifier of two words", {15, "'I1 I2' 1 2 101 102 1"}, ("Error in reading line  15" + kIndiv)},
      {"identifier with a leading blank", {15, "' I1' 1 2 101 102 1"},
       ("Error in reading line  15" + kIndiv)},
      {"identifier with a comma", {15, "\"I1,2\" 1 2 101 102 1"}, ("Error in reading line  15" + kIndiv)},
      {"identifier with a slash", {15, "'I/1' 1 2 101 102 1"}, ("Error in reading line  15" + kIndiv)},
      {"unquoted identifier with a slash", {15, "I/1 1 2 101 102 1"},
       ("Error in reading line  15" + kIndiv)},
      {"identifier beginning with a quote", {15, "\"'I1\" 1 2 101 102 1"},
       ("Error in reading line  15" + kIndiv)},
      {"identifier in repeat form", {15, "'1*I1' 1 2 101 102 1"}, ("Error in reading line  15" + kIndiv)},
      {"file ends in the individuals", {17, nullptr}, ("Error in reading line  17" + kIndiv)},
      {"file ends after the individuals", {18, nullptr},
       "Error in reading line  18, Proportions of parents sampled"},
      {"proportion not a number", {18, "0.5 x"},
       "Error in reading line  18, Proportions of parents sampled"},
      {"proportion of fathers below 0.001", {18, "0.0009 0.5"},
       "Probability of a parent included in candidates should be >= 0.001!"},
      {"proportion of mothers above 1", {18, "0.5 1.5"},
       "Probability of a parent included in candidates should be <= 1!"},
      {"one above 1, the other below 0.001", {18, "1.5 0"},
       "Probability of a parent included in candidates should be >= 0.001!"},
      // Each pass re-reads one individual per line and skips the header by
      // counting lines: a read continued on a next line would shift them.
      {"individual continued on a next line", {15, "I1 1 2 101 102\n1"},
       ("Error in reading line  15" + kIndiv + ": the values must stand on one line")},
      {"marker IDs over two lines", {11, "M1\nM2"},
       "Error in reading line  11, Marker IDs: the values must stand on one line"},
      // A number after the values that a line's loci need would be lost or
      // shift the values before it; a stray one is named before the sex.
      {"an allele too many", {15, "I1 1 2 114 114 100 1"},
       ("Error in reading line  15" + kIndiv + kMoreValues)},
      {"a locus more than declared", {16, "I2 2 3 101 103 2 105 107"},
       ("Error in reading line  16" + kIndiv + kMoreValues)},
      {"repeat form running past the codes", {17, "I3 1 0 4*0"},
       ("Error in reading line  17" + kIndiv + kMoreValues)},
      {"value after null values", {15, "I1,1,2,101,102,1,,7"},
       ("Error in reading line  15" + kIndiv + kMoreValues)},
      {"stray number before the sex", {16, "I2 7 2 3 101 103 2"},
       ("Error in reading line  16" + kIndiv + kMoreValues)},
      {"marker type too many", {12, "0 1 0"},
       "Error in reading line  12, indicators for marker types per locus" + kMoreValues},
      {"dropout rate too many", {13, "0.01 0.02 0.03  dropout"},
       "Error in reading line  13, Dropout Rate per locus" + kMoreValues},
      {"other rate too many", {14, "0.01 0.02 -1E-3"},
       "Error in reading line  14, Other Error Rate per locus" + kMoreValues},
  };
  // All cases share one directory and overwrite the same file name in turn.
  testutil::ScopedTempDir dir;
  // EXPECT keeps going after a failing case, and the case name is attached to its report.
  for (const FaultCase& c : cases)
    EXPECT_EQ(ReadMessage(Build(BaseFile(), c.edit)), c.message) << c.name;
}

#if defined(__SANITIZE_ADDRESS__)
// Set under GCC's sanitizer macro or Clang's feature test, so either compiler skips the test
// below.
#define CONTROL_READER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CONTROL_READER_TEST_ASAN 1
#endif
#endif

// A number of loci whose per-locus fields do not fit in memory (some 70 GB)
// stops with the allocation message instead of ending the program on an
// uncaught allocation failure. A cap on the address space makes the
// allocation fail on any machine; the sanitizers' shadow memory cannot run
// under such a cap, so the case is left out there.
TEST(ControlReader, NumberOfLociTooLargeForMemoryStopsWithTheAllocationMessage) {
#ifdef CONTROL_READER_TEST_ASAN
  // The address-space cap below would break the sanitizer runtime, so the case is skipped rather
  // than run.
  GTEST_SKIP() << "needs an address-space limit, which AddressSanitizer cannot run under";
#else
  testutil::ScopedTempDir dir;
  // The largest int as the number of loci; every earlier line stays valid, so the allocation is
  // the first thing to fail.
  const std::string content = Build(BaseFile(), {9, "2147483647"});
  // The old limits are saved so they can be put back; only the soft limit is lowered, which keeps
  // the hard limit for the restore.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  rlimit cap = old;
  // 4 shifted left by 30 is 4 GiB, far below the allocation the locus count asks for.
  cap.rlim_cur = rlim_t{4} << 30;
  // On failure the ASSERT returns before any limit has changed.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
  const std::string message = ReadMessage(content);
  // Restored before the check, so a failing EXPECT cannot leave later tests running under the cap.
  setrlimit(RLIMIT_AS, &old);
  EXPECT_EQ(message, "Error in allocating arrays in subroutine ReadData");
#endif
}

// Large samples: the proportions line is cut off at line 9999 or 10000, and
// a five-digit number widens its field rather than becoming asterisks.
TEST(ControlReader, LineNumbersFromTenThousandWidenTheirField) {
  // These are the line numbers where the file is cut, and the expected message names them without
  // a space.
  const std::pair<int, const char*> cases[] = {
      {9999, "Error in reading line9999, Proportions of parents sampled"},
      {10000, "Error in reading line10000, Proportions of parents sampled"},
  };
  testutil::ScopedTempDir dir;
  for (const auto& [line, message] : cases) {
    const int s = line - 15;
    Lines f = BaseFile();
    f.resize(14);
    f[2] = std::to_string(s);
    // Each is a valid male of age 0: alleles 101 and 102 at the codominant locus and code 1 at the
    // dominant one.
    for (int i = 1; i <= s; ++i) f.push_back("I" + std::to_string(i) + " 1 0 101 102 1");
    EXPECT_EQ(ReadMessage(Build(f, {0, nullptr})), message);
  }
}

TEST(ControlReader, EmptyLinesBetweenItemsAreAccepted) {
  testutil::ScopedTempDir dir;
  AgeVariables av;
  EXPECT_EQ(ReadMessage(Build(BaseFile(), {10, "\n95\n"}), av), "");
  EXPECT_EQ(av.ConfidenceLevel, "95");
  EXPECT_EQ(av.SmplSize, 3);
}

TEST(ControlReader, RateCheckWaitsForTheSecondRateLine) {
  testutil::ScopedTempDir dir;
  Lines f = BaseFile();
  f[12] = "1.5 0";  // bad dropout rate, then an unreadable other-rate line
  EXPECT_EQ(ReadMessage(Build(f, {14, "x"})), "Error in reading line  14, Other Error Rate per locus");
}

TEST(ControlReader, KnownSamplingProportionsShiftTheLineNumbers) {
  const std::vector<FaultCase> cases = {
      {"female line absent", {9, nullptr},
       "Error in reading known sampling proportions of each age class"},
      {"female proportion negative", {9, "0 -0.1 1"}, "Invalid values for known sampling proportions!"},
      {"female value not a number", {9, "0 x 1"},
       "Error in reading known sampling proportions of each age class"},
      {"replicates not a number", {10, "x"},
       "Error in reading line  10, number of bootstrapping samples!"},
      {"marker IDs missing", {13, nullptr}, "Error in reading line  13, Marker IDs"},
      {"bad sex on the first individual", {17, "I1 5 2 101 102 1"},
       ("Error in reading line  17" + kIndiv)},
      {"file ends after the individuals", {20, nullptr},
       "Error in reading line  20, Proportions of parents sampled"},
  };
  testutil::ScopedTempDir dir;
  for (const FaultCase& c : cases)
    EXPECT_EQ(ReadMessage(Build(KnownProportionsFile(), c.edit)), c.message) << c.name;

  // A bad male value stops before the female line is read.
  Lines f = KnownProportionsFile();
  f[7] = "1.5 0";
  EXPECT_EQ(ReadMessage(Build(f, {9, nullptr})), "Invalid values for known sampling proportions!");
}

// A number after the proportions that a sex's age classes need (ages
// written from 0, a class more than the maximal age) would shift or drop the
// proportions meant; each sex's line stops with the read message and the
// reason. A comment that begins with a word stays allowed.
TEST(ControlReader, KnownProportionsWithMoreValuesThanTheAgeClassesStop) {
  const std::string kRead = "Error in reading known sampling proportions of each age class";
  struct Case {
    const char* name;
    const char* maxAges;  // line 4
    Edit edit;
    std::string message;  // "" accepted
  };
  // Each sex's line needs exactly as many values as its maximal age. With "2 1" the female line
  // needs one value, so "0.5 1" holds one too many. "3*0.5" expands to three values against the
  // two male classes.
  const std::vector<Case> cases = {
      {"males written from age 0", "2 3", {8, "0.9 0.5 0.6"},
       kRead + ": the line holds more values than its 2 age classes need"},
      {"females with a class more", "2 3", {9, "0 0.2 1 1"},
       kRead + ": the line holds more values than its 3 age classes need"},
      {"repeat form running past the classes", "2 3", {8, "3*0.5"},
       kRead + ": the line holds more values than its 2 age classes need"},
      {"one class of females", "2 1", {9, "0.5 1"},
       kRead + ": the line holds more values than its 1 age class needs"},
      {"comment after the values", "2 3", {8, "0.5 1   males, ages 1 and 2"}, ""},
  };
  testutil::ScopedTempDir dir;
  for (const Case& c : cases) {
    Lines f = KnownProportionsFile();
    f[3] = c.maxAges;
    EXPECT_EQ(ReadMessage(Build(f, c.edit)), c.message) << c.name;
  }
}

TEST(ControlReader, BoundaryValuesAreAccepted) {
  const std::vector<std::pair<const char*, Edit>> cases = {
      {"maximal ages 50", {4, "50 50"}},
      {"minimal ages equal to the maximal ages", {5, "2 3"}},
      {"no replicates", {8, "0"}},
      {"100000 replicates", {8, "100000"}},
      {"rates 0 and 1", {13, "0 1"}},
      {"rate -1e-301", {14, "-1e-301 1"}},
      {"file ends after the proportions", {19, nullptr}},
      {"age 0 of a female", {16, "I2 2 0 101 103 2"}},
      {"proportions of parents 0.001 and 1", {18, "0.001 1"}},
      {"slash after the last value", {15, "I1 1 2 101 102 1 / comment"}},
      {"number after a slash", {15, "I1 1 2 101 102 1 / 12 loci"}},
      {"comment after an individual's codes", {16, "I2 2 3 101 103 2 true parents - -"}},
      {"word beginning with digits after the codes", {17, "I3 1 0 0 0 0 2nd sample"}},
      {"comma ending an individual line", {15, "I1,1,2,101,102,1,"}},
      {"comment after the rates", {13, "0.01 0.02  dropout, 2 loci"}},
      {"number after a slash on the marker types", {12, "0 1 / 0"}},
      {"slash ends a header line early", {14, "0.01 /"}},
      {"quoted identifier", {15, "'I1' 1 2 101 102 1"}},
      {"apostrophe inside an identifier", {15, "I'1 1 2 101 102 1"}},
      {"empty allele fields", {17, "I3,1,0,,,,"}},
  };
  testutil::ScopedTempDir dir;
  for (const auto& [name, edit] : cases) EXPECT_EQ(ReadMessage(Build(BaseFile(), edit)), "") << name;
}

// With one locus the message speaks of it in the singular.
TEST(ControlReader, ExtraValueWithOneLocus) {
  testutil::ScopedTempDir dir;
  Lines f = BaseFile();
  f[8] = "1";
  f[10] = "M1";
  f[11] = "0";
  f[12] = f[13] = "0.01";
  EXPECT_EQ(ReadMessage(Build(f, {0, nullptr})),
            "Error in reading line  15" + kIndiv +
                ": the line holds more values than its 1 locus needs");
}

TEST(ControlReader, ConfidenceLevelIsKeptInTwoColumns) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"95", "95"}, {"5", " 5"}, {"100", "**"}, {"-9", "-9"}, {"-10", "**"}, {"0", " 0"}};
  testutil::ScopedTempDir dir;
  for (const auto& [text, kept] : cases) {
    AgeVariables av;
    ASSERT_EQ(ReadMessage(Build(BaseFile(), {10, text}), av), "") << text;
    EXPECT_EQ(av.ConfidenceLevel, kept) << text;
    EXPECT_EQ(av.ConfidencePercent, std::stoi(text)) << text;  // the number decides acceptance
  }
}

TEST(ControlReader, ValidFileFillsTheRunParameters) {
  testutil::ScopedTempDir dir;
  AgeVariables av;
  // The known-proportions file is used, so SamplingPrbPrior is filled.
  ASSERT_EQ(ReadMessage(Build(KnownProportionsFile(), {0, nullptr}), av), "");

  EXPECT_EQ(av.DatasetName, "TestSet" + std::string(93, ' '));
  EXPECT_EQ(av.FName[1], "out");
  EXPECT_EQ(av.SmplSize, 3);
  EXPECT_EQ(av.NumAgeClass, (std::array<int, 3>{5, 2, 3}));
  EXPECT_EQ(av.MinParentAge[1], 1);
  EXPECT_EQ(av.MinParentAge[2], 1);
  EXPECT_EQ(av.FamilySizeDist, 1);
  EXPECT_EQ(av.SamplingPrbKnown, 1);
  // Proportions are stored from index 1 by age, with index 0 at 0; the female vector is one longer
  // because of her higher maximal age.
  EXPECT_EQ(av.SamplingPrbPrior[1], (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(av.SamplingPrbPrior[2], (std::vector<double>{0, 0, 0.2, 1}));
  EXPECT_EQ(av.NumCI95Sample, 10);
  EXPECT_EQ(av.NumLoci, 2);
  // Marker IDs are right-aligned in 20 columns, whereas offspring IDs below are left-aligned.
  EXPECT_EQ(av.MarkerID[1], std::string(18, ' ') + "M1");
  EXPECT_EQ(av.MarkerID[2], std::string(18, ' ') + "M2");
  EXPECT_EQ(av.Dominant[1], 0);
  EXPECT_EQ(av.Dominant[2], 1);
  EXPECT_EQ(av.DropRate[2], 0.02);
  EXPECT_EQ(av.OtherRate[1], 0.01);
  EXPECT_EQ(av.OffspringID[2], "I2" + std::string(18, ' '));
  EXPECT_EQ(av.IndivSex[2], 2);
  EXPECT_EQ(av.IndivAge[2], 3);
  EXPECT_EQ(av.IndivAge[3], 0);
  EXPECT_EQ(av.PropPrntSampled[1], 0.5);
  EXPECT_EQ(av.PropPrntSampled[2], 0.5);

  // Start stamp: CCYYMMDD and hhmmss.sss, the finish halves left blank.
  ASSERT_EQ(av.Date2.size(), 16u);
  // Date2 and Time2 each hold a start half and a blank finish half of equal width: 8+8 and 10+10
  // characters.
  ASSERT_EQ(av.Time2.size(), 20u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(isdigit(av.Date2[i])) << av.Date2;
  EXPECT_EQ(av.Date2.substr(8), std::string(8, ' '));
  for (int i : {0, 1, 2, 3, 4, 5, 7, 8, 9}) EXPECT_TRUE(isdigit(av.Time2[i])) << av.Time2;
  EXPECT_EQ(av.Time2[6], '.');
  EXPECT_EQ(av.Time2.substr(10), std::string(10, ' '));
  EXPECT_GE(av.Date2.substr(0, 4), "2016");
  EXPECT_LE(av.Time2.substr(0, 2), "23");
}

// A byte-order mark at the start of the file is no part of the dataset name,
// which the report shows in its title.
TEST(ControlReader, ByteOrderMarkAtTheStartIsPassedOver) {
  testutil::ScopedTempDir dir;
  AgeVariables av;
  ASSERT_EQ(ReadMessage("\xEF\xBB\xBF" + Build(BaseFile(), {0, nullptr}), av), "");
  EXPECT_EQ(av.DatasetName, "TestSet" + std::string(93, ' '));
  EXPECT_EQ(av.OffspringID[3], "I3" + std::string(18, ' '));
}

// A file saved as UTF-16, or holding NUL bytes otherwise, is refused as a
// whole before its first line is read.
TEST(ControlReader, FileThatIsNotPlainTextIsRefused) {
  const std::string utf16 =
      "Error in reading file Tavimorelund.dat: it is saved as UTF-16; please save it as plain "
      "text (ASCII or UTF-8)";
  const std::string nul =
      "Error in reading file Tavimorelund.dat: it is not plain text (it holds NUL bytes); please "
      "save it as plain text (ASCII or UTF-8)";
  const std::string text = Build(BaseFile(), {0, nullptr});
  // UTF-16 is refused with either byte-order mark and also without one. The last content is
  // ordinary text behind a binary header that contains NUL bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xFF\xFE" + testutil::Utf16(text, false), utf16},
      {"\xFE\xFF" + testutil::Utf16(text, true), utf16},
      {testutil::Utf16(text, true), utf16},
      {std::string("PK\x03\x04\x14\0\0\0\x08\0\n", 11) + text, nul},
  };
  testutil::ScopedTempDir dir;
  // Every case's message is decided before any line is parsed, so no line number appears.
  for (const auto& [content, message] : cases) EXPECT_EQ(ReadMessage(content), message);
}

// Codes are indexed by first appearance; an individual counts at a locus
// only when both slots hold a code above 0.
TEST(ControlReader, AlleleFrequenciesByFirstAppearance) {
  // Three loci, with L3 dominant. At L1, A (7,3) and C (7,5) are typed and B is not, so codes 7, 3
  // and 5 have frequencies 2/4, 1/4 and 1/4, and a third of the sample is missing. At L2, no
  // individual has both codes above 0, giving no alleles and a missing share of 1. At L3, codes 2
  // and 1 each appear once, and C's 0 is missing.
  testutil::ScopedTempDir dir;
  const std::string file =
      "Freq\nout\n3\n2 2\n1 1\n1\n0\n0\n3\n95\n"
      "L1 L2 L3\n"
      "0 0 1\n"
      "0 0 0\n0 0 0\n"
      "A 1 1  7 3   0 0  2\n"
      "B 2 2  0 9  -1 4  1\n"
      "C 1 0  7 5   4 0  0\n"
      "0.5 0.5\n";
  AgeVariables av;
  ASSERT_EQ(ReadMessage(file, av), "");

  // Index 0 is unused; the table's columns run to the largest per-locus allele count, 3.
  EXPECT_EQ(av.ObsNumAllele, (std::vector<int>{0, 3, 0, 2}));
  EXPECT_EQ(av.MaxObsNumAllele, 3);
  ASSERT_EQ(av.ObsAlleleFre.RowLo(), 1);
  ASSERT_EQ(av.ObsAlleleFre.RowHi(), 3);
  ASSERT_EQ(av.ObsAlleleFre.ColLo(), 1);
  ASSERT_EQ(av.ObsAlleleFre.ColHi(), 3);
  const double want_fre[3][3] = {{0.5, 0.25, 0.25}, {0, 0, 0}, {0.5, 0.5, 0}};
  const int want_code[3][3] = {{7, 3, 5}, {0, 0, 0}, {2, 1, 0}};
  for (int l = 1; l <= 3; ++l)
    for (int a = 1; a <= 3; ++a) {
      EXPECT_EQ(av.ObsAlleleFre(l, a), want_fre[l - 1][a - 1]) << l << "," << a;
      EXPECT_EQ(av.ObsAlleleCode(l, a), want_code[l - 1][a - 1]) << l << "," << a;
    }
  EXPECT_DOUBLE_EQ(av.ObsMissingShare[1], 1.0 / 3.0);
  EXPECT_EQ(av.ObsMissingShare[2], 1.0);
  EXPECT_DOUBLE_EQ(av.ObsMissingShare[3], 1.0 / 3.0);
}

TEST(ControlReader, NoTypedLocusGivesAnEmptyFrequencyTable) {
  testutil::ScopedTempDir dir;
  // B has 3 and 0, so it is untyped like A; the table keeps row 1 but has no columns (ColHi 0).
  const std::string file =
      "Empty\nout\n2\n1 1\n1 1\n1\n0\n0\n1\n95\nL1\n0\n0\n0\n"
      "A 1 1 0 0\nB 2 0 3 0\n0.5 0.5\n";
  AgeVariables av;
  ASSERT_EQ(ReadMessage(file, av), "");
  EXPECT_EQ(av.ObsNumAllele[1], 0);
  EXPECT_EQ(av.MaxObsNumAllele, 0);
  EXPECT_EQ(av.ObsAlleleFre.RowHi(), 1);
  EXPECT_EQ(av.ObsAlleleFre.ColHi(), 0);
  EXPECT_TRUE(av.ObsAlleleFre.Empty());
  EXPECT_EQ(av.ObsMissingShare[1], 1.0);
}

TEST(ControlReader, ThreeMarkersWithTheFirstAndLastAlike) {
  testutil::ScopedTempDir dir;
  Lines f = BaseFile();
  f[8] = "3";
  f[11] = "0 0 1";
  f[12] = "0 0 0";
  f[13] = "0 0 0";
  // The later duplicate is named against the first marker with the same ID, not against the marker
  // just before it.
  EXPECT_EQ(ReadMessage(Build(f, {11, "A B A"})),
            "Marker       3 has the same ID,                    A, as Marker       1");
}

}  // namespace
