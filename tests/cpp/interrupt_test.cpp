// The interrupt poll: the installed check runs once every InterruptPoll::kStride
// steps, and a failing check stops a guarded walk.
#include <gtest/gtest.h>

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

TEST(InterruptPoll, WithoutACheckNothingStops) {
  InterruptPoll poll;
  for (std::uint32_t i = 0; i < 2 * InterruptPoll::kStride; ++i) ASSERT_TRUE(poll.step().ok());
  EXPECT_TRUE(check_interrupt().ok());
}

}  // namespace
}  // namespace tarvolin
