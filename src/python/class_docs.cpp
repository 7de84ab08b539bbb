// The class docstrings. Sections follow one layout: a summary line, a
// description, then "Attributes", "Args", "Raises", "Examples" and "Note",
// each heading underlined by a line of hyphens one longer than itself.
#include "python/class_docs.h"

namespace tarvolin::py::docs {

// A const object at namespace scope has internal linkage in C++ unless it is declared extern, so
// each docstring here is extern to let other translation units name it. Each array takes its size
// from its literal, terminating null included, and its contents are fixed at compile time.
extern const char kEmpty[] = "";

// The DataType text holds no characters, so any docstring built from it adds nothing after a
// signature.
extern const char kDataType[] = "";

// Raw string literals keep their line breaks and backquotes as written and need no escaping; the
// text begins with the summary on the same line as the opening delimiter, so it has no leading
// newline. The empty line before the closing fence ends the last example's expected output, so
// doctest does not read the fence as output.
extern const char kNumberLit[] = R"(A class for creating a number literal

A number literal is an integer or a floating-point constant of a model. Such
objects are also made automatically when a Python number meets a model object
in arithmetic.

Attributes
-----------
- `value` (`int` | `float`): The value of the literal.
- `dtype` (`DataType`): `DataType.INTEGER` for an integer value, else `DataType.FLOAT`.

Args
-----
- `value` (`int` | `float`): The value of the literal.

Examples
---------
```python
>>> import tarvolin as tv
>>> one = tv.NumberLit(1)
>>> one.value
1
>>> one.dtype == tv.DataType.INTEGER
True

```)";

// The two example calls show both ways ndim is settled: given directly as 2, or absent with no
// shape, which gives a scalar with ndim 0. Each heading underline is one hyphen longer than the
// heading: "Attributes" has ten letters and eleven hyphens, "Raises" six and seven.
extern const char kPlaceholder[] = R"(A class for creating a placeholder

A placeholder is a symbol that is replaced by numerical data when the problem is
solved (the instance data). Indexing a placeholder whose `ndim` is at least 1
with `[]` gives a `Subscript`.

Attributes
-----------
- `name` (`str`): The name of the placeholder.
- `ndim` (`int`): The number of dimensions of the data.
- `shape` (`list`): The shape of the data, possibly partial: one item per
  dimension, an expression or None where the size is left open.
- `dtype` (`Optional[DataType]`): `DataType.INTEGER` or `DataType.FLOAT`, the
  type of the elements of the data.
- `jagged` (`bool`): Whether the data is treated as a jagged array when random
  instance data is generated. Ignored for a scalar. Defaults to False.
- `description` (`Optional[str]`): A description of the placeholder.

Args
-----
- `name` (`str`): The name of the placeholder.
- `ndim` (`Optional[int]`): The number of dimensions. It must be non-negative
  and, when `shape` is also given, equal to the length of `shape`. Without it the
  length of `shape` is used; with neither, the placeholder is a scalar.
- `shape` (`Optional[list]`): The shape of the data; items may be None.
- `dtype` (`Optional[DataType]`): The type of the elements of the data.
- `jagged` (`bool`): Whether the data is jagged. Defaults to False.
- `latex` (`Optional[str]`): The LaTeX representation. Defaults to the name.
- `description` (`Optional[str]`): A description of the placeholder.

`shape`, `dtype` and `jagged` serve the generation of random instance data.

Raises
-------
- `TypeError`: Raises if `ndim` is a float.
- `OverflowError`: Raises if `ndim` is negative.

Examples
---------
```python
>>> import tarvolin as tv
>>> a = tv.Placeholder("a", ndim=2)
>>> a.ndim
2
>>> n = tv.Placeholder("n", dtype=tv.DataType.INTEGER)
>>> n.ndim
0

```)";

// Only an Attributes section follows the description, with no Args or Examples, since the text
// says a Range is made by an Element and not by a constructor call.
extern const char kRange[] = R"(A class representing a half-open interval.

This class does not have a constructor because it should be created by the Element class.
The interval contains no decision variable.

Attributes
-----------
- `start`: The start of the interval (inclusive).
- `end`: The end of the interval (exclusive).)";

// The example traces the ndim rule it states: `a` has ndim 2, so `row`, which belongs to `a`, has
// ndim 2 - 1 = 1.
extern const char kElement[] = R"(A class for creating an element

An element is the index of a sum, of a product or of a forall. It belongs to a
half-open range given as a tuple `(start, end)`, or to a `Placeholder`,
`Element` or `Subscript` whose `ndim` is at least 1; a single number or scalar
object stands for the range from 0 to it. The `ndim` of an element is one less
than that of the set it belongs to. Indexing an element whose `ndim` is at least
1 with `[]` gives a `Subscript`.

Attributes
-----------
- `name` (`str`): The name of the element.
- `ndim` (`int`): The number of dimensions of one value of the element.
- `belong_to`: The set the element belongs to: a `Range`, a `Placeholder`, an
  `Element` or a `Subscript`.
- `description` (`Optional[str]`): A description of the element.

Args
-----
- `name` (`str`): The name of the element.
- `belong_to`: The set the element belongs to. It is the second positional
  parameter and may also be passed by keyword.
