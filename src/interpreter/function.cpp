#include "interpreter/function.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "util/hash.h"
#include "util/huge_pages.h"
#include "util/interrupt_blocks.h"

namespace tarvolin {

namespace {

// Room for `extra` more items, growing geometrically (an exact reserve per
// append would copy the whole buffer every time).
template <class T>
void reserve_more(std::vector<T>& v, std::size_t extra) {
  const std::size_t needed = v.size() + extra;
  if (needed > v.capacity()) v.reserve(std::max(needed, 2 * v.capacity()));
}

// Long runs of appended terms (a large sum) grow into huge pages: the new
// buffer is advised before the terms are copied in, so neither the copy nor
// the later appends take a page fault per 4 KiB.
template <class T>
void grow_on_huge_pages(std::vector<T>& v, std::size_t capacity) {
  std::vector<T> bigger;
  bigger.reserve(capacity);
  advise_huge_pages(bigger.data(), bigger.capacity() * sizeof(T));
  bigger.insert(bigger.end(), v.begin(), v.end());
  v.swap(bigger);
}

constexpr std::size_t kHugeGrowthBytes = std::size_t{1} << 20;

// The larger of two magnitude bounds; NaN (no bound) wins.
double larger_bound(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }

}  // namespace

Function Function::constant(double value) {
  Function f;
  f.constant_ = value;
  return f;
}

Function Function::variable(std::uint64_t id) {
  Function f;
  f.linear_.push_back({id, 1.0});
  return f;
}

void Function::clear() {
  constant_ = 0.0;
  linear_.clear();
  quadratic_.clear();
  higher_.clear();
  normalized_ = true;
  zero_terms_left_out_ = false;
  unmerged_pairs_ = false;
  unmerged_bound_ = 0.0;
}

void Function::add_linear(std::uint64_t id, double coefficient) {
  if (normalized_ && !linear_.empty() && linear_.back().id >= id) normalized_ = false;
  if (linear_.size() == linear_.capacity() && linear_.size() * sizeof(LinearTerm) >= kHugeGrowthBytes)
    grow_on_huge_pages(linear_, 2 * linear_.capacity());
  linear_.push_back({id, coefficient});
}

void Function::begin_linear_run(std::uint64_t first_id, std::uint64_t id_stride, std::size_t count) {
  if (count == 0) return;
  if (normalized_ && ((!linear_.empty() && linear_.back().id >= first_id) || (count > 1 && id_stride == 0)))
    normalized_ = false;
  const std::size_t needed = linear_.size() + count;
  if (needed <= linear_.capacity()) return;
  const std::size_t capacity = std::max(needed, 2 * linear_.capacity());
  if (capacity * sizeof(LinearTerm) < kHugeGrowthBytes) {
    linear_.reserve(capacity);
  } else {
    grow_on_huge_pages(linear_, capacity);
  }
}

void Function::add_quadratic(std::uint64_t a, std::uint64_t b, double coefficient) {
  if (a > b) std::swap(a, b);
  normalized_ = false;
  quadratic_.push_back({a, b, coefficient});
}

void Function::add_monomial(std::vector<std::uint64_t> ids, double coefficient) {
  switch (ids.size()) {
    case 0: constant_ += coefficient; return;
    case 1: add_linear(ids[0], coefficient); return;
    case 2: add_quadratic(ids[0], ids[1], coefficient); return;
    default:
      std::sort(ids.begin(), ids.end());
      normalized_ = false;
      higher_.push_back({std::move(ids), coefficient});
  }
}

void Function::add(Function&& other) {
  if (is_constant() && constant_ == 0.0 && std::signbit(constant_) == false) {
    const double c = constant_;
    *this = std::move(other);
    constant_ = c + constant_;
    return;
  }
  add_scaled(std::move(other), 1.0);
}

void Function::add_scaled(const Function& other, double factor) {
  constant_ += factor * other.constant_;
  zero_terms_left_out_ |= other.zero_terms_left_out_;
  unmerged_pairs_ |= other.unmerged_pairs_;
  if (other.unmerged_bound_ != 0.0)
    unmerged_bound_ = larger_bound(unmerged_bound_, std::fabs(factor) * other.unmerged_bound_);
  if (!other.linear_.empty()) {
    if (normalized_ && !linear_.empty() && linear_.back().id >= other.linear_.front().id) normalized_ = false;
    if (!other.normalized_) normalized_ = false;
    reserve_more(linear_, other.linear_.size());
    const LinearTerm* from = other.linear_.data();
    in_blocks(other.linear_.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) linear_.push_back({from[i].id, factor * from[i].coefficient});
    });
  }
  if (!other.quadratic_.empty()) {
    normalized_ = false;
    reserve_more(quadratic_, other.quadratic_.size());
    const QuadraticTerm* from = other.quadratic_.data();
    in_blocks(other.quadratic_.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i)
        quadratic_.push_back({from[i].row, from[i].column, factor * from[i].coefficient});
    });
  }
  if (!other.higher_.empty()) {
    normalized_ = false;
    const MonomialTerm* from = other.higher_.data();
    in_blocks(other.higher_.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) higher_.push_back({from[i].ids, factor * from[i].coefficient});
    });
  }
}

