/*
 * Checks the structural sameness comparison of expressions and the TypeError messages it reports.
 * A scripted iterable stands in for either side: it yields expression items, items of an
 * unsupported type, or an error raised while advancing. compare_items applies a conversion rule to
 * each pair, and run walks two iterables in lock step with it. run reports length mismatches,
 * unsupported positions and raised errors, and stops at the first difference. Separate cases check
 * which expression fields take part in sameness, and how a rule that fails to convert differs from
 * one that fails fatally.
 */
#include "analysis/is_same.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_fixtures.h"

namespace tarvolin {
namespace {

using namespace fixtures;

// Each message builder gives a TypeError. position_unsupported_error puts the position and both
// type names in the text.
TEST(IsSame, Messages) {
  EXPECT_EQ(same_types_unsupported_error("DummyIndexedVar", "DummyIndexedVar").message,
            "Type of src (=DummyIndexedVar) and/or dst (=DummyIndexedVar) not supported");
  EXPECT_EQ(different_types_error("Problem", "AddOp").message,
            "the type of src (= Problem) is different from the type of dst (= AddOp)");
  EXPECT_EQ(iterable_size_error(true).message, "Iterables were not of the same size, src is longer");
  EXPECT_EQ(iterable_size_error(false).message, "Iterables were not of the same size, dst is longer");
  EXPECT_EQ(position_unsupported_error(0, "list", "list").message,
            "type at position 0 of src, dst iterables (src[0] = list,  dst[0] = list) differ or "
            "are unsupported");
  EXPECT_EQ(position_unsupported_error(12, "str", "int").message,
            "type at position 12 of src, dst iterables (src[12] = str,  dst[12] = int) differ or "
            "are unsupported");
  for (const Error& e : {same_types_unsupported_error("a", "b"), different_types_error("a", "b"),
                         iterable_size_error(true), position_unsupported_error(1, "a", "b")}) {
    EXPECT_EQ(e.kind, ErrorKind::TypeError);
  }
}

// An item of a test iterable: an expression, something unsupported, or an
// error raised while advancing.
struct Item {
  // Present when the item converts to an expression. An empty value makes the conversion rule
  // fail.
  std::optional<Expression> expr;
  // The type name reported in messages when a position is unsupported.
  std::string type = "Placeholder";
  // When set, advancing onto this item yields an error instead of the item.
  bool raises = false;
};

// expr_item, foreign and raising build the three kinds of item.
Item expr_item(Expression e) { return Item{std::move(e)}; }
Item foreign(std::string type) { return Item{std::nullopt, std::move(type)}; }
Item raising() { return Item{std::nullopt, "", true}; }

// A scripted iterator that counts its advances, so tests can see how far the walk read. It flags
// any advance after it has ended.
struct Iterable {
  std::vector<Item> items;
  std::size_t next = 0;
  std::size_t advanced = 0;
  bool ended = false;

  // Gives the next item, ends once every item has been given, or fails on a raising item.
  IterStep<Item> step() {
    EXPECT_FALSE(ended) << "an ended iterator was advanced again";
    ++advanced;
    if (next == items.size()) {
      ended = true;
      return IterStep<Item>::end();
    }
    const Item& item = items[next++];
    if (item.raises) return IterStep<Item>::failed(Error::value("raised while iterating"));
    return IterStep<Item>::of(item);
  }
};

// Compares two items under a rule that converts only items holding an expression. value() asserts
// that the comparison has no fatal error.
Sameness compare_items(const Item& a, const Item& b) {
  return compare_under_rule(a, b, [](const Item& i) -> Result<Expression> {
    if (!i.expr) return Error::type("failed to convert into expression.");
    return *i.expr;
  }).value();
}

// Walks both iterables with compare_items, using each item's type name to build the
// unsupported-position message.
Result<bool> run(Iterable& src, Iterable& dst) {
  return compare_in_lock_step<Item>([&] { return src.step(); }, [&] { return dst.step(); },
                                    compare_items,
                                    [](const Item& i) -> Result<std::string> { return i.type; });
}

// Lock-step results: equal sequences give true and the first differing pair gives false. A length
// mismatch, an unsupported position, or an error raised by either side gives an error.
TEST(IsSame, LockStep) {
  const Item a = expr_item(ph("a"));
  const Item b = expr_item(ph("b"));
  const Item one = expr_item(num(1));
  const Item one_float = expr_item(flt(1.0));

  struct Row {
    const char* label;
    std::vector<Item> src;
    std::vector<Item> dst;
    std::optional<bool> result;  // absent: an error
    const char* message;
  };
  const std::vector<Row> rows = {
      {"both empty", {}, {}, true, nullptr},
      {"equal items", {a, one}, {a, one_float}, true, nullptr},
      {"src longer", {a, b}, {a}, std::nullopt, "Iterables were not of the same size, src is longer"},
      {"dst longer", {a}, {a, b}, std::nullopt, "Iterables were not of the same size, dst is longer"},
      {"first differs", {a, b}, {b, a}, false, nullptr},
      {"unsupported pair", {a, foreign("list")}, {a, foreign("str")}, std::nullopt,
       "type at position 1 of src, dst iterables (src[1] = list,  dst[1] = str) differ or are "
       "unsupported"},
      {"src raises", {raising()}, {a}, std::nullopt, "raised while iterating"},
      {"dst raises", {a}, {raising()}, std::nullopt, "raised while iterating"},
      {"size wins over a raising longer side", {raising()}, {}, std::nullopt,
       "Iterables were not of the same size, src is longer"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    Iterable src{r.src};
    Iterable dst{r.dst};
    Result<bool> got = run(src, dst);
    if (r.result) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(*got, *r.result);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message, r.message);
    }
  }

