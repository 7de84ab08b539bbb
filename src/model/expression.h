// The expression tree: one tagged union of ten node kinds and the records and
// side unions they hold. Children are owned; copying is a deep copy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/depth.h"

namespace tarvolin {

using OptText = std::optional<std::string>;

struct Expression;
struct PyElement;
struct PySubscript;
struct ConditionalExpr;

// Releases everything a node owns, without recursion and without allocating
// (release.cpp); the node is left with no children. Every owner that crosses
// the heap (Box, Expression, ConditionalExpr) calls it before it is destroyed,
// so a tree of any depth, nested through any field, is released in bounded stack.
void release_nested(Expression& node) noexcept;
void release_nested(PyElement& node) noexcept;
void release_nested(PySubscript& node) noexcept;
void release_nested(ConditionalExpr& node) noexcept;
template <class T>
void release_nested(T&) noexcept {}

// Owning, deep-copying pointer. A moved-from box is empty; nothing else is.
template <class T>
class Box {
 public:
  Box() = default;
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) {
    if (other.ptr_) {
      DepthGuard guard;
      ptr_ = std::make_unique<T>(*other.ptr_);
    }
  }
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) *this = Box(other);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() { reset(); }

  void reset() noexcept {
    if (ptr_) release_nested(*ptr_);
    ptr_.reset();
  }

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  T* get() { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }
  explicit operator bool() const { return static_cast<bool>(ptr_); }

 private:
  std::unique_ptr<T> ptr_;
};

// ---------------------------------------------------------------- kinds

enum class DataType : std::uint8_t { Float = 0, Integer = 1 };
enum class DecisionVarKind : std::uint8_t { Binary, Integer, Continuous, SemiInteger, SemiContinuous };
enum class UnaryOpKind : std::uint8_t { Abs, Ceil, Floor, Ln, Log10, Log2 };
enum class BinaryOpKind : std::uint8_t { Pow, Mod };
enum class CommutativeOpKind : std::uint8_t { Add, Mul, Min, Max };
enum class ReductionOpKind : std::uint8_t { Sum, Prod };
enum class ComparisonOpKind : std::uint8_t {
  Equal, NotEqual, LessThan, LessThanEqual, GreaterThan, GreaterThanEqual
};
enum class LogicalOpKind : std::uint8_t { And, Or, Xor };

// Names of kinds as their debug text prints them ("Binary", "Abs", "Add", ...).
const char* kind_name(DataType k);
const char* kind_name(DecisionVarKind k);
const char* kind_name(UnaryOpKind k);
const char* kind_name(BinaryOpKind k);
const char* kind_name(CommutativeOpKind k);
const char* kind_name(ReductionOpKind k);
const char* kind_name(ComparisonOpKind k);
const char* kind_name(LogicalOpKind k);

// ---------------------------------------------------------------- numbers

// A number literal's value: Integer (index 0) or Float (index 1).
struct NumericValue {
  std::variant<std::int64_t, double> v;

  NumericValue() : v(std::int64_t{0}) {}
  static NumericValue integer(std::int64_t i) { NumericValue n; n.v = i; return n; }
  static NumericValue floating(double f) { NumericValue n; n.v = f; return n; }

  bool is_integer() const { return v.index() == 0; }
  bool is_float() const { return v.index() == 1; }
  std::int64_t as_integer() const { return std::get<0>(v); }
  double as_float() const { return std::get<1>(v); }
  // The value as a double (an Integer rounded to the nearest double).
  double to_double() const {
    return is_integer() ? static_cast<double>(as_integer()) : as_float();
  }
};

// ---------------------------------------------------------------- records

struct PyNumberLit {
  NumericValue value;
};

struct PyPlaceholder {
  std::string name;
  std::uint64_t ndim = 0;
  // Absent: no shape information. Entries may be absent (size left open).
  std::optional<std::vector<std::optional<Box<Expression>>>> shape;
  std::optional<DataType> dtype;
  bool jagged = false;
  OptText description;
  OptText custom_latex;
};

