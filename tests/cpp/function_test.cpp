#include "interpreter/function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>
#include <string>

#include "function_fixtures.h"
#include "interpreter/ommx.h"
#include "util/error.h"

namespace tarvolin {
namespace {

// The text of the normalized function.
std::string text(Function f) {
  f.normalize();
  return testing::function_text(f);
}

Function var(std::uint64_t id) { return Function::variable(id); }
Function num(double c) { return Function::constant(c); }
Function sum(Function a, const Function& b) {
  a.add(b);
  return a;
}
Function product(Function a, const Function& b) {
  a.multiply(b);
  return a;
}

struct ArithmeticCase {
  const char* what;
  Function value;
  std::string expected;
  FunctionForm form;
};

void PrintTo(const ArithmeticCase& c, std::ostream* os) { *os << c.what; }

class ArithmeticTable : public ::testing::TestWithParam<ArithmeticCase> {};

TEST_P(ArithmeticTable, GivesThePolynomial) {
  Function f = GetParam().value;
  EXPECT_EQ(text(f), GetParam().expected);
  f.normalize();
  EXPECT_EQ(f.form(), GetParam().form);
}

INSTANTIATE_TEST_SUITE_P(
    Function, ArithmeticTable,
    ::testing::Values(
        ArithmeticCase{"constant", num(2.5), "2.5", FunctionForm::Constant},
        ArithmeticCase{"variable", var(3), "0 + 1*x3", FunctionForm::Linear},
        ArithmeticCase{"terms sorted by id and merged", sum(sum(var(5), var(1)), product(num(2), var(5))),
                       "0 + 1*x1 + 3*x5", FunctionForm::Linear},
        ArithmeticCase{"cancelling terms are dropped", sum(var(1), product(num(-1), var(1))), "0",
                       FunctionForm::Constant},
        ArithmeticCase{"scaling by zero leaves the constant", product(sum(var(1), num(2)), num(0)), "0",
                       FunctionForm::Constant},
        ArithmeticCase{"product of linear functions", product(sum(var(2), num(1)), sum(var(1), num(3))),
                       "3 + 1*x1 + 3*x2 + 1*x1*x2", FunctionForm::Quadratic},
        ArithmeticCase{"square merges the cross terms", product(sum(var(1), var(2)), sum(var(1), var(2))),
                       "0 + 1*x1*x1 + 2*x1*x2 + 1*x2*x2", FunctionForm::Quadratic},
        ArithmeticCase{"cubic", product(product(var(3), var(1)), var(2)), "0 + 1*x1*x2*x3",
                       FunctionForm::Polynomial},
        ArithmeticCase{"constant times polynomial", product(num(2), product(product(var(1), var(1)), var(1))),
                       "0 + 2*x1*x1*x1", FunctionForm::Polynomial}));

TEST(Function, SumOfManyTermsInOrderStaysNormalized) {
  Function f = num(0.0);
  for (std::uint64_t i = 0; i < 1000; ++i) f.add_linear(i, 2.0);
  EXPECT_TRUE(f.normalized());
  f.add_linear(3, 1.0);
  EXPECT_FALSE(f.normalized());
  f.normalize();
  ASSERT_EQ(f.linear_terms().size(), 1000u);
  EXPECT_EQ(f.linear_terms()[3].coefficient, 3.0);
}

TEST(Function, EmptySumIsPositiveZero) {
  Function f = num(0.0);
  f.add(num(-0.0));
  EXPECT_FALSE(std::signbit(f.constant_term()));
}

struct PowerCase {
  const char* what;
  Function base;
  std::uint64_t exponent;
  std::string expected;
};

void PrintTo(const PowerCase& c, std::ostream* os) { *os << c.what; }

class PowerTable : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerTable, ExpandsBySquaring) {
  const auto result = Function::power(GetParam().base, GetParam().exponent);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(text(*result), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Function, PowerTable,
    ::testing::Values(PowerCase{"zero exponent", var(1), 0, "1"}, PowerCase{"one", var(1), 1, "0 + 1*x1"},
                      PowerCase{"square", var(1), 2, "0 + 1*x1*x1"},
                      PowerCase{"cube of a sum", sum(var(1), num(1)), 3, "1 + 3*x1 + 3*x1*x1 + 1*x1*x1*x1"},
                      PowerCase{"fifth", var(2), 5, "0 + 1*x2*x2*x2*x2*x2"},
                      PowerCase{"constant base", num(2), 10, "1024"}));

TEST(Function, PowerTooLargeToExpandIsRefused) {
  EXPECT_FALSE(Function::power(var(1), std::numeric_limits<std::uint64_t>::max()).has_value());
  EXPECT_FALSE(Function::power(var(1), Function::kMaxPowerDegree + 1).has_value());
  // 130 terms square into 8,515, whose square is over the pair limit: the
  // refusal comes at the second squaring, after a cheap first one.
  Function wide;
  for (std::uint64_t i = 0; i < 130; ++i) wide.add_linear(i, 1.0);
  EXPECT_FALSE(Function::power(wide, 4).has_value());
  EXPECT_FALSE(Function::power(wide, 64).has_value());
}

// power_into must give power()'s bits exactly, into a buffer that held other terms.
TEST(Function, PowerIntoMatchesPowerBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  auto linear = [](double constant, std::initializer_list<std::pair<std::uint64_t, double>> terms) {
    Function f = Function::constant(constant);
    for (const auto& [id, c] : terms) f.add_linear(id, c);
    return f;
  };
  Function with_square = linear(1.0, {{1, 2.0}});
  with_square.add_quadratic(1, 2, 3.0);
  const std::vector<std::pair<const char*, Function>> bases = {
      {"one variable", var(3)},
      {"constant and terms", linear(0.5, {{1, 3.0}, {4, -0.25}, {9, 1e10}})},
      {"negative zero constant", linear(-0.0, {{2, 1.5}, {5, -1.5}})},
      {"unsorted, repeated and cancelling ids", linear(2.0, {{7, 1.0}, {3, 2.0}, {7, -1.0}, {3, 0.5}, {1, 0.0}})},
      {"squares that underflow", linear(0.0, {{1, 1e-200}, {2, 1e-170}})},
      {"cross terms that overflow", linear(1e300, {{1, 1e300}, {2, -1e300}})},
      {"infinite coefficients", linear(inf, {{1, -inf}, {2, 1.0}})},
      {"zero times infinity", linear(0.0, {{1, inf}, {2, 1.0}})},
      {"constant only", num(-3.0)},
      {"quadratic base", with_square},
  };
  for (const auto& [what, base] : bases) {
    for (std::uint64_t n = 2; n <= 4; ++n) {
      SCOPED_TRACE(std::string(what) + " ** " + std::to_string(n));
      const std::optional<Function> expected = Function::power(base, n);
      ASSERT_TRUE(expected.has_value());
      Function scratch = base;
      Function out = linear(7.0, {{8, 8.0}, {1, 1.0}});
      out.add_quadratic(1, 1, 2.0);
      ASSERT_TRUE(Function::power_into(scratch, n, out));
      EXPECT_TRUE(out == *expected) << text(out) << " vs " << text(*expected);
      EXPECT_TRUE(out.normalized());
    }
  }
  Function wide;
  for (std::uint64_t i = 0; i < 9000; ++i) wide.add_linear(i, 1.0);
  Function out;
  EXPECT_FALSE(Function::power_into(wide, 2, out));
}

// Long functions are sorted in runs merged one block at a time: the merge
// is still std::stable_sort's order, so equal monomials are summed in order
// of appearance (here the sums depend on that order).
TEST(Function, MergeOfManyTermsSumsInOrderOfAppearance) {
  std::mt19937_64 random(7);
  const double magnitudes[] = {1e16, 1.0, -1e16, 0.5, 3.0};
  Function f;
  std::vector<std::pair<std::vector<std::uint64_t>, double>> given;
  for (std::size_t k = 0; k < 240000; ++k) {
    std::vector<std::uint64_t> ids(1 + random() % 3);
    for (auto& id : ids) id = random() % 2000;
    std::sort(ids.begin(), ids.end());
    const double c = magnitudes[random() % 5];
    f.add_monomial(ids, c);
    given.emplace_back(std::move(ids), c);
  }
  // By degree, then ids: the stable order, summed run by run.
  std::stable_sort(given.begin(), given.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
  });
  Function expected;
  for (std::size_t i = 0; i < given.size();) {
    double sum = given[i].second;
    std::size_t j = i + 1;
    for (; j < given.size() && given[j].first == given[i].first; ++j) sum += given[j].second;
    if (sum != 0.0) expected.add_monomial(given[i].first, sum);
    i = j;
  }
  // The same terms as a product's pairs (times x5000), which normalize()
  // sums in place before it sorts: the same sums.
  Function pairs = f;
  pairs.multiply(var(5000));
  ASSERT_TRUE(pairs.holds_unmerged_pairs());
  pairs.normalize();
  Function expected_pairs = expected;
  expected_pairs.multiply(var(5000));
  expected_pairs.normalize();
  EXPECT_TRUE(pairs == expected_pairs);
  f.normalize();
  EXPECT_TRUE(f == expected);
  EXPECT_GT(f.term_count(), 100000u);
}

// Every pair of terms, zeros included, in the order multiply() forms them:
// the product as it was before exact zeros were left out.
Function every_pair_product(const Function& a, const Function& b) {
  auto terms = [](const Function& f) {
    std::vector<std::pair<std::vector<std::uint64_t>, double>> t{{{}, f.constant_term()}};
    for (const LinearTerm& l : f.linear_terms()) t.push_back({{l.id}, l.coefficient});
    for (const QuadraticTerm& q : f.quadratic_terms()) t.push_back({{q.row, q.column}, q.coefficient});
    for (const MonomialTerm& h : f.higher_terms()) t.push_back({h.ids, h.coefficient});
    return t;
  };
  Function out;
  for (const auto& [ids_a, c_a] : terms(a)) {
    for (const auto& [ids_b, c_b] : terms(b)) {
      std::vector<std::uint64_t> ids = ids_a;
      ids.insert(ids.end(), ids_b.begin(), ids_b.end());
      out.add_monomial(std::move(ids), c_a * c_b);
    }
  }
  return out;
}

// Leaving out the pairs whose coefficient is exactly zero changes no bit of
// the merged product: over chains of factors not merged in between, and, for
// one product, with NaN, infinite and overflowing coefficients too. Kept, the
// zero pairs make exactly the full product.
TEST(Function, ProductWithoutZeroPairsIsTheFullProductBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first eight neither overflow nor are infinite.
  const double coefficients[] = {0.0, -0.0, 1.0, -2.5, 0.1, 3.0, 1e-200, 7.0, 1e200, inf, -inf, nan};
  std::mt19937_64 random(11);
  for (int trial = 0; trial < 600; ++trial) {
    const bool finite = trial % 2 == 0;
    const std::size_t choices = finite ? 8 : std::size(coefficients);
    auto draw = [&] { return coefficients[random() % choices]; };
    auto random_function = [&] {
      Function f = Function::constant(random() % 2 ? draw() : 0.0);
      const std::size_t n = 1 + random() % 5;
      for (std::size_t t = 0; t < n; ++t) {
        std::vector<std::uint64_t> ids(1 + random() % 3);
        for (auto& id : ids) id = random() % 4;
        f.add_monomial(std::move(ids), draw());
      }
      return f;
    };
    SCOPED_TRACE("trial " + std::to_string(trial));
    Function got = random_function();
    Function kept = got;
    Function expected = got;
    const int factors = finite ? 1 + trial % 5 : 1;
    for (int k = 0; k < factors; ++k) {
      const Function factor = random_function();
      got.multiply(factor);
      kept.multiply(factor, Function::ZeroPairs::Kept);
      expected = every_pair_product(expected, factor);
      EXPECT_TRUE(kept == expected);
      EXPECT_EQ(got.is_constant(), expected.is_constant());
    }
    got.normalize();
    expected.normalize();
    EXPECT_TRUE(got == expected) << text(got) << " vs " << text(expected);
  }
}

TEST(Function, ZeroTermsDoNotPileUpInAProduct) {
  // x0 * x1 * ... * x39: one term at each step (the zero constant's pairs
  // used to double the terms with every factor).
  Function f = var(0);
  for (std::uint64_t id = 1; id < 40; ++id) {
    f.multiply(var(id));
    ASSERT_EQ(f.term_count(), 1u) << id;
  }
  EXPECT_EQ(f.higher_terms()[0].ids.size(), 40u);
  // A factor with many zero coefficients (sparse data) pairs only its nonzero terms.
  Function sparse = num(1.0);
  for (std::uint64_t id = 100; id < 10100; ++id) sparse.add_linear(id, id % 1000 == 0 ? 2.0 : 0.0);
  Function wide;
  for (std::uint64_t id = 0; id < 10000; ++id) wide.add_linear(id, 1.0);
  wide.multiply(sparse);
  EXPECT_EQ(wide.term_count(), 10000u + 10000u * 10u);
}

// A product whose pairs were all left out still counts as a function of the
// variables until it is normalized, as it did when it held zero terms: a
// caller that folds constant factors into a number folds the same ones.
TEST(Function, ProductOfZeroTermsIsNoConstantUntilNormalized) {
  Function zero_x = var(1);
  zero_x.scale(0.0);
  Function f = zero_x;
  f.multiply(var(2));
  EXPECT_EQ(f.term_count(), 0u);
  EXPECT_FALSE(f.is_constant());
  Function g = num(5.0);
  g.add(f);
  EXPECT_FALSE(g.is_constant());
  g.normalize();
  EXPECT_TRUE(g.is_constant());
  EXPECT_EQ(text(g), "5");
  f.clear();
  EXPECT_TRUE(f.is_constant());
}

// The terms of a function in the order they stand, constant aside.
std::vector<std::pair<std::vector<std::uint64_t>, double>> terms_in_order(const Function& f) {
  std::vector<std::pair<std::vector<std::uint64_t>, double>> t;
  for (const LinearTerm& l : f.linear_terms()) t.push_back({{l.id}, l.coefficient});
  for (const QuadraticTerm& q : f.quadratic_terms()) t.push_back({{q.row, q.column}, q.coefficient});
  for (const MonomialTerm& h : f.higher_terms()) t.push_back({h.ids, h.coefficient});
  return t;
}

// Merged in place, a function holds the sums normalize() makes, each where
// its monomial first stood, the zero sums left out, and the terms of
// monomials met once unchanged and in their order. Short parts are merged
// by a scan, long ones through a table: both sizes are drawn.
TEST(Function, MergeInPlaceKeepsTheOrderAndTheSumsOfNormalize) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double coefficients[] = {1.0, -1.0, 0.1, 0.2, -0.3, 3.0, 1e16, -1e16, 0.0, -0.0, inf, -inf, nan};
  std::mt19937_64 random(5);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const bool finite = trial % 2 == 0;
    const std::size_t choices = finite ? 10 : std::size(coefficients);
    const std::size_t n = trial % 4 == 0 ? 1 + random() % 300 : 1 + random() % 12;
    const std::uint64_t ids_from = 1 + random() % (trial % 3 == 0 ? 400 : 6);
    Function f = num(2.5);
    for (std::size_t t = 0; t < n; ++t) {
      std::vector<std::uint64_t> ids(1 + random() % 4);
      for (auto& id : ids) id = random() % ids_from;
      f.add_monomial(std::move(ids), coefficients[random() % choices]);
    }
    // Expected: first appearances in order, summed left to right.
    std::vector<std::pair<std::vector<std::uint64_t>, double>> expected;
    bool summed = false;
    double largest = 0.0;
    for (auto& [ids, c] : terms_in_order(f)) {
      largest = std::isnan(c) || std::isnan(largest) ? nan : std::max(largest, std::fabs(c));
      auto at = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == ids; });
      if (at == expected.end()) {
        expected.push_back({ids, c});
      } else {
        at->second += c;
        summed = true;
      }
    }
    const std::size_t distinct = expected.size();
    std::erase_if(expected, [](const auto& e) { return e.second == 0.0; });
    const bool dropped = expected.size() != distinct;

    Function merged = f;
    merged.merge_equal_terms();
    const auto got = terms_in_order(merged);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].first, expected[k].first) << k;
      EXPECT_TRUE(got[k].second == expected[k].second || (std::isnan(got[k].second) && std::isnan(expected[k].second)))
          << k << ": " << got[k].second << " vs " << expected[k].second;
    }
    EXPECT_EQ(merged.constant_term(), 2.5);
    EXPECT_FALSE(merged.holds_unmerged_pairs());
    EXPECT_EQ(merged.zero_terms_left_out(), dropped);
    // Changed, it bounds the coefficients the terms had; unchanged, it stays 0.
    if (summed || dropped) {
      EXPECT_TRUE(std::isnan(largest) ? std::isnan(merged.unmerged_bound()) : merged.unmerged_bound() == largest);
    } else {
      EXPECT_EQ(merged.unmerged_bound(), 0.0);
    }
    Function reference = f;
    reference.normalize();
    merged.normalize();
    EXPECT_TRUE(merged == reference) << text(merged) << " vs " << text(reference);
  }
}

