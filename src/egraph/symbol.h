// Interned names: one 32-bit number per distinct text, for the life of the
// process. Pattern variables and rule names are symbols; a node language may
// use them for its own names too.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvolin::egraph {

class Symbol {
 public:
  // Enters `text` into the process-wide table (thread-safe); equal texts give
  // equal symbols.
  static Symbol intern(std::string_view text);
  // The symbol a number stands for; nothing for a number never handed out.
  static std::optional<Symbol> from_number(std::uint32_t number);

  // The text; stays valid for the life of the process.
  std::string_view text() const;
  std::uint32_t number() const { return number_; }

  friend bool operator==(Symbol, Symbol) = default;
  // By table number, which depends on the order of interning: use it for
  // lookups only, never for an order that reaches output.
  friend auto operator<=>(Symbol, Symbol) = default;

 private:
  explicit Symbol(std::uint32_t number) : number_(number) {}
  std::uint32_t number_;
};

}  // namespace tarvolin::egraph