- `latex` (`Optional[str]`): The LaTeX representation. Defaults to the name.
- `description` (`Optional[str]`): A description of the element.

Examples
---------
```python
>>> import tarvolin as tv
>>> i = tv.Element("i", belong_to=(0, 10))
>>> n = tv.Placeholder("n")
>>> j = tv.Element("j", belong_to=n)
>>> a = tv.Placeholder("a", ndim=2)
>>> row = tv.Element("row", belong_to=a)
>>> row.ndim
1

```)";

// A Note section stands in for Args, matching the other classes that have no constructor.
extern const char kSubscript[] = R"(A class for representing a subscripted variable

A subscripted variable is a placeholder, an element, a decision variable or
another subscripted variable indexed by a list of subscript expressions, as in
`x[i, j]`. Indexing a subscript whose `ndim` is at least 1 gives a `Subscript`.

Attributes
-----------
- `variable`: The variable that is subscripted.
- `subscripts` (`list`): The subscript expressions, in order.
- `ndim` (`int`): The number of dimensions left after subscripting.

Note
-----
The `Subscript` class does not have a constructor.)";

// The axis rule in Raises follows from the description: for an array of ndim n, the valid axes run
// from 0 to n-1. The example uses axis 0, the outermost, of a two-dimensional placeholder.
extern const char kArrayLength[] = R"(A class for referring to the length of an array at a given axis.

The length is the number of entries that the data of `array` will have along
`axis` once instance data is given. Axis 0 is the outermost and n-1 the innermost
axis of an n-dimensional array. An array length is normally made with `len_at`
of a `Placeholder`, `Element` or `Subscript`.

Attributes
-----------
- `array`: The array: a `Placeholder`, `Element` or `Subscript` whose `ndim` is
  at least 1.
- `axis` (`int`): The axis whose length is meant.
- `description` (`Optional[str]`): A description of the length.

Args
-----
- `array`: The array.
- `axis` (`int`): The axis.
- `latex` (`Optional[str]`): The LaTeX representation.
- `description` (`Optional[str]`): A description of the length.

Raises
-------
- `ModelingError`: Raises if `axis` is not less than `array.ndim`.

Examples
---------
```python
>>> import tarvolin as tv
>>> a = tv.Placeholder("a", ndim=2)
>>> rows = tv.ArrayLength(a, 0)
>>> rows.axis
0

```)";

// The opening delimiter sits on the line after the `=`, so the text still starts with its summary
// and has no leading newline.
extern const char kDummyIndexedVar[] =
    R"(A class for representing a subscripted variable with dummy indices

It is an intermediate representation to support syntactic sugar of sum/prod with slices:
subscripting a decision variable with slices, as in `x[:, j]`, gives it, and its
`sum` and `prod` methods turn it into a `SumOp` or `ProdOp` over automatically
made dummy indices.

Note
-----
The `DummyIndexedVar` class does not have a constructor.)";

// The macros below are bare string literal fragments. Adjacent literals are joined into one during
// translation, so splicing them between other literals yields a single array with no runtime cost.
// Each fragment ends with "\n" so that the next fragment starts on a fresh line.
#define TV_VAR_SHAPE_DOC                                                              \
  "- `shape` (`Optional[list | tuple]`): The shape of the variable. Its items are\n" \
  "  expressions that evaluate to non-negative scalars. Defaults to empty, a scalar\n" \
  "  variable.\n"

// The latex and description lines are shared by the binary variable text and every bounded
// variable text. They come last in the Args section in every one of them.
#define TV_VAR_COMMON_ARGS                                                                 \
  "- `latex` (`Optional[str]`): The LaTeX representation. Defaults to the name.\n"         \
  "- `description` (`Optional[str]`): A description of the variable.\n"

// The bound lines are followed by an empty line and a paragraph on what a bound may be. This
// fragment goes only into the bounded variable texts, never into the binary variable text.
#define TV_VAR_BOUNDS_DOC                                                                  \
  "- `lower_bound`: The lower bound.\n"                                                    \
  "- `upper_bound`: The upper bound.\n"                                                    \
  "\n"                                                                                     \
  "Each bound may be an `int`, a `float`, a scalar expression without decision\n"          \
  "variables, or a `Placeholder` or subscripted variable whose `ndim` is 0 or that of\n"   \
  "the variable.\n"