// Merged between its factors, a product of 50 factors that share their
// monomials holds its merged size at each step, and the coefficients of
// (x0 + 2 x1)^50 exactly: C(50, j) 2^j, whose partial sums are exact too.
TEST(Function, ProductMergedBetweenFactorsStaysItsMergedSize) {
  const Function factor = sum(var(0), product(num(2.0), var(1)));
  Function p = factor;
  for (int k = 2; k <= 50; ++k) {
    if (p.holds_unmerged_pairs()) p.merge_equal_terms();
    p.multiply(factor);
    // Each of the k terms of degree k - 1 pairs with both terms of the factor.
    ASSERT_EQ(p.term_count(), 2u * static_cast<std::size_t>(k)) << k;
  }
  EXPECT_GT(p.unmerged_bound(), 0.0);  // the merges summed terms
  EXPECT_LT(p.unmerged_bound(), 1e40);
  p.normalize();
  ASSERT_EQ(p.term_count(), 51u);
  double binomial = 1.0;
  for (std::size_t j = 0; j <= 50; ++j) {
    const MonomialTerm& t = p.higher_terms()[j];  // x0^(50-j) x1^j: more zeros sort first
    ASSERT_EQ(std::count(t.ids.begin(), t.ids.end(), 1u), static_cast<std::ptrdiff_t>(j));
    EXPECT_EQ(t.coefficient, std::ldexp(binomial, static_cast<int>(j))) << j;
    binomial = binomial * static_cast<double>(50 - j) / static_cast<double>(j + 1);
  }
}