void Function::add_scaled(Function&& other, double factor) {
  if (other.higher_.empty() || !higher_.empty()) {
    add_scaled(other, factor);
    return;
  }
  // The monomials of degree three or more are taken over, not copied (a
  // large product's pairs would each be copied once more).
  std::vector<MonomialTerm> higher;
  higher.swap(other.higher_);
  add_scaled(other, factor);
  higher_.swap(higher);
  normalized_ = false;
  in_blocks(higher_.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) higher_[i].coefficient = factor * higher_[i].coefficient;
  });
}

void Function::scale(double factor) {
  constant_ *= factor;
  in_blocks(linear_.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) linear_[i].coefficient *= factor;
  });
  in_blocks(quadratic_.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) quadratic_[i].coefficient *= factor;
  });
  in_blocks(higher_.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) higher_[i].coefficient *= factor;
  });
  if (factor == 0.0) normalized_ = false;  // zeros to drop
  if (unmerged_bound_ != 0.0) unmerged_bound_ *= std::fabs(factor);
}

namespace {

// One term of a function seen as a sorted id list (at most 2 ids inline).
struct TermView {
  std::span<const std::uint64_t> ids;
  double coefficient;
};

// Every term, the constant first (even when zero), with a step of the poll
// per block of each part's terms.
template <class Visit>
void for_each_term(const Function& f, InterruptPoll& poll, Visit&& visit) {
  visit(TermView{{}, f.constant_term()});
  const auto linear = f.linear_terms();
  in_blocks(linear.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) visit(TermView{std::span(&linear[i].id, 1), linear[i].coefficient});
  });
  const auto quadratic = f.quadratic_terms();
  in_blocks(quadratic.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::array<std::uint64_t, 2> ids{quadratic[i].row, quadratic[i].column};
      visit(TermView{ids, quadratic[i].coefficient});
    }
  });
  const auto higher = f.higher_terms();
  in_blocks(higher.size(), poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) visit(TermView{higher[i].ids, higher[i].coefficient});
  });
}

// The largest magnitude of a coefficient, the constant included, or of the
// unmerged bound: one that holds for every pair's road. NaN when a
// coefficient is NaN.
double magnitude_bound(const Function& f) {
  double largest = f.unmerged_bound();
  InterruptPoll poll;
  for_each_term(f, poll, [&](const TermView& t) { largest = larger_bound(largest, std::fabs(t.coefficient)); });
  return largest;
}

}  // namespace