// `summary` becomes the first line and `ctor` is spliced into the example call. For "IntegerVar"
// the call line reads `>>> x = tv.IntegerVar("x", shape=(n,), lower_bound=0, upper_bound=10)`. The
// escaped \" gives plain double quotes in the text. The example's shape of one item gives the
// shown ndim of 1.
#define TV_BOUNDED_VAR_DOC(summary, kind, ctor)                                            \
  summary "\n"                                                                             \
  "\n"                                                                                     \
  "Indexing a variable whose `ndim` is at least 1 with `[]` gives a `Subscript`.\n"       \
  "\n"                                                                                     \
  "Attributes\n"                                                                           \
  "-----------\n"                                                                          \
  "- `name` (`str`): The name of the variable.\n"                                          \
  "- `ndim` (`int`): The number of dimensions.\n"                                          \
  "- `shape` (`list`): The size of each dimension.\n"                                      \
  "- `lower_bound`: The lower bound.\n"                                                    \
  "- `upper_bound`: The upper bound.\n"                                                    \
  "- `description` (`Optional[str]`): A description of the variable.\n"                   \
  "\n"                                                                                     \
  "Args\n"                                                                                 \
  "-----\n"                                                                                \
  "- `name` (`str`): The name of the variable.\n" TV_VAR_SHAPE_DOC TV_VAR_BOUNDS_DOC      \
  TV_VAR_COMMON_ARGS                                                                       \
  "\n"                                                                                     \
  "Raises\n"                                                                               \
  "-------\n"                                                                              \
  "- `ModelingError`: Raises if a `Placeholder` or `Subscript` bound has another\n"       \
  "  `ndim`.\n"                                                                            \
  "\n"                                                                                     \
  "Examples\n"                                                                             \
  "---------\n"                                                                            \
  "```python\n"                                                                            \
  ">>> import tarvolin as tv\n"                                                            \
  ">>> n = tv.Placeholder(\"n\")\n"                                                        \
  ">>> x = tv." ctor "(\"x\", shape=(n,), lower_bound=0, upper_bound=10)\n"                \
  ">>> x.ndim\n"                                                                           \
  "1\n"                                                                                    \
  "\n"                                                                                     \
  "```"

// The binary variable text is written out in full, not made by the bounded macro. It leaves out
// the bound attributes, the bounds fragment and the Raises section, and keeps only the shape and
// common argument fragments.
extern const char kBinaryVar[] =
    "A class for creating a binary variable\n"
    "\n"
    "A binary variable takes the value 0 or 1. Indexing a variable whose `ndim` is at\n"
    "least 1 with `[]` gives a `Subscript`.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "- `name` (`str`): The name of the variable.\n"
    "- `ndim` (`int`): The number of dimensions.\n"
    "- `shape` (`list`): The size of each dimension.\n"
    "- `description` (`Optional[str]`): A description of the variable.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `name` (`str`): The name of the variable.\n" TV_VAR_SHAPE_DOC TV_VAR_COMMON_ARGS
    "\n"
    "Examples\n"
    "---------\n"
    "```python\n"
    ">>> import tarvolin as tv\n"
    ">>> n = tv.Placeholder(\"n\")\n"
    ">>> x = tv.BinaryVar(\"x\", shape=(n,))\n"
    ">>> x.ndim\n"
    "1\n"
    "\n"
    "```";

// The expansion gives the integer variable its own summary line, and its example calls
// `tv.IntegerVar`.
extern const char kIntegerVar[] =
    TV_BOUNDED_VAR_DOC("A class for creating an integer variable", "integer", "IntegerVar");
// The summary is the continuous variable one, and the example calls `tv.ContinuousVar`. The rest
// of the text is the same as that of the other bounded variables.
extern const char kContinuousVar[] =
    TV_BOUNDED_VAR_DOC("A class for creating a continuous variable", "continuous",
                       "ContinuousVar");
// Same layout, with the semi-integer summary and `tv.SemiIntegerVar` in the example.
extern const char kSemiIntegerVar[] =
    TV_BOUNDED_VAR_DOC("A class for creating a semi-integer variable", "semi-integer",
                       "SemiIntegerVar");
// Same layout, with the semi-continuous summary and `tv.SemiContinuousVar` in the example. The
// #undef lines that follow remove all four macro names, so nothing later in the translation unit
// can expand them.
extern const char kSemiContinuousVar[] =
    TV_BOUNDED_VAR_DOC("A class for creating a semi-continuous variable", "semi-continuous",
                       "SemiContinuousVar");

#undef TV_BOUNDED_VAR_DOC
#undef TV_VAR_BOUNDS_DOC
#undef TV_VAR_COMMON_ARGS
#undef TV_VAR_SHAPE_DOC

// Unary operators: the attribute line and the final line break differ.
#define TV_UNARY_CLASS_DOC(Class, subject, attribute_line, tail)   \
  "A class for representing " subject "\n"                         \
  "\n"                                                             \
  "The `" Class "` class is used to represent " subject ".\n"      \
  "The number of dimensions of the operand is zero.\n"             \
  "\n"                                                             \
  "Attributes\n"                                                   \
  "-----------\n" attribute_line                                   \
  "\n"                                                             \
  "\n"                                                             \
  "Note\n"                                                         \
  "-----\n"                                                        \
  "The `" Class "` class does not have a constructor." tail

// `subject` appears twice, in the summary and in the description sentence. The attribute line is
// followed by one line break and one empty line before "Note". `tail` comes after the final
// sentence: here "", so the text ends at "constructor.".
extern const char kAbsOp[] =
    TV_UNARY_CLASS_DOC("AbsOp", "the absolute value", "- `operand`: The operand.", "");
// A tail of "\n" makes this text end with a line break after "constructor.", unlike the absolute
// value text.
extern const char kCeilOp[] =
    TV_UNARY_CLASS_DOC("CeilOp", "the ceil operator", "- `operand`: The operand.", "\n");
