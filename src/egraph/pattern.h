// Patterns: a term of nodes and variables, stored as a children-first entry
// list and compiled once into a small backtracking matcher.
//
// Matching order is fixed: a class's nodes are tried in the language's order,
// children from left to right, so the same graph yields the same
// substitutions in the same order on every run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "egraph/search.h"
#include "util/error.h"

namespace tarvolin::egraph {

// One entry of a pattern: a variable, or a node whose children are the
// positions of earlier entries.
template <Language L>
using PatternEntry = std::variant<Var, L>;

template <Language L, class A = NoAnalysis>
class Pattern final : public Searcher<L, A>, public Applier<L, A> {
 public:
  using Graph = EGraph<L, A>;

  // The root is the last entry; every child position must name an earlier
  // entry. Broken lists are internal faults.
  explicit Pattern(std::vector<PatternEntry<L>> entries) : entries_(std::move(entries)) {
    if (entries_.empty()) throw InternalFault("empty pattern");
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (const L* node = std::get_if<L>(&entries_[i])) {
        for (Id child : node->children()) {
          if (child >= i) throw InternalFault("pattern entry refers to a later entry");
        }
      } else if (const Var var = std::get<Var>(entries_[i]); !contains(vars_, var)) {
        vars_.push_back(var);
      }
    }
    compile();
  }

  // Parses "Op(child, ...)", "Op" or "?name"; operators are read by the
  // language's `from_op`.
  static Result<Pattern> parse(std::string_view text)
    requires TextLanguage<L>;

  const std::vector<PatternEntry<L>>& entries() const { return entries_; }
  std::vector<Var> vars() const override { return vars_; }

  std::optional<SearchMatches> search_class(const Graph& egraph, Id eclass,
                                            std::size_t limit = kNoLimit) const override {
    Scratch scratch;
    return match(egraph, eclass, limit, scratch);
  }

  std::vector<SearchMatches> search(const Graph& egraph, std::size_t limit = kNoLimit) const override {
    std::vector<SearchMatches> matches;
    Scratch scratch;
    const auto visit = [&](Id id) {
      if (limit == 0) return false;
      if (auto found = match(egraph, id, limit, scratch)) {
        limit -= found->substs.size();
        matches.push_back(std::move(*found));
      }
      return true;
    };
    if (const L* root = std::get_if<L>(&entries_.back())) {
      for (Id id : egraph.classes_with_kind(static_cast<std::uint32_t>(root->kind()))) {
        if (!visit(id)) break;
      }
    } else {
      for (const auto& c : egraph.classes()) {
        if (!visit(c.id)) break;
      }
    }
    return matches;
  }

  // Adds the pattern's term with every variable replaced by its class;
  // returns the root's class.
  Id instantiate(Graph& egraph, const Subst& subst) const {
    // Rule sides are small: their ids fit on the stack.
    constexpr std::size_t kInline = 16;
    std::array<Id, kInline> inline_ids;
    std::vector<Id> heap_ids;
    Id* ids = inline_ids.data();
    if (entries_.size() > kInline) {
      heap_ids.resize(entries_.size());
      ids = heap_ids.data();
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (const L* entry = std::get_if<L>(&entries_[i])) {
        L node = *entry;
        for (Id& child : node.children()) child = ids[child];
        ids[i] = egraph.add_from(node);
      } else {
        ids[i] = subst[std::get<Var>(entries_[i])];
      }
    }
    return ids[entries_.size() - 1];
  }

  // Unites the instantiated term with the matched class.
  std::vector<Id> apply_one(Graph& egraph, Id eclass, const Subst& subst, std::string_view) const override {
    const Id id = instantiate(egraph, subst);
    if (!egraph.unite(eclass, id)) return {};
    return {egraph.find(id)};
  }

 private:
  // Scans the class in register `reg` for nodes that match pattern entry
  // `entry` (of kind `kind`), putting their children into registers from
  // `out`. A node is taken only when the checks in [checks_begin, checks_end)
  // hold: a child that must be the class of another register (a repeated
  // variable).
  struct Instruction {
    std::uint32_t entry;
    std::uint32_t kind;
    std::uint32_t reg;
    std::uint32_t out;
    std::uint32_t checks_begin;
    std::uint32_t checks_end;
    std::uint32_t arity;
    // The entry's node, kept here so a scan reads no variant.
    L node;
  };
  struct Check {
    std::uint32_t child;  // of the instruction's node
    std::uint32_t reg;    // the register it must equal
  };
  // A Bind in progress: the run of nodes it scans and the next one to try.
  struct Frame {
    std::uint32_t pc;
    std::span<const L> run;
    std::size_t next;
  };
  // Buffers reused across the classes of one search.
  struct Scratch {
    std::vector<Id> regs;
    std::vector<Frame> frames;
    // The classes of each match's variables, match after match.
    std::vector<Id> bound;
  };