void Function::multiply(const Function& other, ZeroPairs zero_pairs) {
  // Only a merged factor needs its bound carried: a product of the every-pair
  // road's coefficients is bounded by the product of their bounds.
  const double bound =
      unmerged_bound_ != 0.0 || other.unmerged_bound_ != 0.0 ? magnitude_bound(*this) * magnitude_bound(other) : 0.0;
  if (other.is_constant()) {
    scale(other.constant_);
    unmerged_bound_ = bound;
    return;
  }
  if (is_constant()) {
    const double factor = constant_;
    Function result = other;
    result.scale(factor);
    *this = std::move(result);
    unmerged_bound_ = bound;
    return;
  }
  // A term of this function pairs with every term of `other` when its
  // coefficient is NaN or infinite (times zero is NaN), with the nonzero ones
  // when it is finite and nonzero, and with the non-finite ones when it is
  // zero. The pairs kept come in the order of the full product, so merging
  // them gives that product's sums bit for bit (a zero added changes no sum
  // that is not itself a zero, and zeros are dropped).
  InterruptPoll poll;
  const bool keep_zeros = zero_pairs == ZeroPairs::Kept;
  // A zero constant costs one pair per term; zero terms are copied out.
  bool other_has_zero = false;
  bool other_has_non_finite = false;
  if (!keep_zeros) {
    for_each_term(other, poll, [&](const TermView& b) {
      other_has_zero |= b.coefficient == 0.0 && !b.ids.empty();
      other_has_non_finite |= !std::isfinite(b.coefficient);
    });
  }
  std::optional<Function> other_nonzero;
  if (other_has_zero) {
    other_nonzero.emplace();
    other_nonzero->add_constant(other.constant_);
    for_each_term(other, poll, [&](const TermView& b) {
      if (b.coefficient != 0.0 && !b.ids.empty())
        other_nonzero->add_monomial(std::vector<std::uint64_t>(b.ids.begin(), b.ids.end()), b.coefficient);
    });
  }
  const Function& nonzero = other_nonzero ? *other_nonzero : other;

  Function result;
  result.normalized_ = false;
  result.linear_.reserve(linear_.size() + other.linear_.size());
  bool left_out = false;
  auto pair = [&](const TermView& a, const TermView& b) {
    const double c = a.coefficient * b.coefficient;
    if (c == 0.0 && !keep_zeros) {
      left_out = true;
      return;
    }
    const std::size_t degree = a.ids.size() + b.ids.size();
    if (degree == 0) {
      result.constant_ += c;
    } else if (degree == 1) {
      result.linear_.push_back({a.ids.empty() ? b.ids[0] : a.ids[0], c});
    } else if (degree == 2) {
      const std::uint64_t first = a.ids.empty() ? b.ids[0] : a.ids[0];
      const std::uint64_t second = a.ids.size() == 2 ? a.ids[1] : b.ids[b.ids.size() - 1];
      result.quadratic_.push_back({std::min(first, second), std::max(first, second), c});
    } else {
      std::vector<std::uint64_t> ids(degree);
      std::merge(a.ids.begin(), a.ids.end(), b.ids.begin(), b.ids.end(), ids.begin());
      result.higher_.push_back({std::move(ids), c});
    }
  };
  // A product of two large sums is a very long loop: each term of this
  // function is a step of the poll, and so is each block of `other`'s terms.
  for_each_term(*this, poll, [&](const TermView& a) {
    poll.step_or_throw();
    const bool finite_nonzero = a.coefficient != 0.0 && std::isfinite(a.coefficient);
    if (finite_nonzero && !keep_zeros) {
      left_out |= other_has_zero;
      for_each_term(nonzero, poll, [&](const TermView& b) { pair(a, b); });
    } else if (keep_zeros || a.coefficient != 0.0 || other_has_non_finite) {
      for_each_term(other, poll, [&](const TermView& b) { pair(a, b); });
    } else {
      left_out = true;
    }
  });
  result.zero_terms_left_out_ = left_out || zero_terms_left_out_ || other.zero_terms_left_out_;
  result.unmerged_pairs_ = true;
  result.unmerged_bound_ = bound;
  *this = std::move(result);
}

std::optional<Function> Function::power(const Function& base, std::uint64_t n) {
  if (n == 0) return constant(1.0);
  Function square = base;
  square.normalize();
  if (square.is_constant()) return constant(std::pow(square.constant_, static_cast<double>(n)));
  if (n > kMaxPowerDegree / square.degree()) return std::nullopt;
  auto fits = [](const Function& a, const Function& b) {
    return (a.term_count() + 1) * (b.term_count() + 1) <= kMaxPowerProductPairs;
  };
  Function result = constant(1.0);
  while (n > 1) {
    if (n & 1) {
      if (!fits(result, square)) return std::nullopt;
      result.multiply(square);
      result.normalize();
    }
    if (!fits(square, square)) return std::nullopt;
    Function copy = square;
    square.multiply(copy);
    square.normalize();
    n /= 2;
  }
  if (!fits(result, square)) return std::nullopt;
  result.multiply(square);
  result.normalize();
  return result;
}