// Same expansion as the ceil text, including the closing line break, with the floor operator's
// name and subject.
extern const char kFloorOp[] =
    TV_UNARY_CLASS_DOC("FloorOp", "the floor operator", "- `operand`: The operand.", "\n");
// The base 2 logarithm text passes its attribute line as given and uses an empty tail, so it ends
// at "constructor.".
extern const char kLog2Op[] =
    TV_UNARY_CLASS_DOC("Log2Op", "the base 2 logarithm", "`operand`: The operand.", "");
// Built like the base 2 text, with the base 10 subject and class name.
extern const char kLog10Op[] =
    TV_UNARY_CLASS_DOC("Log10Op", "the base 10 logarithm", "`operand`: The operand.", "");
// The natural logarithm text is built the same way, but its tail "\n" adds a final line break.
extern const char kLnOp[] =
    TV_UNARY_CLASS_DOC("LnOp", "the natural logarithm", "`operand`: The operand.", "\n");

#undef TV_UNARY_CLASS_DOC

// Plain literals joined across lines make up this text, with "\n" written wherever a line ends.
// There is no line break after the last sentence, so the text ends at "expressions.".
extern const char kAddOp[] =
    "A class for representing addition\n"
    "\n"
    "The `AddOp` class is used to represent addition (`+`) of an arbitrary number of operands.\n"
    "For example `a + b + c + d` would be one `AddOp` object.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "`terms`: A sequence of operands to be added.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `AddOp` class does not have a constructor. Its intended\n"
    "instantiation method is by calling the addition operation on other\n"
    "expressions.";

// One sentence is split across two literals ("...number of " and "operands.\n") only to keep
// source lines short; joining them gives one unbroken text line.
extern const char kMulOp[] =
    "A class for representing multiplication\n"
    "\n"
    "The `MulOp` class is used to represent multiplication (`*`) of an arbitrary number of "
    "operands.\n"
    "For example `a * b * c * d` would be one MulOp object.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "`terms`: A sequence of operands to be multiplied.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `MulOp` class does not have a constructor. Its intended\n"
    "instantiation method is by calling the multiplication operation on other\n"
    "expressions.";

// The binary operator texts list the two operands as separate attributes, where the n-ary ones
// above give one `terms` attribute.
extern const char kModOp[] =
    "A class for representing modulo\n"
    "\n"
    "The `ModOp` class is used to represent the remainder (`%`) of a division.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "- `left`: The dividend.\n"
    "- `right`: The divisor.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `ModOp` class does not have a constructor.";

// Unlike the add and multiply texts, this one ends with "\n" after its last sentence, and its
// summary ends with a period.
extern const char kMinOp[] =
    "A class for representing the minimum value.\n"
    "\n"
    "The `MinOp` class is used to represent the minimum value of operands.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "- `terms`: A sequence of operands.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `MinOp` class does not have a constructor. Its intended\n"
    "instantiation method is by calling the `min` function.\n";

// Laid out like the minimum text, final line break included, for the `max` function.
extern const char kMaxOp[] =
    "A class for representing the maximum value.\n"
    "\n"
    "The MaxOp class is used to represent the maximum value of operands.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "- `terms`: A sequence of operands.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `MaxOp` class does not have a constructor. Its intended\n"
    "instantiation method is by calling the `max` function.\n";

// The base and exponent are listed in that order as two attributes, and the text ends at
// "constructor." with no line break.
extern const char kPowOp[] =
    "A class for representing the power operator\n"
    "\n"
    "The `PowOp` class is used to represent the power (`**`) of a base by an exponent.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "- `base`: The base.\n"
    "- `exponent`: The exponent.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `PowOp` class does not have a constructor.";

// `what` fills three places: the description, and the phrase "the `Element` the ... runs over".
// For SumOp the index line reads "- `index`: The `Element` the sum runs over.". The condition is
// described as possibly None, which matches "optionally restricted by a condition".
#define TV_REDUCTION_CLASS_DOC(Class, summary, what)                                  \
  summary "\n"                                                                         \
  "\n"                                                                                 \
  "The `" Class "` class is used to represent the " what " of an operand over an\n"    \
  "index, optionally restricted by a condition.\n"                                     \
  "The number of dimensions of the operand is zero.\n"                                 \
  "\n"                                                                                 \
  "Attributes\n"                                                                       \
  "-----------\n"                                                                      \
  "- `index`: The `Element` the " what " runs over.\n"                                 \
  "- `condition`: The condition on the index, or None.\n"                              \
  "- `operand`: The operand.\n"                                                        \
  "\n"                                                                                 \
  "Note\n"                                                                             \
  "-----\n"                                                                            \
  "The `" Class "` class does not have a constructor."

// Expands with "sum" as `what`, so the description reads "the sum of an operand over an index".
extern const char kSumOp[] =
    TV_REDUCTION_CLASS_DOC("SumOp", "A class for representing summation", "sum");
// Expands with "product" as `what`; the class name "ProdOp" appears in the description and in the
// Note.
extern const char kProdOp[] =
    TV_REDUCTION_CLASS_DOC("ProdOp", "A class for representing product", "product");