// The unmerged bound: set where a merge sums or drops terms, and carried by
// scaling, sums, products and powers; clear() forgets it.
TEST(Function, UnmergedBoundIsCarriedThroughArithmetic) {
  // (1e300 x0 - 1e300 x0) * x1: two pairs that cancel when merged.
  Function f = sum(product(num(1e300), var(0)), product(num(-1e300), var(0)));
  f.multiply(var(1));
  ASSERT_TRUE(f.holds_unmerged_pairs());
  EXPECT_EQ(f.unmerged_bound(), 0.0);
  f.merge_equal_terms();
  EXPECT_EQ(f.term_count(), 0u);
  EXPECT_TRUE(f.zero_terms_left_out());
  EXPECT_FALSE(f.is_constant());
  EXPECT_EQ(f.unmerged_bound(), 1e300);
  f.scale(-2.0);
  EXPECT_EQ(f.unmerged_bound(), 2e300);
  Function acc = sum(var(5), num(1.0));
  acc.add_scaled(f, 0.25);
  EXPECT_EQ(acc.unmerged_bound(), 5e299);
  EXPECT_TRUE(acc.zero_terms_left_out());
  // A product: the factors' largest magnitudes (bound or coefficient) multiplied.
  Function g = acc;
  g.multiply(sum(product(num(4.0), var(2)), num(1.0)));
  EXPECT_EQ(g.unmerged_bound(), 5e299 * 4.0);
  EXPECT_TRUE(g.holds_unmerged_pairs());
  g.multiply(product(num(1e10), var(3)));
  EXPECT_EQ(g.unmerged_bound(), std::numeric_limits<double>::infinity());
  // A NaN coefficient: no bound.
  Function h = acc;
  h.multiply(product(num(std::numeric_limits<double>::quiet_NaN()), var(2)));
  EXPECT_TRUE(std::isnan(h.unmerged_bound()));
  // A power of a merged base: (b * 2^32)^n.
  Function base = acc;
  Function square;
  ASSERT_TRUE(Function::power_into(base, 2, square));
  EXPECT_EQ(square.unmerged_bound(), std::numeric_limits<double>::infinity());
  Function small = sum(product(num(0.5), var(0)), product(num(0.25), var(0)));
  small.multiply(var(1));
  small.merge_equal_terms();
  Function cube;
  ASSERT_TRUE(Function::power_into(small, 3, cube));
  EXPECT_EQ(cube.unmerged_bound(), std::pow(0.75 * 0x1p32, 3.0));
  // Functions with nothing merged carry none.
  Function plain = sum(var(0), var(1));
  Function plain_square;
  ASSERT_TRUE(Function::power_into(plain, 3, plain_square));
  EXPECT_EQ(plain_square.unmerged_bound(), 0.0);
  g.normalize();
  EXPECT_FALSE(g.holds_unmerged_pairs());
  g.clear();
  EXPECT_EQ(g.unmerged_bound(), 0.0);
}

