/*
 * Tests make_placeholder and the checks on its shape entries. ndim and shape may each be given or
 * left out. A shape alone sets ndim to its length, ndim alone stores no shape, and a bare name
 * gives ndim 0 with an empty shape. A shape whose length differs from ndim is a ValueError. Every
 * shape entry goes through the dimension check as the placeholder is made: scalar entries come
 * back unchanged, while array-valued entries and entries holding a decision variable are
 * ModelingErrors. try_from_placeholder accepts only ndim 0.
 */
#include "model/placeholder.h"

#include "model/debug_text.h"
#include "operand_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

// Every placeholder here is named p and leaves dtype, jagged, description and LaTeX at their
// defaults, so only ndim and shape vary.
Result<PyPlaceholder> make(std::optional<std::uint64_t> ndim,
                           std::optional<PlaceholderShape> shape) {
  return make_placeholder("p", ndim, std::move(shape), std::nullopt, false, std::nullopt,
                          std::nullopt);
}

// A nullopt entry is an open dimension with no size given.
PlaceholderShape shape_of(std::vector<std::optional<Expression>> entries) { return entries; }

TEST(MakePlaceholder, NdimAndShapeForms) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> ndim;
    std::optional<PlaceholderShape> shape;
    std::uint64_t want_ndim;
    std::optional<std::size_t> want_shape_len;  // absent: no shape stored
  };
  std::vector<Case> cases;
  cases.push_back({"name only", std::nullopt, std::nullopt, 0, 0});
  cases.push_back({"ndim only", 2, std::nullopt, 2, std::nullopt});
  // The open entry still counts toward the length, so ndim is 2.
  cases.push_back({"shape only", std::nullopt, shape_of({lit(3), std::nullopt}), 2, 2});
  cases.push_back({"both agree", 1, shape_of({lit(3)}), 1, 1});
  cases.push_back({"ndim 0 with empty shape", 0, shape_of({}), 0, 0});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PyPlaceholder p = unwrap(make(c.ndim, std::move(c.shape)));
    EXPECT_EQ(p.ndim, c.want_ndim);
    ASSERT_EQ(p.shape.has_value(), c.want_shape_len.has_value());
    if (p.shape) {
      EXPECT_EQ(p.shape->size(), *c.want_shape_len);
    }
  }
}

TEST(MakePlaceholder, KeepsOpenShapeEntriesAndAllFields) {
  // dtype, jagged, description and custom LaTeX are stored as given. The scalar placeholder n
  // inside the shape carries its own empty shape.
  PyPlaceholder p = unwrap(make_placeholder("a", std::nullopt, shape_of({placeholder("n"), std::nullopt}),
                                            DataType::Integer, true, "desc", "A"));
  EXPECT_EQ(debug_text(p),
            "PyPlaceholder { name: \"a\", ndim: 2, shape: Some([Some(Placeholder(PyPlaceholder { "
            "name: \"n\", ndim: 0, shape: Some([]), dtype: None, jagged: false, description: "
            "None, custom_latex: None })), None]), dtype: Some(Integer), jagged: true, "
            "description: Some(\"desc\"), custom_latex: Some(\"A\") }");
}

TEST(MakePlaceholder, RefusesShapeOfOtherLength) {
  expect_error(make(1, shape_of({})), ErrorKind::ValueError,
               "The length of the shape must be equal to the number of dimensions: expected 1, "
               "but got 0.");
  expect_error(make(1, shape_of({lit(2), lit(3)})), ErrorKind::ValueError,
               "The length of the shape must be equal to the number of dimensions: expected 1, "
               "but got 2.");
}

TEST(MakePlaceholder, ChecksShapeEntriesWhenMade) {
  // Shape entries are checked while the placeholder is made, so a bad entry fails make_placeholder
  // itself.
  expect_error(make(std::nullopt, shape_of({add(placeholder("n"), Expression(binary("x")))})),
               ErrorKind::ModelingError, "DecisionVar is not allowed in dimension");
  expect_error(make(std::nullopt, shape_of({lit(2), Expression(placeholder("q", 1))})),
               ErrorKind::ModelingError, "Only scalar value is allowed in dimension");
}

TEST(CheckDimensionValue, AcceptsScalarsRefusesArraysAndVariables) {
  struct Case {
    const char* name;
    Expression entry;
    const char* error;  // nullptr: accepted unchanged
  };
  // The element over a 2-dimensional placeholder and the one-index subscript of it both remain
  // one-dimensional and are refused, while the array length is a scalar and is accepted.
  std::vector<Case> cases = {
      {"literal", lit(3), nullptr},
      {"scalar placeholder", Expression(placeholder("N")), nullptr},
      {"array length", Expression(unwrap(array_length_of_placeholder(placeholder("q", 1), 0))),
       nullptr},
      {"placeholder sum", add(placeholder("N"), lit(1)), nullptr},
      {"placeholder of ndim 1", Expression(placeholder("q", 1)),
       "Only scalar value is allowed in dimension"},
      {"element of ndim 1", Expression(element_over("e", placeholder("q", 2))),
       "Only scalar value is allowed in dimension"},
      {"subscript of ndim 1", Expression(unwrap(subscript_placeholder(placeholder("q", 2), {lit(0)}))),
       "Only scalar value is allowed in dimension"},
      {"decision variable in a sum", add(placeholder("N"), Expression(binary("x"))),
       "DecisionVar is not allowed in dimension"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy is taken before the move, so an accepted entry can be compared with what went in.
    Expression copy = c.entry;
    auto r = check_dimension_value(std::move(c.entry));
    if (c.error) {
      expect_error(r, ErrorKind::ModelingError, c.error);
    } else {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, copy);
    }
  }
}

TEST(TryFromPlaceholder, OnlyScalars) {
  EXPECT_TRUE(try_from_placeholder(placeholder("N")).ok());
  expect_error(try_from_placeholder(placeholder("a", 2)), ErrorKind::ModelingError,
               "the dimensionality of the Placeholder { name: a } must be zero, but is actually 2");
}

}  // namespace
}  // namespace tarvolin