#undef TV_REDUCTION_CLASS_DOC

// The logical operator texts mirror the add text's example sentence, with the operator symbol in
// backquotes, but end at the constructor Note with no instantiation sentence.
extern const char kAndOp[] =
    "A class for representing logical AND\n"
    "\n"
    "The `AndOp` class is used to represent logical AND (`&`) of an arbitrary number of "
    "operands.\n"
    "For example `a & b & c & d` would be one `AndOp` object.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "- `terms`: A sequence of operands to apply the AND operation.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `AndOp` class does not have a constructor.";

// Built like the AND text, with `|` as the operator and OR in the attribute line.
extern const char kOrOp[] =
    "A class for representing logical OR\n"
    "\n"
    "The `OrOp` class is used to represent logical OR (`|`) of an arbitrary number of "
    "operands.\n"
    "For example `a | b | c | d` would be one `OrOp` object.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "- `terms`: A sequence of operands to apply the OR operation.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `OrOp` class does not have a constructor.";

// Built like the AND and OR texts, with `^` as the operator.
extern const char kXorOp[] =
    "A class for representing logical XOR\n"
    "\n"
    "The `XorOp` class is used to represent logical XOR (`^`) of an arbitrary number of "
    "operands.\n"
    "For example `a ^ b ^ c ^ d` would be one `XorOp` object.\n"
    "The number of dimensions of each operand is zero.\n"
    "\n"
    "Attributes\n"
    "-----------\n"
    "- `terms- `: A sequence of operands to apply the XOR operation.\n"
    "\n"
    "Note\n"
    "-----\n"
    "The `XorOp` class does not have a constructor.";

// `words` is used twice and `symbol` is wrapped in backquotes inside parentheses. For
// ("LessThanEqualOp", "less than equal", "<=") the description reads "represent the less than
// equal operator (`<=`)".
#define TV_COMPARISON_DOC(Class, words, symbol)                              \
  "A class for representing the " words " operator\n"                        \
  "\n"                                                                       \
  "The `" Class "` class is used to represent the " words " operator (`" symbol "`).\n" \
  "The number of dimensions of each operand is zero.\n"                      \
  "\n"                                                                       \
  "Attributes\n"                                                             \
  "-----------\n"                                                            \
  "- `left`: The left-hand operand.\n"                                       \
  "- `right`: The right-hand operand.\n"                                     \
  "\n"                                                                       \
  "Note\n"                                                                   \
  "-----\n"                                                                  \
  "The `" Class "` class does not have a constructor."

// Comparison texts: each line passes a class name, its words and its Python operator symbol.
extern const char kEqualOp[] = TV_COMPARISON_DOC("EqualOp", "equal", "==");
// "!=" goes into the text unchanged, since the macro only puts backquotes around it.
extern const char kNotEqualOp[] = TV_COMPARISON_DOC("NotEqualOp", "not equal", "!=");
// The less than operator text, with `<` as its symbol.
extern const char kLessThanOp[] = TV_COMPARISON_DOC("LessThanOp", "less than", "<");
// The macro call wraps onto a second line only to keep the source short; it expands to one array
// like the others.
extern const char kLessThanEqualOp[] =
    TV_COMPARISON_DOC("LessThanEqualOp", "less than equal", "<=");
// The greater than operator text, with `>` as its symbol.
extern const char kGreaterThanOp[] = TV_COMPARISON_DOC("GreaterThanOp", "greater than", ">");
// The greater than or equal operator text, with ">=" as its symbol. The #undef after it keeps the
// macro name from reaching later code.
extern const char kGreaterThanEqualOp[] =
    TV_COMPARISON_DOC("GreaterThanEqualOp", "greater than equal", ">=");

#undef TV_COMPARISON_DOC

// The example passes `sense` by keyword and reads back `name`; the quoted 'knapsack' is the repr
// doctest compares against.
extern const char kProblem[] = R"(A class for creating an optimization problem

A problem holds an objective, constraints and custom penalty terms, and the
sense of its optimisation. It is composed with `+=`: an expression is added to
the objective, a `Constraint` or a `CustomPenaltyTerm` is stored under its name.

Attributes
-----------
- `name` (`str`): The name of the problem.
- `sense` (`ProblemSense`): The sense of the problem.
- `objective`: The objective function.
- `constraints` (`dict`): The constraints, a dict from constraint name to `Constraint`.
- `custom_penalty_terms` (`dict`): The custom penalty terms, a dict from name to
  `CustomPenaltyTerm`.

Args
-----
- `name` (`str`): The name of the problem.
- `sense` (`ProblemSense`): The sense of the problem. Defaults to `ProblemSense.MINIMIZE`.

Examples
---------
```python
>>> import tarvolin as tv
>>> problem = tv.Problem("knapsack", sense=tv.ProblemSense.MAXIMIZE)
>>> problem.name
'knapsack'

```)";

// A single summary line with no sections.
extern const char kProblemSense[] = "An optimization sense";

// The three examples share state in doctest order: `i` from the first block is reused in the
// second and third, so they must stay in this order. The last example's forall `[i, (j, j != i)]`
// shows both accepted item forms, a bare element and an element paired with its condition.
extern const char kConstraint[] = R"(A class for creating a constraint