// One bound of a decision variable.
struct DecisionVarBound {
  // Index 0: Expression, 1: Placeholder (array of bounds), 2: Subscript.
  std::variant<Box<Expression>, PyPlaceholder, Box<PySubscript>> v;
};

struct DecisionVar {
  std::string name;
  std::vector<Expression> shape;  // empty for a scalar
  DecisionVarKind kind = DecisionVarKind::Binary;
  DecisionVarBound lower_bound;
  DecisionVarBound upper_bound;
  OptText description;
  OptText custom_latex;
};

// What a subscript indexes. Index 0: Placeholder, 1: Element, 2: DecisionVar,
// 3: VarWithSubscript (a subscript of a subscript).
struct SubscriptedVariable {
  std::variant<PyPlaceholder, Box<PyElement>, DecisionVar, Box<PySubscript>> v;
};

struct SubscriptList {
  std::vector<Expression> items;
};

struct PySubscript {
  SubscriptedVariable variable;
  SubscriptList subscripts;
  std::uint64_t ndim = 0;
  OptText custom_latex;
};

// Half-open integer interval [start, end).
struct PyRange {
  Box<Expression> start;
  Box<Expression> end;
};

// What an element ranges over. Index 0: Range, 1: Placeholder, 2: Element,
// 3: Subscript.
struct BelongTo {
  std::variant<PyRange, PyPlaceholder, Box<PyElement>, PySubscript> v;
};

struct PyElement {
  std::string name;
  std::uint64_t ndim = 0;
  BelongTo belong_to;
  OptText description;
  OptText custom_latex;
};

// The operand of an array length. Index 0: Placeholder, 1: Element,
// 2: SubscriptedVariable.
struct Array {
  std::variant<PyPlaceholder, PyElement, PySubscript> v;
};

struct PyArrayLength {
  Array array;
  std::uint64_t axis = 0;
  OptText description;
  OptText custom_latex;
};

struct UnaryOp {
  UnaryOpKind kind = UnaryOpKind::Abs;
  Box<Expression> operand;
  OptText custom_latex;
};

struct BinaryOp {
  BinaryOpKind kind = BinaryOpKind::Pow;
  Box<Expression> left;   // base of Pow, dividend of Mod
  Box<Expression> right;  // exponent of Pow, divisor of Mod
  OptText custom_latex;
};

struct CommutativeOp {
  CommutativeOpKind kind = CommutativeOpKind::Add;
  std::vector<Expression> terms;
  OptText custom_latex;
};

struct ComparisonOp {
  ComparisonOpKind kind = ComparisonOpKind::Equal;
  Box<Expression> left;
  Box<Expression> right;
  OptText custom_latex;
};

struct LogicalOp {
  LogicalOpKind kind = LogicalOpKind::And;
  std::vector<ConditionalExpr> terms;
  OptText custom_latex;
};

// A condition. Index 0: ComparisonOp, 1: LogicalOp.
struct ConditionalExpr {
  std::variant<ComparisonOp, LogicalOp> v;

  ConditionalExpr() = default;
  ConditionalExpr(ComparisonOp c) : v(std::move(c)) {}
  ConditionalExpr(LogicalOp l) : v(std::move(l)) {}
  ConditionalExpr(const ConditionalExpr& other);
  ConditionalExpr(ConditionalExpr&&) noexcept = default;
  ConditionalExpr& operator=(const ConditionalExpr& other);
  ConditionalExpr& operator=(ConditionalExpr&&) noexcept;
  // Iterative and allocation-free, like the destruction of expressions.
  ~ConditionalExpr();
};

struct ReductionOp {
  ReductionOpKind kind = ReductionOpKind::Sum;
  PyElement index;
  std::optional<ConditionalExpr> condition;
  Box<Expression> operand;
  OptText custom_latex;
};

// Variant order is the node kind used by the printer, serialisation and the
// rewrite language: keep it.
enum class ExprKind : std::uint8_t {
  NumberLit, Placeholder, Element, DecisionVar, Subscript,
  ArrayLength, UnaryOp, BinaryOp, CommutativeOp, ReductionOp
};

