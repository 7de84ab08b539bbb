/*
 * Checks BorrowFlag's count: shared borrows stack, an exclusive borrow holds a marker value, and
 * an acquire returns true when refused, leaving the flag as it was.
 */
#include "python/borrow_flag.h"

#include <gtest/gtest.h>

namespace tarvolin::py {
namespace {

TEST(BorrowFlag, SharedBorrowsNestAndExcludeTheExclusiveOne) {
  BorrowFlag flag;
  EXPECT_EQ(flag.load(), BorrowFlag::kFree);
  EXPECT_FALSE(flag.acquire_shared());
  EXPECT_FALSE(flag.acquire_shared());
  // Each granted shared borrow adds one, so two leave a count of 2.
  EXPECT_EQ(flag.load(), 2u);
  EXPECT_TRUE(flag.acquire_exclusive());  // refused: "Already borrowed"
  EXPECT_EQ(flag.load(), 2u);
  flag.release_shared();
  flag.release_shared();
  EXPECT_EQ(flag.load(), BorrowFlag::kFree);
}

TEST(BorrowFlag, ExclusiveBorrowExcludesEverything) {
  BorrowFlag flag;
  EXPECT_FALSE(flag.acquire_exclusive());
  EXPECT_EQ(flag.load(), BorrowFlag::kExclusive);
  EXPECT_TRUE(flag.acquire_shared());     // refused: "Already mutably borrowed"
  EXPECT_TRUE(flag.acquire_exclusive());  // refused: "Already borrowed"
  EXPECT_EQ(flag.load(), BorrowFlag::kExclusive);
  flag.release_exclusive();
  EXPECT_EQ(flag.load(), BorrowFlag::kFree);
  // A shared borrow is granted again once the exclusive one is released.
  EXPECT_FALSE(flag.acquire_shared());
  flag.release_shared();
}

}  // namespace
}  // namespace tarvolin::py
