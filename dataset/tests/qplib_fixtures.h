// QPLIB files for the tests, written line by line.
#pragma once

#include <string>
#include <vector>

#include "dataset/src/qplib_format/parser.h"
#include "dataset/tests/fixtures.h"

namespace tarvolin::dataset::testing {

// Puts a newline after every line, the last one included, so an empty list gives an empty text and
// an empty string in the list becomes a blank line.
inline std::string lines(const std::vector<std::string>& list) {
  std::string text;
  for (const auto& line : list) text += line + "\n";
  return text;
}

// Writes the text to p.qplib in a fresh TempDir and reads it back through read_qplib_file, so the
// tests go through the same file path as a real read. The read runs while dir is still in scope.
inline Result<QplibInstance> parse_text(const std::string& text) {
  TempDir dir;
  write_file(dir.file("p.qplib"), text);
  return read_qplib_file(dir.file("p.qplib"));
}

// Maximise, three variables (mixed types), two quadratic constraints; every
// section present, with comments, blank lines and aligned fields.
inline const std::vector<std::string> kMixedFile = {
    "! a small instance",
    "small",
    "QMQ",
    "maximize",
    "3  # variables",
    "2  # constraints",
    "3  # objective quadratic terms",
    "1   1   4.0",
    "2\t1 -1",
    "",
    "3 2 2.5   # trailing comment",
    "1.5 # default linear",
    "1 # non-default",
    "2 -2",
    "7 # constant",
    "1 # constraint quadratic terms",
    "  1 3 3 2",
    "3 # constraint linear",
    "1 1 1",
    "2 2 -1",
    "2 3 5",
    "1e30 # infinity",
    "-1e30 # default lhs",
    "1",
    "2 -4",
    "10 # default rhs",
    "1",
    "1 1e30",
    "0 # default lower",
    "1",
    "3 -1e30",
    "1 # default upper",
    "1",
    "3 5",
    "0 # default type",
    "2",
    "1 1",
    "2 2",
    "0.5 # x",
    "1",
    "1 0.25",
    "0 # y",
    "1",
    "2 3",
    "0 # z",
    "0",
    "2",
    "1 first",
    "3 third var",
    "1",
    "2 c2",
    "garbage never read",
};

}  // namespace tarvolin::dataset::testing
