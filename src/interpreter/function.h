// Polynomials in decision-variable ids with 64-bit float coefficients: the
// value of an evaluated expression, written as an OMMX v1 Function.
//
// Terms are appended as they come (sums accumulate in place, with no lookup
// per term) and merged once by `normalize()`, which sorts them by ascending
// ids, adds up equal monomials and drops the ones whose coefficients cancel to
// exactly zero. A normalized function has its terms in a fixed order, so the
// bytes written from it are the same on every run.
//
// Loops over the terms answer Ctrl-C: the interrupt check's error is thrown
// as Interrupted (the function is left unfinished then, to be discarded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvolin {

struct LinearTerm {
  std::uint64_t id;
  double coefficient;
};

// row <= column.
struct QuadraticTerm {
  std::uint64_t row;
  std::uint64_t column;
  double coefficient;
};

// A monomial of degree three or more: ids ascending, a power repeats an id.
struct MonomialTerm {
  std::vector<std::uint64_t> ids;
  double coefficient;
};

// The OMMX v1 form a function is written in.
enum class FunctionForm : std::uint8_t { Constant, Linear, Quadratic, Polynomial };

class Function {
 public:
  Function() = default;
  static Function constant(double value);
  // 1.0 * x[id].
  static Function variable(std::uint64_t id);

  // Back to the constant 0 with no terms, keeping the buffers' capacity.
  void clear();
  // Room for this many linear and quadratic terms without reallocation.
  void reserve(std::size_t linear, std::size_t quadratic) {
    linear_.reserve(linear);
    quadratic_.reserve(quadratic);
  }

  // In-place arithmetic. Appending keeps the function unnormalized.
  void add_constant(double value) { constant_ += value; }
  void add_linear(std::uint64_t id, double coefficient);
  // A run of `count` add_linear calls with ids first_id + k * id_stride, in
  // two steps: room for them (grown as add_linear grows) and the order flag
  // set as those calls would set it, then the terms by push_linear.
  void begin_linear_run(std::uint64_t first_id, std::uint64_t id_stride, std::size_t count);
  void push_linear(std::uint64_t id, double coefficient) { linear_.push_back({id, coefficient}); }
  void add_quadratic(std::uint64_t a, std::uint64_t b, double coefficient);
  // `ids` in any order; sorted here. Degree 0 to 2 go to their own parts.
  void add_monomial(std::vector<std::uint64_t> ids, double coefficient);
  void add(const Function& other) { add_scaled(other, 1.0); }
  void add(Function&& other);
  // this += factor * other. From an rvalue, into a function with no
  // monomials of degree three or more, `other`'s are taken over.
  void add_scaled(const Function& other, double factor);
  void add_scaled(Function&& other, double factor);
  void scale(double factor);
  // this *= other. A constant factor scales in place; otherwise every pair of
  // terms is multiplied into a new buffer, to be merged once. A pair whose
  // coefficient is exactly zero is not stored (nor formed, where no
  // coefficient of the other factor is NaN or infinite): products of many
  // factors would otherwise double such terms with every factor. Merged, the
  // product is the same bit for bit. Only a NaN or infinite coefficient met
  // later, before a merge, would tell: times such a zero it gives NaN. With
  // ZeroPairs::Kept every pair is stored, zeros included.
  enum class ZeroPairs : std::uint8_t { LeftOut, Kept };
  void multiply(const Function& other, ZeroPairs zero_pairs = ZeroPairs::LeftOut);
  // Whether multiply() left out terms since the last normalize(), or
  // merge_equal_terms() dropped some.
  bool zero_terms_left_out() const { return zero_terms_left_out_; }

