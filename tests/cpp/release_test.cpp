// Releasing trees: every field that can nest an expression is released
// without recursion (on a thread with a tiny stack) and without allocating
// (every allocation on that thread fails meanwhile).
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "model/expression.h"
#include "tree_fixtures.h"

namespace {

// Set only inside the worker thread that run_without_memory starts; being thread_local, the test's
// own thread keeps allocating normally while that worker's allocations fail.
thread_local bool allocations_fail = false;

}  // namespace

// The replaced allocation functions pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  // While the flag is set on the calling thread, every throwing allocation fails before reaching
  // malloc, so a release path that allocates would throw out of the body.
  if (allocations_fail) throw std::bad_alloc();
  // A zero-byte request is raised to one byte so that a distinct non-null pointer comes back.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer uses it), so that every
// allocation a sized delete meets came from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The nothrow contract is kept: failure is reported as null, never as an exception.
  if (allocations_fail) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
// All three delete forms release with free, matching the malloc behind both new forms; the sized
// form ignores its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tarvolin {
namespace {

using namespace fixtures;

// Runs `body` on a thread with `stack_bytes` of stack on which every
// allocation fails; false when the thread could not be started.
bool run_without_memory(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    // Set inside the new thread, so it governs only that thread's allocations; the std::function
    // was built beforehand on the calling thread.
    allocations_fail = true;
    (*static_cast<const std::function<void()>*>(arg))();
    // Cleared once the body returns, so later allocations on this thread succeed.
    allocations_fail = false;
    return nullptr;
  };
  // body travels by address through the void* argument; the const_cast only fits that parameter,
  // and the trampoline casts back to const before calling.
  const bool started =
      pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) == 0;
  // Joining before returning keeps body alive for the thread's whole run.
  if (started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return started;
}

// A vector built by moves (an initializer list would copy, deeply).
template <class T, class... More>
std::vector<T> moved(T first, More... more) {
  // Elements are moved in one by one, so building a list of deep trees makes no deep copy.
  std::vector<T> items;
  items.push_back(std::move(first));
  (items.push_back(std::move(more)), ...);
  return items;
}

// Puts length as the single dimension of a placeholder's shape, giving one level of nesting inside
// a placeholder.
PyPlaceholder shaped(Expression length) {
  PyPlaceholder p = placeholder("p", 1);
  // shape is optional; emplace creates an empty list before the length is appended.
  p.shape.emplace();
  p.shape->emplace_back(Box<Expression>(std::move(length)));
  return p;
}

// Builds a subscript whose subscripted variable is itself a subscript, with item as its one index.
PySubscript of_subscript(PySubscript inner, Expression item) {
  PySubscript s;
  s.variable = SubscriptedVariable{Box<PySubscript>(std::move(inner))};
  s.subscripts.items.push_back(std::move(item));
  return s;
}

// One level of nesting through one field.
struct Nesting {
  const char* field;
  // Takes a tree and returns a new tree that holds it one level deeper through the named field.
  std::function<Expression(Expression)> wrap;
};

