/*
 * Splits pattern text into tokens that keep their offsets, and builds syntax errors that quote the
 * whole text and an offset; the parser in pattern.h uses both.
 */
#include "egraph/pattern.h"

#include <cctype>

namespace tarvolin::egraph::pattern_text {

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  // isspace is defined only for unsigned char values, so each byte is cast first.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto punct = [](char c) { return c == '(' || c == ')' || c == ','; };
  while (i < text.size()) {
    if (blank(text[i])) {
      ++i;
    } else if (punct(text[i])) {
      tokens.push_back({text.substr(i, 1), i});
      ++i;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !blank(text[i]) && !punct(text[i])) ++i;
      // Token texts are views into the input, so tokens stay valid only while that text lives.
      tokens.push_back({text.substr(start, i - start), start});
    }
  }
  return tokens;
}

Error syntax_error(std::string_view text, std::string_view what, std::size_t offset) {
  return Error::value("pattern \"" + std::string(text) + "\": " + std::string(what) + " at offset " +
                      std::to_string(offset));
}

}  // namespace tarvolin::egraph::pattern_text