  // Whether the function holds pairs of a product made since its last merge
  // (added to it or made in place), whose monomials may repeat.
  bool holds_unmerged_pairs() const { return unmerged_pairs_; }
  // Sums equal monomials where the first of them stands, in order of
  // appearance (the sums normalize() makes), and drops the sums that are
  // exactly zero; the other terms keep their order. Products of many factors
  // merged so between the factors cost what their merged results cost. Where
  // the monomials are distinct and no coefficient is zero, nothing changes.
  void merge_equal_terms();
  // 0 while the terms are those that products with no merge before
  // normalize() would have made (zero pairs aside). Once merge_equal_terms()
  // has summed or dropped a term: a bound on the magnitude of every
  // coefficient those products would have made for the terms since, carried
  // through products, scaling and sums (NaN or infinite where there is none).
  // Below a bound far from overflow, both roads give finite coefficients that
  // differ in rounding only.
  double unmerged_bound() const { return unmerged_bound_; }

  // base ** n by repeated squaring of the function (never a product of n
  // factors). Nothing when the result would be too large to hold: a degree
  // above kMaxPowerDegree, or a squaring step over kMaxPowerProductPairs pairs
  // of terms.
  static std::optional<Function> power(const Function& base, std::uint64_t n);
  // The same function in `out` (its buffers reused), with `base` normalized
  // in place on the way (its unmerged bound passed on to `out`); false where power() gives nothing. The square of a
  // linear function, the common case, is expanded with no temporaries. The
  // unmerged bound of a base that has one, b, gives the power's: (b * 2^32)^n
  // (normalizing the base sums fewer than 2^32 terms of each monomial).
  static bool power_into(Function& base, std::uint64_t n, Function& out) {
    if (base.unmerged_bound_ == 0.0) [[likely]]
      return expand_power_into(base, n, out);
    return power_into_merged(base, n, out);
  }
  static constexpr std::uint64_t kMaxPowerDegree = 1u << 16;
  static constexpr std::uint64_t kMaxPowerProductPairs = 1u << 26;

  // Sorts and merges (see above). Idempotent and cheap when already sorted.
  void normalize();
  bool normalized() const { return normalized_; }

  // After normalize(): the highest degree among the terms (0 without terms).
  unsigned degree() const;
  FunctionForm form() const;
  // True when the function has no term of degree one or more. Before
  // normalize(), terms whose coefficients are exactly zero count, stored or
  // left out by multiply().
  bool is_constant() const { return linear_.empty() && quadratic_.empty() && higher_.empty() && !zero_terms_left_out_; }

  double constant_term() const { return constant_; }
  std::span<const LinearTerm> linear_terms() const { return linear_; }
  std::span<const QuadraticTerm> quadratic_terms() const { return quadratic_; }
  std::span<const MonomialTerm> higher_terms() const { return higher_; }
  std::size_t term_count() const { return linear_.size() + quadratic_.size() + higher_.size(); }

  // The first coefficient (the constant included) that is NaN or infinite.
  std::optional<double> first_non_finite() const;
  // normalize(), then first_non_finite(), with one pass over linear terms
  // that are in order already.
  std::optional<double> normalize_and_find_non_finite();

  // Structural equality of two normalized functions, coefficients bit for
  // bit, but any two NaNs alike: which NaN the sum of two NaNs gives is the
  // compiler's choice of operand order, and no result carries one (its
  // error names it "NaN").
  friend bool operator==(const Function& a, const Function& b);

 private:
  double constant_ = 0.0;
  std::vector<LinearTerm> linear_;
  std::vector<QuadraticTerm> quadratic_;
  std::vector<MonomialTerm> higher_;
  // power_into() without the unmerged bound, and with it.
  static bool expand_power_into(Function& base, std::uint64_t n, Function& out);
  static bool power_into_merged(Function& base, std::uint64_t n, Function& out);

  bool normalized_ = true;
  // multiply() left out terms of coefficient zero, which normalize() drops.
  bool zero_terms_left_out_ = false;
  bool unmerged_pairs_ = false;
  double unmerged_bound_ = 0.0;
};

}  // namespace tarvolin
