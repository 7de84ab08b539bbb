/*
 * Checks that describe_with_causes joins an error and its cause as "Kind: message, caused by Kind:
 * message", and that a Result<int> holds either its value or an Error whose kind is kept.
 */
#include <gtest/gtest.h>

#include "util/error.h"

namespace tarvolin {
namespace {

TEST(Error, DescribeWithCauses) {
  Error inner = Error::type("'int' object cannot be converted to 'PySlice'");
  Error outer = Error::type("failed to extract field Item::Slice.0").with_cause(std::move(inner));
  EXPECT_EQ(describe_with_causes(outer),
            "TypeError: failed to extract field Item::Slice.0, caused by TypeError: "
            "'int' object cannot be converted to 'PySlice'");
}

TEST(Error, ResultCarriesValueOrError) {
  Result<int> good = 3;
  Result<int> bad = Error::value("nope");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::ValueError);
}

}  // namespace
}  // namespace tarvolin