  // A difference ends the walk without reading further items.
  Iterable src{{a, b, b, b}};
  Iterable dst{{b, b, b, b}};
  Result<bool> got = run(src, dst);
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(*got);
  // Each side advanced only once, so the first differing pair ended the walk.
  EXPECT_EQ(src.advanced, 1u);
  EXPECT_EQ(dst.advanced, 1u);
}

// Under the identity rule, a placeholder's description and custom latex are ignored and 1 equals
// 1.0. Sum and product differ, and so does the order of add operands. A subscript's custom latex
// counts, while latex on an add does not.
TEST(IsSame, StructuralRules) {
  auto same = [](const Expression& x, const Expression& y) {
    return compare_under_rule(x, y, [](const Expression& e) -> Result<Expression> { return e; })
        .value();
  };
  PyPlaceholder described = placeholder("a");
  described.description = "d";
  described.custom_latex = "A";
  const PyElement i = range_element("i", num(0), ph("N"));
  const Expression xi = at(placeholder("x", 1), {i});
  PySubscript xi_latex = std::get<PySubscript>(xi.node);
  xi_latex.custom_latex = "x_i";

  EXPECT_EQ(same(ph("a"), described), Sameness::Same);
  EXPECT_EQ(same(num(1), flt(1.0)), Sameness::Same);
  EXPECT_EQ(same(sum(i, xi), prod(i, xi)), Sameness::Different);
  EXPECT_EQ(same(xi, xi_latex), Sameness::Different);
  EXPECT_EQ(same(add({ph("a"), ph("b")}), add({ph("b"), ph("a")})), Sameness::Different);
  EXPECT_EQ(same(with_latex(add({ph("a"), ph("b")}), "S"), add({ph("a"), ph("b")})), Sameness::Same);

  // A rule applies only when both sides convert.
  auto placeholders_only = [](const Expression& e) -> Result<PyPlaceholder> {
    // Only placeholders convert under this rule, so a pair with any other expression is
    // Unsupported, not Different.
    if (const auto* p = e.get_if<PyPlaceholder>()) return *p;
    return Error::type("not a placeholder");
  };
  EXPECT_EQ(compare_under_rule(ph("a"), num(1), placeholders_only).value(), Sameness::Unsupported);
  EXPECT_EQ(compare_under_rule(num(1), ph("a"), placeholders_only).value(), Sameness::Unsupported);
  // Both sides convert here, and placeholders of different dimension are Different.
  EXPECT_EQ(compare_under_rule(ph("a"), Expression(placeholder("a", 2)), placeholders_only).value(),
            Sameness::Different);

  // A fatal failure of either side ends the comparison instead of "not this rule".
  auto interrupted_at = [](const Expression& stop) {
    return [stop](const Expression& e) -> Result<Expression> {
      // A fatal error from the rule on either side ends the comparison with that error, whichever
      // operand hits it.
      if (e == stop) {
        Error error = Error::runtime("interrupted");
        error.fatal = true;
        return error;
      }
      return e;
    };
  };
  for (const Expression& stop : {ph("a"), ph("b")}) {
    const Result<Sameness> r = compare_under_rule(ph("a"), ph("b"), interrupted_at(stop));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "interrupted");
  }
}

}  // namespace
}  // namespace tarvolin