bool Function::power_into_merged(Function& base, std::uint64_t n, Function& out) {
  const double bound = magnitude_bound(base);
  // The power's bound is set below: the squarings need none of their own.
  base.unmerged_bound_ = 0.0;
  if (!expand_power_into(base, n, out)) return false;
  out.unmerged_bound_ = out.is_constant() ? 0.0 : std::pow(bound * 0x1p32, static_cast<double>(n));
  return true;
}

bool Function::expand_power_into(Function& base, std::uint64_t n, Function& out) {
  base.normalize();
  const std::size_t k = base.linear_.size();
  if (n != 2 || k == 0 || !base.quadratic_.empty() || !base.higher_.empty() ||
      (k + 1) * (k + 1) > kMaxPowerProductPairs) {
    std::optional<Function> p = power(base, n);
    if (!p) return false;
    out = std::move(*p);
    return true;
  }
  // What power() computes for this case: the product of the base with itself
  // (constant first, then the terms, a's terms outside), merged, then that
  // product times the constant 1. The ids are distinct and ascending, so the
  // merge sums exactly the pairs below, first-made first.
  const double c = base.constant_;
  const LinearTerm* t = base.linear_.data();
  out.clear();
  out.constant_ = 1.0 * (0.0 + c * c);
  for (std::size_t p = 0; p < k; ++p) {
    const double sum = c * t[p].coefficient + t[p].coefficient * c;
    if (sum != 0.0) out.linear_.push_back({t[p].id, 1.0 * sum});
  }
  WorkPoll poll;
  for (std::size_t p = 0; p < k; ++p) {
    poll.add(k - p);
    const double diagonal = t[p].coefficient * t[p].coefficient;
    if (diagonal != 0.0) out.quadratic_.push_back({t[p].id, t[p].id, 1.0 * diagonal});
    for (std::size_t q = p + 1; q < k; ++q) {
      const double sum = t[p].coefficient * t[q].coefficient + t[q].coefficient * t[p].coefficient;
      if (sum != 0.0) out.quadratic_.push_back({t[p].id, t[q].id, 1.0 * sum});
    }
  }
  return true;
}

namespace {

std::uint64_t monomial_hash(const LinearTerm& t) { return hash_finalize(t.id); }
std::uint64_t monomial_hash(const QuadraticTerm& t) { return hash_finalize(hash_mix(t.row, t.column)); }
std::uint64_t monomial_hash(const MonomialTerm& t) {
  std::uint64_t h = t.ids.size();
  for (std::uint64_t id : t.ids) h = hash_mix(h, id);
  return hash_finalize(h);
}

bool same_monomial(const LinearTerm& a, const LinearTerm& b) { return a.id == b.id; }
bool same_monomial(const QuadraticTerm& a, const QuadraticTerm& b) { return a.row == b.row && a.column == b.column; }
bool same_monomial(const MonomialTerm& a, const MonomialTerm& b) { return a.ids == b.ids; }

struct MergeOutcome {
  bool summed = false;   // a monomial met again
  bool dropped = false;  // a sum of zero left out
  double largest = 0.0;  // of the coefficients before
};

// Parts of up to this many terms are merged by comparing each with the ones
// kept before it.
constexpr std::size_t kMergeByScan = 16;

// Each term's monomial is looked up among the ones kept so far (by position,
// in an open-addressing table of `Index`): met again, its coefficient is
// added to the first one's; else the term moves down to the end of the kept
// ones. Returns how many are kept.
template <class Index, class Term>
std::size_t sum_equal_monomials(std::vector<Term>& terms, MergeOutcome& outcome, InterruptPoll& poll) {
  const std::size_t n = terms.size();
  std::size_t kept = 0;
  auto keep = [&](std::size_t i) {
    if (kept != i) terms[kept] = std::move(terms[i]);
    ++kept;
  };
  if (n <= kMergeByScan) {
    for (std::size_t i = 0; i < n; ++i) {
      outcome.largest = larger_bound(outcome.largest, std::fabs(terms[i].coefficient));
      std::size_t p = 0;
      while (p < kept && !same_monomial(terms[p], terms[i])) ++p;
      if (p < kept) {
        terms[p].coefficient += terms[i].coefficient;
        outcome.summed = true;
      } else {
        keep(i);
      }
    }
    return kept;
  }
  constexpr Index kEmpty = std::numeric_limits<Index>::max();
  std::vector<Index> table(std::bit_ceil(2 * n), kEmpty);
  const std::size_t mask = table.size() - 1;
  in_blocks(n, poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      outcome.largest = larger_bound(outcome.largest, std::fabs(terms[i].coefficient));
      for (std::size_t h = monomial_hash(terms[i]) & mask;; h = (h + 1) & mask) {
        const Index at = table[h];
        if (at == kEmpty) {
          table[h] = static_cast<Index>(kept);
          keep(i);
          break;
        }
        if (same_monomial(terms[at], terms[i])) {
          terms[at].coefficient += terms[i].coefficient;
          outcome.summed = true;
          break;
        }
      }
    }
  });
  return kept;
}