TEST(Function, FirstNonFiniteCoefficient) {
  Function f = sum(var(1), num(1.0));
  EXPECT_FALSE(f.first_non_finite().has_value());
  f.add_linear(2, std::numeric_limits<double>::infinity());
  EXPECT_EQ(f.first_non_finite(), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(*num(std::nan("")).first_non_finite()));
}

// Bits equal, NaN payloads included.
bool same_answer(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() &&
         (!a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b));
}

TEST(Function, NormalizeAndFindNonFiniteIsBothStepsInOne) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  auto linear = [](double constant, std::vector<std::pair<std::uint64_t, double>> terms) {
    Function f = Function::constant(constant);
    for (auto [id, c] : terms) f.add_linear(id, c);
    return f;
  };
  Function quadratic = linear(1.0, {{1, 2.0}});
  quadratic.add_quadratic(1, 2, -inf);
  quadratic.normalize();
  const std::vector<Function> cases = {
      linear(0.0, {}),
      linear(nan, {}),
      linear(1.0, {{1, 2.0}, {4, -3.0}, {9, 1e-300}}),
      linear(1.0, {{1, 2.0}, {4, 0.0}, {9, 1.0}}),
      linear(1.0, {{1, -0.0}, {4, inf}}),
      linear(1.0, {{1, inf}, {4, 0.0}, {5, nan}}),
      linear(1.0, {{1, 2.0}, {4, nan}, {5, -inf}}),
      linear(inf, {{1, nan}}),
      linear(1.0, {{3, inf}, {1, 1.0}, {3, -inf}}),  // out of order: the merge makes NaN
      linear(1.0, {{1, 1e308}, {1, 1e308}}),
      quadratic,
      sum(quadratic, linear(0.0, {{0, 0.0}})),
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    Function one = cases[k], two = cases[k];
    two.normalize();
    EXPECT_TRUE(same_answer(one.normalize_and_find_non_finite(), two.first_non_finite())) << k;
    EXPECT_TRUE(one.normalized()) << k;
    EXPECT_TRUE(one == two) << k;
  }
}

