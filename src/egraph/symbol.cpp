/*
 * Keeps one process-wide table that gives each distinct text a 32-bit number, in order of first
 * interning. intern looks the text up and appends it when it is new. from_number checks a number
 * against the count handed out, and text reads the stored string. All three lock the same mutex.
 * The map's keys are views of the deque's strings, so they stay valid as texts are added.
 */
#include "egraph/symbol.h"

#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "util/error.h"

namespace tarvolin::egraph {
namespace {

struct SymbolTable {
  std::mutex mutex;
  std::deque<std::string> texts;  // a deque never moves its elements
  std::unordered_map<std::string_view, std::uint32_t> numbers;
};

// Never destroyed: symbols may be used during static destruction.
SymbolTable& table() {
  static SymbolTable* instance = new SymbolTable;
  return *instance;
}

}  // namespace

Symbol Symbol::intern(std::string_view text) {
  SymbolTable& t = table();
  std::lock_guard lock(t.mutex);
  if (auto found = t.numbers.find(text); found != t.numbers.end()) return Symbol(found->second);
  if (t.texts.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw InternalFault("symbol table is full");
  }
  const auto number = static_cast<std::uint32_t>(t.texts.size());
  const std::string& stored = t.texts.emplace_back(text);
  // Keyed by the stored copy, because the caller's text may not outlive this call.
  t.numbers.emplace(stored, number);
  return Symbol(number);
}

std::optional<Symbol> Symbol::from_number(std::uint32_t number) {
  SymbolTable& t = table();
  std::lock_guard lock(t.mutex);
  if (number >= t.texts.size()) return std::nullopt;
  return Symbol(number);
}

std::string_view Symbol::text() const {
  SymbolTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.texts[number_];
}

}  // namespace tarvolin::egraph
