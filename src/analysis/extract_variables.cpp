/*
 * Keeps the variables of a model object without repeats, in the order they are first met.
 * VariableExtractor, an ExprVisitor, appends a copy of each placeholder, element, array length and
 * decision variable it visits to entries_. index_ stores only positions into entries_ and hashes
 * and compares them through the entries themselves, so a repeat is appended, found equal to an
 * earlier position, and popped again. The free walk overloads extend the expression walk to forall
 * lists, constraints, penalty terms and problems. take() clears the index, whose positions refer
 * into entries_, and then hands the entries back.
 */
#include "analysis/extract_variables.h"

#include <functional>
#include <string>

#include "util/depth.h"

namespace tarvolin {
namespace {

// Combines value into seed in the hash_combine manner; the added constant and the shifts of seed
// make the result depend on mixing order, so mix(mix(h, a), b) generally differs from mix(mix(h,
// b), a).
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Uses name and ndim only, the same fields same_variable compares for placeholders, so
// placeholders that compare equal also hash equal.
std::size_t placeholder_hash(const PyPlaceholder& p) {
  return mix(std::hash<std::string>{}(p.name), std::hash<std::uint64_t>{}(p.ndim));
}

}  // namespace

// The index check comes first, so the std::get calls below always ask for the alternative both
// sides hold.
bool same_variable(const ExtractedVariable& a, const ExtractedVariable& b) {
  if (a.index() != b.index()) return false;
  switch (a.index()) {
    case 0: return std::get<0>(a) == std::get<0>(b);
    case 1: return std::get<1>(a) == std::get<1>(b);
    case 2: return std::get<2>(a) == std::get<2>(b);
    default: return std::get<3>(a) == std::get<3>(b);
  }
}

std::size_t hash_variable(const ExtractedVariable& v) {
  // Seeding with the variant index keeps alternatives whose contents hash alike from colliding on
  // purpose.
  std::size_t h = v.index();
  switch (v.index()) {
    case 0:
      return mix(h, placeholder_hash(std::get<0>(v)));
    case 1:
      return mix(h, hash_value(std::get<1>(v)));
    case 2: {
      const PyArrayLength& a = std::get<2>(v);
      // The array's own alternative index is mixed in before its content and the axis after it, so
      // axis 0 and axis 1 of one array hash apart.
      h = mix(h, a.array.v.index());
      switch (a.array.v.index()) {
        case 0: h = mix(h, placeholder_hash(std::get<0>(a.array.v))); break;
        case 1: h = mix(h, hash_value(std::get<1>(a.array.v))); break;
        default: h = mix(h, hash_value(std::get<2>(a.array.v))); break;
      }
      return mix(h, std::hash<std::uint64_t>{}(a.axis));
    }
    default: {
      const DecisionVar& d = std::get<3>(v);
      h = mix(h, std::hash<std::string>{}(d.name));
      // Only the name and the shape are hashed; other fields still take part in == through
      // same_variable, which is allowed because equal values only need equal hashes.
      for (const Expression& size : d.shape) h = mix(h, hash_value(size));
      return h;
    }
  }
}

// The functors hold the address of entries_ rather than copies of it, and the deleted copy
// operations keep that address tied to this instance; 16 is the initial bucket count.
VariableExtractor::VariableExtractor()
    : index_(16, IndexHash{&entries_}, IndexEq{&entries_}) {}

// Out of line, so the copied entry stays off the frames of the recursive walk.
template <class T>
[[gnu::noinline]] void VariableExtractor::record(const T& node) {
  // The copy is appended first so that the set can hash and compare it by its position. If an
  // equal earlier entry exists, insertion fails and the copy is popped, keeping the earlier
  // position. For a*x + a: a goes to 0 and x to 1, then the second a goes to 2, matches 0, and is
  // removed.
  entries_.emplace_back(std::in_place_type<T>, node);
  if (!index_.insert(entries_.size() - 1).second) entries_.pop_back();
}

void VariableExtractor::visit_placeholder(const PyPlaceholder& p) { record(p); }

void VariableExtractor::visit_element(const PyElement& e) {
  DepthGuard guard;
  const PyElement* current = &e;
  record(*current);
  // Follows a chain of elements whose belong_to is another element by looping rather than
  // recursing, recording each element outermost first.
  while (const auto* inner = std::get_if<Box<PyElement>>(&current->belong_to.v)) {
    current = inner->get();
    record(*current);
  }
  // Only the last element of the chain has a belong_to that is not an element, and only that set
  // is walked.
  walk_belong_to(*current);
}

void VariableExtractor::visit_decision_var(const DecisionVar& v) {
  // The variable is recorded before its parts are walked, so it comes before any placeholder used
  // in its shape or bounds.
  record(v);
  walk_decision_var_parts(v);
}

void VariableExtractor::visit_array_length(const PyArrayLength& a) {
  record(a);
  walk_array(a);
}

void VariableExtractor::visit_forall_item(const IndexItem& item) {
  visit_element(item.element);
  // The condition is optional; an item without one contributes only its element and that element's
  // set.
  if (item.condition) walk_condition(*item.condition);
}

std::vector<ExtractedVariable> VariableExtractor::take() {
  // The index is cleared before entries_ is moved out, because its stored positions refer into
  // entries_; the extractor is empty afterwards.
  index_.clear();
  return std::move(entries_);
}

std::vector<ExtractedVariable> extract_variables(const Expression& e) {
  VariableExtractor extractor;
  extractor.walk_expr(e);
  return extractor.take();
}

std::vector<ExtractedVariable> extract_variables(const ConditionalExpr& c) {
  VariableExtractor extractor;
  extractor.walk_condition(c);
  return extractor.take();
}

}  // namespace tarvolin

namespace tarvolin {

namespace {

void walk(VariableExtractor& extractor, const ForallList& forall) {
  for (const IndexItem& item : forall.items()) extractor.visit_forall_item(item);
}

void walk(VariableExtractor& extractor, const Constraint& c) {
  extractor.walk_expr(c.left);
  extractor.walk_expr(c.right);
  walk(extractor, c.forall);
}

void walk(VariableExtractor& extractor, const CustomPenaltyTerm& t) {
  extractor.walk_expr(t.expression);
  walk(extractor, t.forall);
}

void walk(VariableExtractor& extractor, const Problem& problem) {
  extractor.walk_expr(problem.objective);
  // The result order follows the iteration order of these containers, which the header gives as
  // name order.
  for (const auto& [name, c] : problem.constraints) walk(extractor, c);
  for (const auto& [name, t] : problem.custom_penalty_terms) walk(extractor, t);
}

// The walk overload is chosen by the type of Part, and each call uses a fresh extractor, so
// nothing is shared between calls.
template <class Part>
std::vector<ExtractedVariable> extract_from(const Part& part) {
  VariableExtractor extractor;
  walk(extractor, part);
  return extractor.take();
}

}  // namespace

std::vector<ExtractedVariable> extract_variables(const ForallList& forall) {
  return extract_from(forall);
}
std::vector<ExtractedVariable> extract_variables(const Constraint& c) { return extract_from(c); }
std::vector<ExtractedVariable> extract_variables(const CustomPenaltyTerm& t) {
  return extract_from(t);
}
std::vector<ExtractedVariable> extract_variables(const Problem& problem) {
  return extract_from(problem);
}

}  // namespace tarvolin