template <class Term>
void merge_in_place(std::vector<Term>& terms, MergeOutcome& outcome, InterruptPoll& poll) {
  const std::size_t n = terms.size();
  const std::size_t kept = n < std::numeric_limits<std::uint32_t>::max()
                               ? sum_equal_monomials<std::uint32_t>(terms, outcome, poll)
                               : sum_equal_monomials<std::size_t>(terms, outcome, poll);
  // The sums of zero go, the others keep their order.
  std::size_t out = 0;
  in_blocks(kept, poll, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (terms[i].coefficient == 0.0) continue;
      if (out != i) terms[out] = std::move(terms[i]);
      ++out;
    }
  });
  outcome.dropped |= out != kept;
  terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(out), terms.end());
}

MergeOutcome merge_parts_in_place(std::vector<LinearTerm>& linear, std::vector<QuadraticTerm>& quadratic,
                                  std::vector<MonomialTerm>& higher) {
  InterruptPoll poll;
  MergeOutcome outcome;
  merge_in_place(linear, outcome, poll);
  merge_in_place(quadratic, outcome, poll);
  merge_in_place(higher, outcome, poll);
  return outcome;
}

// Runs of up to this many terms are sorted by std::stable_sort without a
// poll (a few milliseconds); longer ones are merged from such runs.
constexpr std::size_t kSortRun = std::size_t{1} << 16;

// Merges the sorted [lo, mid) and [mid, hi) of `terms` in place, through
// `buffer` (room for mid - lo terms), a step of the poll per block of terms.
// Stable: of equal terms, the left run's come first.
template <class Term, class Less>
void merge_polled(Term* lo, Term* mid, Term* hi, Term* buffer, Less& less, InterruptPoll& poll) {
  if (!less(*mid, *(mid - 1))) return;  // in order already
  Term* const buffer_end = buffer + (mid - lo);
  in_blocks(static_cast<std::size_t>(mid - lo), poll, [&](std::size_t begin, std::size_t end) {
    std::move(lo + begin, lo + end, buffer + begin);
  });
  Term* a = buffer;
  Term* b = mid;
  Term* out = lo;
  while (a != buffer_end && b != hi) {
    poll.step_or_throw();
    for (std::size_t budget = kPollBlock; budget != 0 && a != buffer_end && b != hi; --budget) {
      if (less(*b, *a)) {
        *out++ = std::move(*b++);
      } else {
        *out++ = std::move(*a++);
      }
    }
  }
  // What is left of the right run is in place already.
  in_blocks(static_cast<std::size_t>(buffer_end - a), poll, [&](std::size_t begin, std::size_t end) {
    std::move(a + begin, a + end, out + begin);
  });
}

template <class Term, class Less>
void sort_polled(Term* first, Term* last, Term* buffer, Less& less, InterruptPoll& poll) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n <= kSortRun) {
    poll.step_or_throw();
    std::stable_sort(first, last, less);
    return;
  }
  Term* const mid = first + (n + 1) / 2;
  sort_polled(first, mid, buffer, less, poll);
  sort_polled(mid, last, buffer, less, poll);
  merge_polled(first, mid, last, buffer, less, poll);
}