Attributes
-----------
- `name` (`str`): The name of the constraint.
- `sense` (`ConstraintSense`): The sense of the constraint: equality, or the
  inequality `<=` or `>=`.
- `expression`: The comparison the constraint was made from.
- `forall` (`list`): The forall indices: one tuple per index, of an `Element` and
  its condition or None.

Args
-----
- `name` (`str`): The name of the constraint.
- `expression`: The comparison: `==`, `<=` or `>=` of two expressions.
- `forall`: An `Element`, or a list whose items are elements or pairs of an
  element and a condition. Defaults to None.

Raises
-------
- `ModelingError`: Raises if `expression` does not contain any decision variable.

Examples
---------
An equality without forall:

```python
>>> import tarvolin as tv
>>> x = tv.BinaryVar("x", shape=(3,))
>>> i = tv.Element("i", belong_to=(0, 3))
>>> c = tv.Constraint("one", tv.sum(i, x[i]) == 1)

```

An equality for every element:

```python
>>> a = tv.Placeholder("a", ndim=1)
>>> y = tv.BinaryVar("y", shape=(3, 3))
>>> j = tv.Element("j", belong_to=(0, 3))
>>> c = tv.Constraint("rows", tv.sum(j, y[i, j]) == 1, forall=i)

```

An inequality with a conditional forall:

```python
>>> c = tv.Constraint("bound", y[i, j] <= a[i], forall=[i, (j, j != i)])

```)";

// Another single line with no sections, like the problem sense text.
extern const char kConstraintSense[] = "Equality of a constraint";

// The example's expression `(tv.sum(i, x[i]) - 1) ** 2` contains the decision variable `x`, which
// is what the Raises line asks for.
extern const char kCustomPenaltyTerm[] = R"(A class for creating a custom penalty term

Attributes
-----------
- `name` (`str`): The name of the penalty term.
- `expression`: The expression of the penalty term.
- `forall` (`list`): The forall indices: one tuple per index, of an `Element` and
  its condition or None.

Args
-----
- `name` (`str`): The name of the penalty term.
- `expression`: The expression of the penalty term.
- `forall`: An `Element`, or a list whose items are elements or pairs of an
  element and a condition. Defaults to None.

Raises
-------
- `ModelingError`: Raises if `expression` does not contain any decision variable.

Examples
---------
```python
>>> import tarvolin as tv
>>> x = tv.BinaryVar("x", shape=(3,))
>>> i = tv.Element("i", belong_to=(0, 3))
>>> p = tv.CustomPenaltyTerm("one", (tv.sum(i, x[i]) - 1) ** 2)

```)";

// This text uses indented "Attributes:" entries with names followed by types in parentheses, not
// the underlined heading layout of the other texts.
extern const char kEvaluation[] = R"(A class for evaluation.

The evaluation of every sample of a sample set.

    Attributes:
        energy (numpy.ndarray): The energy of each sample.
        objective (numpy.ndarray): The objective value of each sample.
        constraint_violations (dict): A dict from constraint name to the array of
            its violations per sample.
        constraint_forall (dict): A dict from constraint name to its forall indices.
        constraint_values (numpy.ndarray): The constraint values of each sample.
        penalty (dict): A dict from penalty name to the array of its values per sample.)";

// Worked trace of the sparse form: the non-zeros of `[[0.0, 1.0, 0.0], [2.0, 0.0, 3.0]]` sit at
// (0, 1), (1, 0) and (1, 2). The first axis gives `[0, 1, 1]`, the second `[1, 0, 2]`, the values
// are `[1.0, 2.0, 3.0]` and the shape is `[2, 3]`. The example's two dense samples per variable
// line up with the two counts in `[1, 2]`.
extern const char kRecord[] = R"(A class for representing a record.

A record holds the solutions of the samples and how often each occurred. A
solution is dense or sparse:

- dense: a dict whose key is a variable name and the value is a list of
  numpy.ndarray, one array per sample;
- sparse: a dict whose key is a variable name and the value is a list of tuples
  with three elements, one per sample: the non-zero indices per axis, the
  non-zero values and the shape.

The list of solutions and `num_occurrences` must have the same length, position
by position.

Attributes
-----------
- `solution` (`dict`): The solutions, dense or sparse.
- `num_occurrences` (`list`): How often each sample occurred.

Args
-----
- `solution` (`dict`): The solutions, dense or sparse.
- `num_occurrences` (`list`): How often each sample occurred.

Examples
---------
The dense array `[[0.0, 1.0, 0.0], [2.0, 0.0, 3.0]]` is the sparse triple
`([[0, 1, 1], [1, 0, 2]], [1.0, 2.0, 3.0], [2, 3])`, and the array
`[0.0, 0.0, 1.0]` is `([[2]], [1.0], [3])`.

```python
>>> import numpy as np
>>> import tarvolin as tv
>>> dense = {
...     "x": [np.array([[0.0, 1.0, 0.0], [2.0, 0.0, 3.0]]), np.zeros((2, 3))],
...     "y": [np.array([0.0, 0.0, 1.0]), np.array([1.0, 0.0, 0.0])],
... }
>>> record = tv.Record(dense, [1, 2])

```)";