struct Expression {
  using Node = std::variant<PyNumberLit, PyPlaceholder, PyElement, DecisionVar, PySubscript,
                            PyArrayLength, UnaryOp, BinaryOp, CommutativeOp, ReductionOp>;
  Node node;

  Expression() : node(PyNumberLit{}) {}
  Expression(PyNumberLit n) : node(std::move(n)) {}
  Expression(PyPlaceholder n) : node(std::move(n)) {}
  Expression(PyElement n) : node(std::move(n)) {}
  Expression(DecisionVar n) : node(std::move(n)) {}
  Expression(PySubscript n) : node(std::move(n)) {}
  Expression(PyArrayLength n) : node(std::move(n)) {}
  Expression(UnaryOp n) : node(std::move(n)) {}
  Expression(BinaryOp n) : node(std::move(n)) {}
  Expression(CommutativeOp n) : node(std::move(n)) {}
  Expression(ReductionOp n) : node(std::move(n)) {}

  // Deep copy, guarded against runaway depth.
  Expression(const Expression& other);
  Expression& operator=(const Expression& other);
  Expression(Expression&&) noexcept = default;
  Expression& operator=(Expression&&) noexcept;
  // Iterative and allocation-free (release_nested): never recurses, never throws.
  ~Expression();

  static Expression integer(std::int64_t i) { return PyNumberLit{NumericValue::integer(i)}; }
  static Expression floating(double f) { return PyNumberLit{NumericValue::floating(f)}; }

  ExprKind kind() const { return static_cast<ExprKind>(node.index()); }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T& as() { return std::get<T>(node); }
  template <class T> const T& as() const { return std::get<T>(node); }
  template <class T> T* get_if() { return std::get_if<T>(&node); }
  template <class T> const T* get_if() const { return std::get_if<T>(&node); }
};

// A decision variable subscripted with at least one slice; not an expression.
struct DummyIndexedVar {
  DecisionVar variable;
  std::vector<Expression> subscripts;
  std::vector<PyElement> dummy_indices;
};

// ---------------------------------------------------------------- equality and hash
// Structural equality: some fields are ignored per record (descriptions,
// custom LaTeX except on subscripts, placeholder shape/dtype/jagged).
// Integer 1 equals Float 1.0; a NaN equals nothing.

bool numeric_eq(const NumericValue& a, const NumericValue& b);
bool operator==(const Expression& a, const Expression& b);
bool operator==(const PyPlaceholder& a, const PyPlaceholder& b);
bool operator==(const PyElement& a, const PyElement& b);
bool operator==(const DecisionVar& a, const DecisionVar& b);
bool operator==(const DecisionVarBound& a, const DecisionVarBound& b);
bool operator==(const SubscriptedVariable& a, const SubscriptedVariable& b);
bool operator==(const PySubscript& a, const PySubscript& b);
bool operator==(const PyRange& a, const PyRange& b);
bool operator==(const BelongTo& a, const BelongTo& b);
bool operator==(const Array& a, const Array& b);
bool operator==(const PyArrayLength& a, const PyArrayLength& b);
bool operator==(const UnaryOp& a, const UnaryOp& b);
bool operator==(const BinaryOp& a, const BinaryOp& b);
bool operator==(const CommutativeOp& a, const CommutativeOp& b);
bool operator==(const ReductionOp& a, const ReductionOp& b);
bool operator==(const ComparisonOp& a, const ComparisonOp& b);
bool operator==(const LogicalOp& a, const LogicalOp& b);
bool operator==(const ConditionalExpr& a, const ConditionalExpr& b);

// Hashes that agree with the equalities above.
std::size_t hash_value(const Expression& e);
std::size_t hash_value(const PyElement& e);
std::size_t hash_value(const PySubscript& s);
std::size_t hash_value(const ConditionalExpr& c);

struct ElementHash {
  std::size_t operator()(const PyElement& e) const { return hash_value(e); }
};
struct ExpressionHash {
  std::size_t operator()(const Expression& e) const { return hash_value(e); }
};

}  // namespace tarvolin