// std::stable_sort (the same order: a stable order is unique) answering
// Ctrl-C. Interrupted, the terms are left in some order, some of them
// moved-from: the function is then discarded.
template <class Term, class Less>
void stable_sort_polled(std::vector<Term>& terms, Less less, InterruptPoll& poll) {
  if (terms.size() <= kSortRun) {
    std::stable_sort(terms.begin(), terms.end(), less);
    return;
  }
  std::vector<Term> buffer((terms.size() + 1) / 2);
  sort_polled(terms.data(), terms.data() + terms.size(), buffer.data(), less, poll);
}

// Stable sort by key, then sum runs of equal keys in order of appearance and
// drop the sums that are exactly zero. Interrupted, the function is left
// unfinished, to be discarded.
template <class Term, class Less, class Same>
void merge_terms(std::vector<Term>& terms, Less less, Same same, InterruptPoll& poll) {
  const std::size_t n = terms.size();
  bool clean = true;
  for (std::size_t begin = 0; clean && begin < n; begin += kPollBlock) {
    if (begin != 0) poll.step_or_throw();
    const std::size_t end = std::min(n, begin + kPollBlock);
    for (std::size_t i = begin; i < end; ++i) {
      if (terms[i].coefficient == 0.0 || (i > 0 && !less(terms[i - 1], terms[i]))) {
        clean = false;
        break;
      }
    }
  }
  if (clean) return;
  if (n <= 32) {
    // The same order as stable_sort, without its buffer: a term moves left
    // past the ones strictly greater only.
    for (std::size_t i = 1; i < n; ++i) {
      if (!less(terms[i], terms[i - 1])) continue;
      Term moving = std::move(terms[i]);
      std::size_t j = i;
      for (; j > 0 && less(moving, terms[j - 1]); --j) terms[j] = std::move(terms[j - 1]);
      terms[j] = std::move(moving);
    }
  } else {
    stable_sort_polled(terms, less, poll);
  }
  std::size_t out = 0;
  std::size_t next_poll = kPollBlock;
  for (std::size_t i = 0; i < n;) {
    if (i >= next_poll) {
      poll.step_or_throw();
      next_poll = i + kPollBlock;
    }
    Term sum = std::move(terms[i]);
    std::size_t j = i + 1;
    for (; j < n && same(sum, terms[j]); ++j) sum.coefficient += terms[j].coefficient;
    if (sum.coefficient != 0.0) terms[out++] = std::move(sum);
    i = j;
  }
  terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(out), terms.end());
}

bool zero_coefficient(const LinearTerm& t) { return t.coefficient == 0.0; }

}  // namespace

void Function::normalize() {
  zero_terms_left_out_ = false;
  const bool pairs = unmerged_pairs_;
  unmerged_pairs_ = false;
  if (normalized_) {
    // Appends in ascending order keep the flag; zeros may still be there.
    if (find_in_blocks(linear_.begin(), linear_.end(), zero_coefficient) == linear_.end()) return;
  }
  // A product's pairs repeat monomials: summed first, in place (the same
  // sums), the sort below has only the distinct ones to order.
  if (pairs) merge_parts_in_place(linear_, quadratic_, higher_);
  InterruptPoll poll;
  merge_terms(
      linear_, [](const LinearTerm& a, const LinearTerm& b) { return a.id < b.id; },
      [](const LinearTerm& a, const LinearTerm& b) { return a.id == b.id; }, poll);
  merge_terms(
      quadratic_,
      [](const QuadraticTerm& a, const QuadraticTerm& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
      },
      [](const QuadraticTerm& a, const QuadraticTerm& b) { return a.row == b.row && a.column == b.column; }, poll);
  merge_terms(
      higher_, [](const MonomialTerm& a, const MonomialTerm& b) { return a.ids < b.ids; },
      [](const MonomialTerm& a, const MonomialTerm& b) { return a.ids == b.ids; }, poll);
  normalized_ = true;
}

void Function::merge_equal_terms() {
  unmerged_pairs_ = false;
  const MergeOutcome outcome = merge_parts_in_place(linear_, quadratic_, higher_);
  if (outcome.dropped) zero_terms_left_out_ = true;
  if (outcome.summed || outcome.dropped) unmerged_bound_ = larger_bound(unmerged_bound_, outcome.largest);
}