const std::vector<Nesting>& nestings() {
  static const std::vector<Nesting> table = {
      {"range end", [](Expression e) { return Expression(range_element("e", num(0), std::move(e))); }},
      {"element set",
       [](Expression e) {
         // The element-set field holds a PyElement, so on the first call the number is wrapped in
         // a range element; from then on e is already an element and nests directly.
         if (!e.is<PyElement>()) e = Expression(range_element("e", num(0), std::move(e)));
         return Expression(element_element("e", std::move(e.as<PyElement>())));
       }},
      {"placeholder shape", [](Expression e) { return Expression(shaped(std::move(e))); }},
      {"element over a shaped placeholder",
       [](Expression e) { return Expression(placeholder_element("e", shaped(std::move(e)))); }},
      {"subscript item", [](Expression e) { return at(placeholder("a", 1), moved(std::move(e))); }},
      {"subscripted subscript",
       [](Expression e) {
         // Likewise the first call turns the number into a subscript so later calls can nest a
         // PySubscript directly.
         if (!e.is<PySubscript>()) e = at(placeholder("a", 1), moved(std::move(e)));
         return Expression(of_subscript(std::move(e.as<PySubscript>()), num(0)));
       }},
      {"array length",
       [](Expression e) { return Expression(PyArrayLength{Array{shaped(std::move(e))}, 0, {}, {}}); }},
      {"decision variable shape", [](Expression e) { return Expression(binary("x", moved(std::move(e)))); }},
      {"decision variable bound",
       [](Expression e) {
         return Expression(var(DecisionVarKind::Integer, "x", {}, bound(std::move(e)), bound(num(1))));
       }},
      {"reduction operand", [](Expression e) { return sum(range_element("i", num(0), num(3)), std::move(e)); }},
      {"reduction index", [](Expression e) { return sum(range_element("i", num(0), std::move(e)), num(1)); }},
      {"reduction condition",
       [](Expression e) { return sum(range_element("i", num(0), num(3)), num(1), eq(std::move(e), num(1))); }},
      {"unary operand", [](Expression e) { return unary(UnaryOpKind::Abs, std::move(e)); }},
      {"commutative term", [](Expression e) { return add(moved(std::move(e), num(1))); }},
  };
  // Fourteen entries; the parameter range and TableCoversEveryNesting both depend on this count.
  return table;
}

class ReleaseThrough : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReleaseThrough, DeepChainOnATinyStackWithoutMemory) {
  const Nesting& nesting = nestings()[GetParam()];
  SCOPED_TRACE(nesting.field);
  // On the heap so the release happens in the delete on the worker thread, not in this frame's
  // destructor.
  auto* chain = new Expression(num(1));
  // Built here, where allocation works: each pass moves the whole chain into wrap and back, giving
  // 20000 levels through one field.
  for (int i = 0; i < 20000; ++i) *chain = nesting.wrap(std::move(*chain));
  bool released = false;
  // 64 KiB cannot hold 20000 recursive frames, so a recursive release would overflow the stack,
  // and any allocation during release throws.
  ASSERT_TRUE(run_without_memory(64 * 1024, [&] {
    delete chain;
    // Reached only if delete finished without throwing.
    released = true;
  }));
  EXPECT_TRUE(released);
}

// One instance per table index 0 to 13; the end of Range is exclusive.
INSTANTIATE_TEST_SUITE_P(Fields, ReleaseThrough, ::testing::Range<std::size_t>(0, 14));

TEST(Release, TableCoversEveryNesting) { EXPECT_EQ(nestings().size(), 14u); }

TEST(Release, WideNodesAndConditionChainsWithoutMemory) {
  std::vector<Expression> terms;
  // 100000 sibling terms, each with a child, exercise a wide node rather than a deep one.
  for (int i = 0; i < 100000; ++i) terms.push_back(unary(UnaryOpKind::Abs, num(i)));
  auto* wide = new Expression(add(std::move(terms)));
  auto* chain = new ConditionalExpr(eq(num(1), num(2)));
  for (int i = 0; i < 20000; ++i) {
    *chain = logical(LogicalOpKind::Or, moved(eq(num(i), num(0)), std::move(*chain)));
  }
  auto* element = new PyElement(range_element("e", num(0), num(5)));
  // PyElement nested 20000 deep through its element set.
  for (int i = 0; i < 20000; ++i) *element = element_element("e", std::move(*element));
  ASSERT_TRUE(run_without_memory(64 * 1024, [&] {
    delete wide;
    delete chain;
    delete element;
  }));
}

TEST(Release, MoveAssignmentIntoItsOwnChildKeepsTheChild) {
  Expression e = unary(UnaryOpKind::Abs, unary(UnaryOpKind::Ceil, num(7)));
  // The source is an operand owned by e itself, so its contents must be taken before e's old node
  // is released.
  e = std::move(*e.as<UnaryOp>().operand);
  ASSERT_TRUE(e.is<UnaryOp>());
  EXPECT_EQ(e.as<UnaryOp>().kind, UnaryOpKind::Ceil);
  EXPECT_TRUE(*e.as<UnaryOp>().operand == num(7));
}

}  // namespace
}  // namespace tarvolin