TEST(Function, LinearRunIsTheSameAsItsAppends) {
  struct Case {
    std::vector<std::uint64_t> before;
    std::uint64_t first, stride, count;
  };
  const std::vector<Case> cases = {
      {{}, 0, 1, 0}, {{}, 3, 2, 4}, {{1}, 2, 1, 3}, {{2}, 2, 1, 3}, {{5}, 2, 1, 3},
      {{1}, 4, 0, 1}, {{1}, 4, 0, 2}, {{3, 1}, 4, 1, 2}, {{}, 0, 1, 100000},
  };
  for (const Case& c : cases) {
    Function runs, appends;
    for (std::uint64_t id : c.before) {
      runs.add_linear(id, 1.0);
      appends.add_linear(id, 1.0);
    }
    runs.begin_linear_run(c.first, c.stride, c.count);
    for (std::uint64_t k = 0; k < c.count; ++k) {
      runs.push_linear(c.first + k * c.stride, 0.5);
      appends.add_linear(c.first + k * c.stride, 0.5);
    }
    EXPECT_EQ(runs.normalized(), appends.normalized()) << c.first << " " << c.count;
    runs.normalize();
    appends.normalize();
    EXPECT_TRUE(runs == appends);
  }
}

std::string encoded(Function f) {
  f.normalize();
  std::string out;
  ommx::encode_function(f, out);
  return out;
}

TEST(Function, EncodingDependsOnlyOnThePolynomial) {
  // The same polynomial built in two orders gives the same bytes.
  const Function a = sum(sum(product(var(2), var(1)), var(7)), var(3));
  const Function b = sum(var(3), sum(var(7), product(var(1), var(2))));
  EXPECT_EQ(encoded(a), encoded(b));
  // A constant is written also when zero; a linear term as (id, coefficient).
  EXPECT_EQ(encoded(num(0.0)), std::string("\x09\0\0\0\0\0\0\0\0", 9));
  EXPECT_EQ(encoded(var(1)), std::string("\x12\x0d\x0a\x0b\x08\x01\x11\0\0\0\0\0\0\xf0\x3f", 15));
}

TEST(Function, EncodingAnUnnormalizedFunctionIsAFault) {
  Function f = sum(var(2), var(1));
  std::string out;
  EXPECT_THROW(ommx::encode_function(f, out), InternalFault);
}

}  // namespace
}  // namespace tarvolin