unsigned Function::degree() const {
  if (!higher_.empty()) {
    std::size_t d = 0;
    in_blocks(higher_.size(), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) d = std::max(d, higher_[i].ids.size());
    });
    return static_cast<unsigned>(std::min<std::size_t>(d, 0xFFFFFFFFu));
  }
  if (!quadratic_.empty()) return 2;
  if (!linear_.empty()) return 1;
  return 0;
}

FunctionForm Function::form() const {
  if (!higher_.empty()) return FunctionForm::Polynomial;
  if (!quadratic_.empty()) return FunctionForm::Quadratic;
  if (!linear_.empty()) return FunctionForm::Linear;
  return FunctionForm::Constant;
}

namespace {

bool non_finite(double x) { return !std::isfinite(x); }

// The first non-finite coefficient of the quadratic and higher terms.
std::optional<double> first_non_finite_above_linear(std::span<const QuadraticTerm> quadratic,
                                                    std::span<const MonomialTerm> higher) {
  auto q = find_in_blocks(quadratic.begin(), quadratic.end(),
                          [](const QuadraticTerm& t) { return non_finite(t.coefficient); });
  if (q != quadratic.end()) return q->coefficient;
  auto h = find_in_blocks(higher.begin(), higher.end(),
                          [](const MonomialTerm& t) { return non_finite(t.coefficient); });
  if (h != higher.end()) return h->coefficient;
  return std::nullopt;
}

}  // namespace

std::optional<double> Function::first_non_finite() const {
  if (!std::isfinite(constant_)) return constant_;
  auto l = find_in_blocks(linear_.begin(), linear_.end(),
                          [](const LinearTerm& t) { return non_finite(t.coefficient); });
  if (l != linear_.end()) return l->coefficient;
  if (quadratic_.empty() && higher_.empty()) return std::nullopt;  // a linear function, the common case
  return first_non_finite_above_linear(quadratic_, higher_);
}

std::optional<double> Function::normalize_and_find_non_finite() {
  if (normalized_) {
    // Up to the first zero (which the merge drops, so the answer is found
    // after it) or non-finite coefficient, then up to a zero only.
    auto zero_or_non_finite = [](const LinearTerm& t) {
      const double a = std::fabs(t.coefficient);
      return !(a > 0.0 && a < HUGE_VAL);
    };
    auto t = find_in_blocks(linear_.begin(), linear_.end(), zero_or_non_finite);
    std::optional<double> bad;
    if (t != linear_.end() && t->coefficient != 0.0) {
      bad = t->coefficient;
      t = find_in_blocks(t + 1, linear_.end(), zero_coefficient);
    }
    if (t == linear_.end()) {
      if (!std::isfinite(constant_)) return constant_;
      if (bad) return bad;
      if (quadratic_.empty() && higher_.empty()) return std::nullopt;
      return first_non_finite_above_linear(quadratic_, higher_);
    }
  }
  normalize();
  return first_non_finite();
}

bool operator==(const Function& a, const Function& b) {
  auto same_bits = [](double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) || (std::isnan(x) && std::isnan(y));
  };
  if (!same_bits(a.constant_, b.constant_) || a.linear_.size() != b.linear_.size() ||
      a.quadratic_.size() != b.quadratic_.size() || a.higher_.size() != b.higher_.size())
    return false;
  for (std::size_t i = 0; i < a.linear_.size(); ++i)
    if (a.linear_[i].id != b.linear_[i].id || !same_bits(a.linear_[i].coefficient, b.linear_[i].coefficient))
      return false;
  for (std::size_t i = 0; i < a.quadratic_.size(); ++i) {
    const auto &x = a.quadratic_[i], &y = b.quadratic_[i];
    if (x.row != y.row || x.column != y.column || !same_bits(x.coefficient, y.coefficient)) return false;
  }
  for (std::size_t i = 0; i < a.higher_.size(); ++i)
    if (a.higher_[i].ids != b.higher_[i].ids || !same_bits(a.higher_[i].coefficient, b.higher_[i].coefficient))
      return false;
  return true;
}

}  // namespace tarvolin