// Every argument and attribute is an optional float, with None as its default.
extern const char kSolvingTime[] = R"(A class for storing time to solve a problem.

Attributes
-----------
- `preprocess` (`Optional[float]`): Time to preprocess the problem.
- `solve` (`Optional[float]`): Time to solve the problem.
- `postprocess` (`Optional[float]`): Time to postprocess the solution.

Args
-----
- `preprocess` (`Optional[float]`): Defaults to None.
- `solve` (`Optional[float]`): Defaults to None.
- `postprocess` (`Optional[float]`): Defaults to None.)";

// Instead of listing each argument, the Args section gives one sentence saying each argument
// matches the attribute of the same name.
extern const char kSystemTime[] = R"(A class for storing time of halvenu running.

The times of the steps of a run on the remote solving service.

Attributes
-----------
- `post_problem_and_instance_data` (`Optional[float]`): Time to post the problem and
  the instance data.
- `request_queue` (`Optional[float]`): Time the request waited in the queue.
- `fetch_problem_and_instance_data` (`Optional[float]`): Time to fetch the problem
  and the instance data.
- `fetch_result` (`Optional[float]`): Time to fetch the result.
- `deserialize_solution` (`Optional[float]`): Time to deserialize the solution.

Args
-----
Each attribute of the same name, a float, defaults to None.)";

// `solve` and `system` are the two timing classes above, and `total` is an optional float.
extern const char kMeasuringTime[] = R"(A class for storing time to be measured.

Attributes
-----------
- `solve` (`SolvingTime`): The times of solving.
- `system` (`SystemTime`): The times of the system.
- `total` (`Optional[float]`): The total time.

Args
-----
- `solve` (`Optional[SolvingTime]`): Defaults to None.
- `system` (`Optional[SystemTime]`): Defaults to None.
- `total` (`Optional[float]`): Defaults to None.)";

// The metadata default is described as None meaning an empty dict.
extern const char kSampleSet[] = R"(A class for representing a sample set.

A sample set holds the outcome of one solver run: the solutions of all samples,
their evaluation, the measured times and free-form metadata.

Attributes
-----------
- `record` (`Record`): The solutions of the samples and their numbers of occurrences.
- `evaluation` (`Evaluation`): The evaluation of the samples.
- `measuring_time` (`MeasuringTime`): The measured times.
- `metadata` (`dict`): Free-form metadata, a JSON object.

Args
-----
- `record` (`Record`): The solutions.
- `evaluation` (`Evaluation`): The evaluation.
- `measuring_time` (`MeasuringTime`): The measured times.
- `metadata` (`Optional[dict]`): The metadata. Defaults to None, an empty dict.)";

// The example's comments on results follow its calls: the scalar 1 comes back as 1.0, a regular
// list or a numpy array comes back as a float array, and the uneven `[[1, 2], [3]]` comes back as
// a JaggedArray. The ELLIPSIS directive lets "..." match the object address, which differs on
// every run.
extern const char kInterpreter[] = R"(Interpreter of the Tarvolin AST

This class is responsible for

- Creating OMMX instance from the AST.
  - This means this module also has responsible to register decision variable ID for each decision variables in AST.
- Manage instance data to be substituted into the `Placeholder`.

Instance data may be a scalar, a Python list, a numpy array, a nested list of
uneven lengths or a `JaggedArray`. `insert_instance_data(name, value)` adds data
after construction; `get_instance_data(name)` gives a scalar back as a float, a
regular array as a numpy array of floats and uneven data as a `JaggedArray`.

Examples
--------
```python
>>> import numpy as np
>>> import tarvolin as tv
>>> interpreter = tv.Interpreter({"a": 1})
>>> interpreter.get_instance_data("a")
1.0
>>> interpreter.insert_instance_data("b", [3, 4])
>>> interpreter.get_instance_data("b")
array([3., 4.])
>>> interpreter.insert_instance_data("c", [[1, 2], [3, 4]])
>>> interpreter.insert_instance_data("d", np.array([3, 4]))
>>> interpreter.get_instance_data("d")
array([3., 4.])
>>> interpreter.insert_instance_data("e", [[1, 2], [3]])
>>> interpreter.get_instance_data("e")  # doctest: +ELLIPSIS
<tarvolin.JaggedArray object at ...>
>>> interpreter.insert_instance_data("f", tv.JaggedArray([[1], [2, 3]]))

```)";

// Traced from the example: the top level has two children, so `size_at([]) == 2`. `[0, 1]` leads
// to `[3, 4, 5]`, so its size is 3. `arr[0, 0]` gives two indices to a depth-3 array, which is a
// wrong number of indices and raises IndexError.
extern const char kJaggedArray[] =
    R"(Jagged array, a multi-dimensional array where each element can be an array of different length.

`dim` is the depth of the array. `arr[i, j, k]` gives one float; an index out of
range or a wrong number of indices raises `IndexError`. `size_at(prefix)` gives
the number of children under an index prefix (`[]` counts the top level).