  // Runs the program on one class: a depth-first walk that backtracks through
  // the frames, newest first.
  std::optional<SearchMatches> match(const Graph& egraph, Id eclass, std::size_t limit, Scratch& scratch) const {
    if (!egraph.is_clean()) throw InternalFault("searching an e-graph that is not rebuilt");
    if (limit == 0) return std::nullopt;
    const Id root = egraph.find(eclass);
    std::vector<Id>& bound = scratch.bound;
    bound.clear();
    std::size_t matches = 0;
    std::vector<Id>& regs = scratch.regs;
    regs.assign(registers_, 0);
    regs[0] = root;
    std::vector<Frame>& frames = scratch.frames;
    frames.clear();
    // Moves a frame to its next node that matches the template.
    const auto advance = [&](Frame& frame) {
      const Instruction& bind = program_[frame.pc];
      const L& pattern = bind.node;
      const std::size_t arity = bind.arity;
      while (frame.next < frame.run.size()) {
        const L& node = frame.run[frame.next++];
        const auto children = node.children();
        if (children.size() != arity || !pattern.matches(node)) continue;
        for (std::size_t k = 0; k < arity; ++k) regs[bind.out + k] = children[k];
        bool holds = true;
        for (std::uint32_t c = bind.checks_begin; c < bind.checks_end && holds; ++c) {
          holds = regs[bind.out + checks_[c].child] == regs[checks_[c].reg];
        }
        if (holds) return true;
      }
      return false;
    };
    std::size_t pc = 0;
    const auto backtrack = [&] {
      while (!frames.empty()) {
        if (advance(frames.back())) {
          pc = frames.back().pc + 1;
          return true;
        }
        frames.pop_back();
      }
      return false;
    };
    while (true) {
      if (pc == program_.size()) {
        for (const auto& binding : var_regs_) bound.push_back(regs[binding.second]);
        if (++matches >= limit || !backtrack()) break;
        continue;
      }
      const Instruction& ins = program_[pc];
      const std::span<const L> run = egraph.nodes_of_kind(regs[ins.reg], ins.kind);
      if (run.empty()) {
        if (!backtrack()) break;
        continue;
      }
      frames.push_back({static_cast<std::uint32_t>(pc), run, 0});
      if (advance(frames.back())) {
        ++pc;
      } else {
        frames.pop_back();
        if (!backtrack()) break;
      }
    }
    if (matches == 0) return std::nullopt;
    SearchMatches found{root, std::vector<Subst>(matches)};
    const Id* next = bound.data();
    for (Subst& subst : found.substs) {
      for (const auto& binding : var_regs_) subst.append(binding.first, *next++);
    }
    return found;
  }

  static bool contains(const std::vector<Var>& vars, Var var) {
    for (Var v : vars) {
      if (v == var) return true;
    }
    return false;
  }

