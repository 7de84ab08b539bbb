#include "egraph/memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using tarvolin::egraph::Id;
using tarvolin::egraph::NodeMemo;

struct MemoCase {
  const char* what;
  std::size_t keys;
  std::function<std::uint64_t(Id)> hash;  // of the key with entry id k
};

bool holds(const NodeMemo& memo, const MemoCase& c, Id key) {
  const auto slot = memo.find(c.hash(key), [key](Id entry) { return entry == key; });
  return slot && memo.entry_at(*slot) == key;
}

class MemoRuns : public testing::TestWithParam<MemoCase> {};

// Erasing moves later keys of a probe run back; a key moved wrongly (past
// its home, or across the end of the table) is no longer found.
TEST_P(MemoRuns, FindsEveryKeyLeftAfterErasures) {
  const MemoCase& c = GetParam();
  NodeMemo memo;
  for (Id k = 0; k < c.keys; ++k) memo.insert(c.hash(k), k);
  std::vector<bool> erased(c.keys, false);
  for (Id k = 0; k < c.keys; k += 3) {
    const auto slot = memo.find(c.hash(k), [k](Id entry) { return entry == k; });
    ASSERT_TRUE(slot) << c.what << " key " << k;
    memo.erase_at(*slot);
    erased[k] = true;
  }
  for (Id k = 0; k < c.keys; ++k) EXPECT_EQ(holds(memo, c, k), !erased[k]) << c.what << " key " << k;
  EXPECT_EQ(memo.size(), c.keys - (c.keys + 2) / 3);
  for (Id k = 0; k < c.keys; k += 3) memo.insert(c.hash(k), k);
  for (Id k = 0; k < c.keys; ++k) EXPECT_TRUE(holds(memo, c, k)) << c.what << " key " << k;
  EXPECT_EQ(memo.size(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Hashes, MemoRuns,
    testing::Values(MemoCase{"one home", 30, [](Id) { return std::uint64_t{5}; }},
                    // Homes at the end of the first table: runs wrap around.
                    MemoCase{"wrapping", 30, [](Id k) { return std::uint64_t{60 + k % 5}; }},
                    MemoCase{"interleaved", 30, [](Id k) { return std::uint64_t{k % 2 == 0 ? 10u : 11u}; }},
                    // Several growths; the high half of the hash folds in.
                    MemoCase{"growing", 700, [](Id k) { return (std::uint64_t{k % 7} << 32) | (k % 13); }},
                    MemoCase{"spread", 700, [](Id k) { return std::uint64_t{k} * 0x9E3779B97F4A7C15ULL; }}),
    [](const testing::TestParamInfo<MemoCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) ch = ch == ' ' ? '_' : ch;
      return name;
    });

TEST(NodeMemo, AnEmptyTableFindsNothing) {
  const NodeMemo memo;
  EXPECT_FALSE(memo.find(7, [](Id) { return true; }));
  EXPECT_EQ(memo.size(), 0u);
}

}  // namespace
