// The interrupt poll: the installed check runs once every InterruptPoll::kStride
// steps, and a failing check stops a guarded walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/function.h"
#include "interpreter/namespace/constraints.h"
#include "interpreter/ommx.h"
#include "model/expression.h"
#include "tree_fixtures.h"
#include "util/depth.h"
#include "util/interrupt.h"

namespace tarvolin {
namespace {

using namespace fixtures;

int checks = 0;
int fail_from = 1 << 30;  // the check that fails first

Status counting_check() {
  ++checks;
  if (checks >= fail_from) return Error::runtime("interrupted");
  return Status();
}

class InterruptPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    checks = 0;
    fail_from = 1 << 30;
    set_interrupt_check(&counting_check);
  }
  void TearDown() override { set_interrupt_check(nullptr); }
};

TEST_F(InterruptPollTest, ChecksOnceEveryInterval) {
  InterruptPoll poll;
  for (std::uint32_t i = 0; i < 3 * InterruptPoll::kStride; ++i) ASSERT_TRUE(poll.step().ok());
  EXPECT_EQ(checks, 3);
}

TEST_F(InterruptPollTest, FailingCheckIsReturned) {
  fail_from = 2;
  InterruptPoll poll;
  std::uint32_t steps = 0;
  Status status;
  while (status.ok()) {
    status = poll.step();
    ++steps;
  }
  EXPECT_EQ(steps, 2 * InterruptPoll::kStride);
  EXPECT_EQ(status.error().message, "interrupted");
}

TEST_F(InterruptPollTest, GuardedWalksStop) {
  std::vector<Expression> terms;
  for (std::uint32_t i = 0; i < 4 * InterruptPoll::kStride; ++i) terms.push_back(num(i));
  Expression wide = add(std::move(terms));
  fail_from = 1;
  try {
    Expression copy = wide;
    FAIL() << "the copy was not interrupted";
  } catch (const Interrupted& interrupted) {
    EXPECT_EQ(interrupted.error.message, "interrupted");
  }
  EXPECT_EQ(DepthGuard::current(), 0u);
}

// x[first] + x[first + step] + ... (count terms); a negative step lists the
// ids descending, so normalizing sorts them.
Function linear_sum(std::uint64_t first, std::int64_t step, std::size_t count) {
  Function f;
  for (std::size_t k = 0; k < count; ++k) f.add_linear(first + static_cast<std::uint64_t>(step) * k, 1.0);
  return f;
}

template <class Call>
bool interrupted(Call&& call) {
  try {
    call();
  } catch (const Interrupted& interrupted) {
    return interrupted.error.message == "interrupted";
  }
  return false;
}

// A product of two sums is a loop over every pair of terms: it stops, and
// the function multiplied is left as it was.
TEST_F(InterruptPollTest, ProductOfLargeSumsStops) {
  Function a = linear_sum(0, 1, 3000);
  const Function b = linear_sum(0, 1, 3000);
  const Function before = a;
  fail_from = 1;
  EXPECT_TRUE(interrupted([&] { a.multiply(b); }));
  EXPECT_TRUE(a == before);
}

TEST_F(InterruptPollTest, PowerOfALargeSumStops) {
  Function base = linear_sum(0, 1, 5000);
  Function out;
  fail_from = 1;
  EXPECT_TRUE(interrupted([&] { Function::power_into(base, 2, out); }));
}

// The merge sorts the terms; stopped in the sort, terms of degree three
// (each owning its ids) are released without a leak.
TEST_F(InterruptPollTest, MergeOfManyTermsStops) {
  Function f;
  for (std::uint64_t k = 300000; k-- > 0;) f.add_monomial({k, k + 1, k + 2}, 1.0);
  Function g = linear_sum(1u << 30, -1, 1u << 21);
  fail_from = 1;
  EXPECT_TRUE(interrupted([&] { f.normalize(); }));
  EXPECT_TRUE(interrupted([&] { g.normalize(); }));
}

// The records of one huge function are measured and written term by term.
TEST_F(InterruptPollTest, EncodingALargeFunctionStops) {
  ommx::Instance instance;
  instance.objective = linear_sum(0, 1, 2000000);
  fail_from = 1;
  std::string bytes;
  EXPECT_TRUE(interrupted([&] { ommx::encode_function(instance.objective, bytes); }));
  ommx::Constraint c;
  c.function = instance.objective;
  EXPECT_TRUE(interrupted([&] { ommx::encode_constraint(c, bytes); }));
  ommx::EncodedConstraints encoded;
  EXPECT_TRUE(interrupted([&] { encoded.append(c); }));
  EXPECT_EQ(encoded.size(), 0u);
  // The instance steps return the error instead.
  InterruptPoll poll;
  Result<ommx::InstanceEncoding> measured = ommx::InstanceEncoding::measure(instance, poll);
  ASSERT_FALSE(measured.ok());
  EXPECT_EQ(measured.error().message, "interrupted");
  // An encoding asked for in one piece is never interrupted.
  bytes.clear();
  ommx::encode_instance(instance, bytes);
  EXPECT_GT(bytes.size(), 2000000u);
}

std::vector<ConstraintDefinition> numbered_points(std::size_t count) {
  std::vector<ConstraintDefinition> out;
  for (std::size_t k = 0; k < count; ++k)
    out.emplace_back(ConstraintSubscript{InstanceDataValue::scalar(static_cast<double>(k))},
                     ConstraintOrigin{DerivationReason{OtherDerivation{"s"}}});
  return out;
}

// A registration stopped half-way keeps the points before the stop: a later
// one finds them under the same ids, and hands out the rest after them.
TEST_F(InterruptPollTest, StoppedRegistrationKeepsItsPrefix) {
  ConstraintNamespace ns;
  const std::size_t n = 3 * InterruptPoll::kStride;
  fail_from = 1;
  Result<std::vector<std::uint64_t>> stopped = ns.register_definitions("c", numbered_points(n));
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().message, "interrupted");
  EXPECT_EQ(ns.last_id(), InterruptPoll::kStride - 1);
  fail_from = 1 << 30;
  std::vector<std::uint64_t> ids = *ns.register_definitions("c", numbered_points(n));
  ASSERT_EQ(ids.size(), n);
  for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(ids[k], k);
  EXPECT_EQ(ns.entries("c")->size(), n);
}

// A lookup table left to be built (points known distinct) and stopped while
// it is built is built whole by the next lookup.
TEST_F(InterruptPollTest, StoppedLookupTableIsBuiltAgain) {
  ConstraintNamespace ns;
  const std::size_t n = 3 * InterruptPoll::kStride;
  ASSERT_TRUE(ns.register_definitions("c", numbered_points(n), true).ok());
  const SubscriptAssignment& points = ns.table().at("c");
  const ConstraintSubscript last{InstanceDataValue::scalar(static_cast<double>(n - 1))};
  fail_from = 1;
  EXPECT_TRUE(interrupted([&] { points.get(last); }));
  fail_from = 1 << 30;
  ASSERT_TRUE(points.get(last).has_value());
  EXPECT_EQ(points.get(last)->id, n - 1);
}

TEST(InterruptPoll, WithoutACheckNothingStops) {
  InterruptPoll poll;
  for (std::uint32_t i = 0; i < 2 * InterruptPoll::kStride; ++i) ASSERT_TRUE(poll.step().ok());
  EXPECT_TRUE(check_interrupt().ok());
}

}  // namespace
}  // namespace tarvolin