  // Depth first from the root, children left to right; a variable's first
  // occurrence names its register, later ones must hold the same class. That
  // test is made by the instruction that fills the later of the two
  // registers: a node failing it would fail every continuation alike, so
  // testing there finds the same matches in the same order, sooner.
  void compile() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> todo{
        {static_cast<std::uint32_t>(entries_.size() - 1), 0}};
    // The instruction that fills each register; the root's is none.
    constexpr std::uint32_t kBefore = 0xFFFFFFFFu;
    std::vector<std::uint32_t> filled_by{kBefore};
    // Per instruction, the checks it makes (child, register).
    std::vector<std::vector<Check>> checks;
    registers_ = 1;
    while (!todo.empty()) {
      const auto [entry, reg] = todo.back();
      todo.pop_back();
      if (const L* node = std::get_if<L>(&entries_[entry])) {
        const auto children = node->children();
        const auto pc = static_cast<std::uint32_t>(program_.size());
        program_.push_back({entry, static_cast<std::uint32_t>(node->kind()), reg, registers_, 0, 0,
                            static_cast<std::uint32_t>(children.size()), *node});
        checks.emplace_back();
        for (std::size_t k = children.size(); k-- > 0;) {
          todo.emplace_back(children[k], registers_ + static_cast<std::uint32_t>(k));
        }
        registers_ += static_cast<std::uint32_t>(children.size());
        filled_by.resize(registers_, pc);
        continue;
      }
      const Var var = std::get<Var>(entries_[entry]);
      bool seen = false;
      for (const auto& [bound, first] : var_regs_) {
        if (bound == var) {
          // Registers of one variable are filled by instructions, never both
          // by none: only the root's register is filled before them.
          const std::uint32_t a = filled_by[first], b = filled_by[reg];
          const bool later_is_reg = a == kBefore || (b != kBefore && b >= a);
          const std::uint32_t pc = later_is_reg ? b : a;
          const std::uint32_t child = (later_is_reg ? reg : first) - program_[pc].out;
          checks[pc].push_back({child, later_is_reg ? first : reg});
          seen = true;
          break;
        }
      }
      if (!seen) var_regs_.emplace_back(var, reg);
    }
    for (std::size_t pc = 0; pc < program_.size(); ++pc) {
      program_[pc].checks_begin = static_cast<std::uint32_t>(checks_.size());
      checks_.insert(checks_.end(), checks[pc].begin(), checks[pc].end());
      program_[pc].checks_end = static_cast<std::uint32_t>(checks_.size());
    }
    // Substitutions list the variables in order of first occurrence.
    std::vector<std::pair<Var, std::uint32_t>> ordered;
    for (Var var : vars_) {
      for (const auto& binding : var_regs_) {
        if (binding.first == var) ordered.push_back(binding);
      }
    }
    var_regs_ = std::move(ordered);
  }

  std::vector<PatternEntry<L>> entries_;
  std::vector<Var> vars_;
  std::vector<Instruction> program_;
  std::vector<Check> checks_;
  std::vector<std::pair<Var, std::uint32_t>> var_regs_;
  std::uint32_t registers_ = 1;
};

namespace pattern_text {

// The text's tokens: "(", ")", "," and runs of other non-blank characters.
struct Token {
  std::string_view text;
  std::size_t offset;
};
std::vector<Token> tokenize(std::string_view text);
Error syntax_error(std::string_view text, std::string_view what, std::size_t offset);
inline constexpr std::size_t kMaxNesting = 512;

}  // namespace pattern_text

template <Language L, class A>
Result<Pattern<L, A>> Pattern<L, A>::parse(std::string_view text)
  requires TextLanguage<L>
{
  using pattern_text::Token;
  const std::vector<Token> tokens = pattern_text::tokenize(text);
  std::vector<PatternEntry<L>> entries;
  std::size_t at = 0;
  const auto peek = [&](std::string_view what) { return at < tokens.size() && tokens[at].text == what; };
  const auto offset = [&] { return at < tokens.size() ? tokens[at].offset : text.size(); };
  // Appends one pattern's entries, children first; returns its position.
  const auto parse_one = [&](auto& self, std::size_t depth) -> Result<Id> {
    if (depth > pattern_text::kMaxNesting) return pattern_text::syntax_error(text, "nesting too deep", offset());
    if (at >= tokens.size() || peek("(") || peek(")") || peek(",")) {
      return pattern_text::syntax_error(text, "expected a pattern", offset());
    }
    const Token head = tokens[at++];
    std::vector<Id> children;
    if (head.text.front() == '?') {
      const auto var = Var::parse(head.text);
      if (!var) return pattern_text::syntax_error(text, "bad variable", head.offset);
      entries.emplace_back(*var);
      return static_cast<Id>(entries.size() - 1);
    }
    if (peek("(")) {
      ++at;
      while (!peek(")")) {
        if (!children.empty()) {
          if (!peek(",")) return pattern_text::syntax_error(text, "expected ',' or ')'", offset());
          ++at;
        }
        TV_TRY(const Id child, self(self, depth + 1));
        children.push_back(child);
      }
      ++at;
    }
    const std::size_t arity = children.size();
    std::optional<L> node = L::from_op(head.text, std::move(children));
    if (!node) {
      return pattern_text::syntax_error(
          text, "unknown operator '" + std::string(head.text) + "' with " + std::to_string(arity) + " children",
          head.offset);
    }
    entries.emplace_back(std::move(*node));
    return static_cast<Id>(entries.size() - 1);
  };
  TV_CHECK(parse_one(parse_one, 0));
  if (at != tokens.size()) return pattern_text::syntax_error(text, "unexpected text after the pattern", offset());
  return Pattern(std::move(entries));
}

}  // namespace tarvolin::egraph
