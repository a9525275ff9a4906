// Free-form (list-directed) reader shared by every reader of both programs.
//
// One call of Read() is one read: it starts at the beginning of the next
// unread line, takes as many values as its targets need (continuing over
// following lines, skipping empty ones) and ignores the rest of the line on
// which its last value stands, so a comment may follow the values.
//
// Separators: blanks, tabs, carriage returns, a comma with optional blanks
// around it, the end of a line. Two commas with nothing between them give a
// null value (target unchanged). "/" ends the read (remaining targets
// unchanged). "r*v" stands for r copies of v, "r*" for r null values.
// Text ends at the next blank, comma, slash or line end unless quoted with
// apostrophes or quotation marks (a doubled quote inside stands for one);
// it is cut or blank-padded to the target length. Whole-number targets take
// an optional sign and digits; a real target takes any real or whole form
// (exponent letters E or D). End of file before all values, and a value that
// does not convert, make Read() return false. What follows the last value is
// not read, but a reader that must not lose a value there can ask whether a
// number stands in it. A UTF-8 byte-order mark at the very start of the
// stream is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct ReadTarget {
  enum class Kind { Int, Real, Text };
  Kind kind;
  void* ptr;
  std::size_t length;  // text targets: fixed length (cut or padded)

  static ReadTarget Int(int& v) { return {Kind::Int, &v, 0}; }
  static ReadTarget Real(double& v) { return {Kind::Real, &v, 0}; }
  static ReadTarget Text(std::string& v, std::size_t len) { return {Kind::Text, &v, len}; }
};

class FreeFormReader {
 public:
  // A reader made on a stream that stands at its start passes over a
  // byte-order mark there; one made further on reads the bytes as they are.
  explicit FreeFormReader(std::istream& in);

  // One read into the targets in order. True when every target got a value
  // (or a null, or the read ended at "/"); false on end of file or a value
  // that does not convert. Values converted before a failure stay stored.
  bool Read(const std::vector<ReadTarget>& targets);

  // Number of lines consumed so far (the line on which the last read ended).
  int LinesRead() const { return lines_read_; }

  // True when the last read found all its values on the line where it
  // found its first one (empty lines before it do not count).
  bool LastReadOnOneLine() const { return first_value_line_ == lines_read_; }

  // True when a "/" ended the last read before all its targets had a value.
  bool LastReadEndedAtSlash() const { return ended_at_slash_; }

  // True when the line on which the last read ended holds, after the last
  // value the read took, one more value that reads as a number: a whole or
  // real number, also as "r*v" or as copies of a repeated number that the
  // targets could not all take, past any commas and null values. A "/" or a
  // value that is no number (a word, quoted text) ends the look, so a
  // comment that begins with a word, or stands after a "/", is none. False
  // after a read that failed or that a "/" ended early.
  bool LastReadLeftANumber() const { return number_left_; }

 private:
  bool NextLine(std::string& line);
  std::istream& in_;
  bool at_stream_start_ = false;
  int lines_read_ = 0;
  int first_value_line_ = 0;
  bool ended_at_slash_ = false;
  bool number_left_ = false;
};

// Added by both programs to the read message of a line that holds a number
// beyond the values its loci need: ": the line holds more values than its N
// loci need" ("1 locus needs").
std::string MoreValuesThanLoci(int loci);

// The same for a line of one value per age class of a sex: ": the line holds
// more values than its K age classes need" ("1 age class needs").
std::string MoreValuesThanAgeClasses(int classes);

// What the start of a file shows it to be. The readers take plain text
// (ASCII or UTF-8, with or without a byte-order mark); a file saved as UTF-16
// holds a NUL byte beside each character of the ASCII range, which would make
// a later line fail to read without showing why.
enum class TextForm { kPlain, kUtf16, kNulBytes };

// Looks at the start of a stream and puts it back where it stood: kUtf16
// when it begins with a UTF-16 byte-order mark (FF FE or FE FF) or when the
// NUL bytes of its first line that is not empty all stand at even or all at
// odd places (UTF-16 without a mark), kNulBytes when that line holds other
// NUL bytes (a binary file), else kPlain.
TextForm FormOfText(std::istream& in);

// True when the text, trailing blanks removed, written unquoted between
// separators (as an assignment file or a sample-file line holds an
// identifier) is read back as one text value equal to it: it is not empty,
// holds no blank, tab, carriage return, comma or "/", does not begin with an
// apostrophe or quotation mark, and does not begin with digits followed by
// "*" (a repeat count).
bool ReadsBackUnquoted(std::string_view text);

// Convenience targets for arrays: one target per element of v[first..last].
void AppendInts(std::vector<ReadTarget>& t, std::vector<int>& v, int first, int last);
void AppendReals(std::vector<ReadTarget>& t, std::vector<double>& v, int first, int last);
void AppendTexts(std::vector<ReadTarget>& t, std::vector<std::string>& v, int first, int last,
                 std::size_t len);

}  // namespace common