Examples
--------
```python
>>> import tarvolin as tv
>>> arr = tv.JaggedArray([[[1, 2], [3, 4, 5]], [[6]]])
>>> assert arr.dim == 3
>>> assert arr[0, 0, 0] == 1.0
>>> assert arr[0, 0, 1] == 2.0
>>> assert arr[0, 1, 0] == 3.0
>>> assert arr[0, 1, 1] == 4.0
>>> assert arr[0, 1, 2] == 5.0
>>> assert arr[1, 0, 0] == 6.0
>>> arr[0, 0, 2]
Traceback (most recent call last):
    ...
IndexError: Invalid index
>>> arr[0, 0]
Traceback (most recent call last):
    ...
IndexError: Invalid index
>>> assert arr.size_at([]) == 2
>>> assert arr.size_at([0]) == 2
>>> assert arr.size_at([1]) == 1
>>> assert arr.size_at([0, 0]) == 2
>>> assert arr.size_at([0, 1]) == 3
>>> assert arr.size_at([1, 0]) == 1

```)";

// The summary line follows the opening delimiter on the next source line, so the text begins with
// it and has no leading newline.
extern const char kExperimentalSample[] =
    R"(A Sample representing an individual solution found by running the mathematical optimization model.

`var_values` maps variable names to `SparseVarValues`, which keep only the
non-zero elements keyed by index tuples; `to_dense()` gives dense arrays.
`run_id` identifies the run that found the sample, not the sample itself.

Attributes
-----------
- `run_id` (`str`): The identifier of the run.
- `num_occurrences` (`int`): How often the sample occurred.
- `run_info` (`dict`): Information about the run.
- `var_values` (`dict`): A dict from variable name to `SparseVarValues`.
- `eval` (`EvaluationResult`): The evaluation of the sample.)";

// `Name` is the class name in the example call, `NAME` the display name in the prose, `folder` the
// cache subfolder, and `example` the extra doctest lines spliced in after "[...]". The line break
// after `extracted` splits the size sentence as "...and 600MB" / "extracted), ...". "\\" yields
// one backslash in the text, and `{data_dir}` stays literal braces. ELLIPSIS lets "[...]" match
// any list of names.
#define TV_DATASET_DOC(Name, NAME, download, extracted, folder, example)                     \
  "Automatically load problems from the " NAME " dataset.\n"                                 \
  "\n"                                                                                       \
  "Warning\n"                                                                                \
  "--------\n"                                                                               \
  "The whole " NAME " collection is downloaded and cached in your file system the first\n"   \
  "time this class is used. It is large (about " download " to download and " extracted     \
  "\n"                                                                                       \
  "extracted), so the download takes significant time. Use the class first in an\n"         \
  "interactive interpreter (a REPL) so that the cache gets filled.\n"                        \
  "\n"                                                                                       \
  "Cache\n"                                                                                  \
  "------\n"                                                                                 \
  "The collection is cached in `{data_dir}/tarvolin/dataset/" folder "`, where\n"           \
  "`{data_dir}` is:\n"                                                                       \
  "\n"                                                                                       \
  "| Platform | `{data_dir}` |\n"                                                          \
  "|----------|--------------|\n"                                                          \
  "| Linux    | `$XDG_DATA_HOME` or `$HOME/.local/share` |\n"                               \
  "| macOS    | `$HOME/Library/Application Support` |\n"                                   \
  "| Windows  | `%AppData%` (by default the user's AppData\\Roaming folder) |\n"            \
  "\n"                                                                                       \
  "Examples\n"                                                                               \
  "---------\n"                                                                              \
  "```python\n"                                                                              \
  ">>> from tarvolin import dataset\n"                                                       \
  ">>> collection = dataset." Name "()  # several minutes when nothing is cached\n"           \
  ">>> collection.available_names  # doctest: +ELLIPSIS\n"                                   \
  "[...]\n" example                                                                          \
  "\n"                                                                                       \
  "```"

// The example lines passed here end with "\n", so the macro's following "\n" leaves an empty line
// before the closing fence, which ends the last example's expected output.
extern const char kMiplib[] = TV_DATASET_DOC(
    "Miplib", "MIPLIB", "300MB", "600MB", "miplib",
    ">>> collection.instance_statistics[\"unitcal_7\"]\n"
    "{'variable': 25755, 'constraint': 48939, 'binary': 2856, 'integer': 0, 'continuous': "
    "22899, 'non_zero': 127595}\n"
    ">>> problem, instance_data = collection.load(\"pg\")\n");

// Same macro with the second dataset's name, sizes, folder and example lines; its statistics line
// is split across two literals only for source width.
extern const char kQplib[] = TV_DATASET_DOC(
    "Qplib", "QPLIB", "700MB", "1.5GB", "qplib",
    ">>> collection.instance_statistics[\"QPLIB_2205\"]\n"
    "{'variables': 2884, 'constraints': 2874, 'binary': 958, 'integer': 0, 'continuous': "
    "1926, 'non_zero': 13013}\n"
    ">>> problem, instance_data = collection.load(\"QPLIB_1976\")\n");

#undef TV_DATASET_DOC

}  // namespace tarvolin::py::docs
