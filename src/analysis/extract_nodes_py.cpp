// extract_nodes(obj, class_or_tuple): every node position of a model object
// whose class is one of the requested classes, as a new object, in visit order.
#include <array>

#include "analysis/analysis_py.h"
#include "analysis/extract_nodes.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/convert.h"
#include "python/module_functions.h"

namespace tarvolin::py {
namespace {

// The signature line followed by "--" and a blank line is the form CPython reads as the function's
// text signature; the rest becomes the docstring, which ArgSpec also receives.
constexpr char kExtractNodesDoc[] =
    "extract_nodes(obj, class_or_tuple)\n--\n\n"
    "Extract all nodes from the given object.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `obj`: An expression defined by Tarvolin's module, or a `Problem`, `Constraint`, "
    "`CustomPenaltyTerm`, or a list of forall object.\n"
    "- `class_or_tuple`: A type or tuple of types of nodes to be extracted.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "`list`: A list of nodes whose type is `type`.\n";

// The class object the module exposes for a node class.
PyTypeObject* type_of(NodeClass c) {
  // Each result is later compared by pointer identity in extract_nodes_entry, so a case returning
  // the wrong class object would make one class unrequestable and another requested twice.
  switch (c) {
    case NodeClass::NumberLit: return Class<cls::NumberLit>::type_object();
    case NodeClass::Placeholder: return Class<cls::Placeholder>::type_object();
    case NodeClass::Element: return Class<cls::Element>::type_object();
    case NodeClass::BinaryVar: return Class<cls::BinaryVar>::type_object();
    case NodeClass::IntegerVar: return Class<cls::IntegerVar>::type_object();
    case NodeClass::ContinuousVar: return Class<cls::ContinuousVar>::type_object();
    case NodeClass::SemiIntegerVar: return Class<cls::SemiIntegerVar>::type_object();
    case NodeClass::SemiContinuousVar: return Class<cls::SemiContinuousVar>::type_object();
    case NodeClass::Subscript: return Class<cls::Subscript>::type_object();
    case NodeClass::ArrayLength: return Class<cls::ArrayLength>::type_object();
    case NodeClass::AbsOp: return Class<cls::AbsOp>::type_object();
    case NodeClass::CeilOp: return Class<cls::CeilOp>::type_object();
    case NodeClass::FloorOp: return Class<cls::FloorOp>::type_object();
    case NodeClass::LnOp: return Class<cls::LnOp>::type_object();
    case NodeClass::Log10Op: return Class<cls::Log10Op>::type_object();
    case NodeClass::Log2Op: return Class<cls::Log2Op>::type_object();
    case NodeClass::PowOp: return Class<cls::PowOp>::type_object();
    case NodeClass::ModOp: return Class<cls::ModOp>::type_object();
    case NodeClass::AddOp: return Class<cls::AddOp>::type_object();
    case NodeClass::MulOp: return Class<cls::MulOp>::type_object();
    case NodeClass::MinOp: return Class<cls::MinOp>::type_object();
    case NodeClass::MaxOp: return Class<cls::MaxOp>::type_object();
    case NodeClass::SumOp: return Class<cls::SumOp>::type_object();
    case NodeClass::ProdOp: return Class<cls::ProdOp>::type_object();
    case NodeClass::EqualOp: return Class<cls::EqualOp>::type_object();
    case NodeClass::NotEqualOp: return Class<cls::NotEqualOp>::type_object();
    case NodeClass::LessThanOp: return Class<cls::LessThanOp>::type_object();
    case NodeClass::LessThanEqualOp: return Class<cls::LessThanEqualOp>::type_object();
    case NodeClass::GreaterThanOp: return Class<cls::GreaterThanOp>::type_object();
    case NodeClass::GreaterThanEqualOp: return Class<cls::GreaterThanEqualOp>::type_object();
    case NodeClass::AndOp: return Class<cls::AndOp>::type_object();
    case NodeClass::OrOp: return Class<cls::OrOp>::type_object();
    case NodeClass::XorOp: return Class<cls::XorOp>::type_object();
  }
  // Reached only for a value outside the enumerators, since every enumerator returns above; the
  // switch has no default so that an enumerator without a case stays visible to switch warnings.
  throw InternalFault("extract_nodes: unknown node class");
}

// A new object of the node's class holding the found copy.
template <class Tag, class Payload>
Result<Ref> make(NodePayload& payload) {
  // std::get throws std::bad_variant_access if Payload is not the alternative the extractor
  // stored, so each class-to-payload pair in found_into_py must match what collect stores for that
  // class; the payload is moved out, so a FoundNode can be converted only once.
  return Class<Tag>::into_py_object(std::get<Payload>(std::move(payload)));
}

// The Python class comes from node_class, not from the payload alternative, because several
// classes share one payload type: the five decision variable classes all hold DecisionVar and
// AbsOp through Log2Op all hold UnaryOp.
Result<Ref> found_into_py(FoundNode& found) {
  NodePayload& p = found.payload;
  switch (found.node_class) {
    case NodeClass::NumberLit: return make<cls::NumberLit, PyNumberLit>(p);
    case NodeClass::Placeholder: return make<cls::Placeholder, PyPlaceholder>(p);
    case NodeClass::Element: return make<cls::Element, PyElement>(p);
    case NodeClass::BinaryVar: return make<cls::BinaryVar, DecisionVar>(p);
    case NodeClass::IntegerVar: return make<cls::IntegerVar, DecisionVar>(p);
    case NodeClass::ContinuousVar: return make<cls::ContinuousVar, DecisionVar>(p);
    case NodeClass::SemiIntegerVar: return make<cls::SemiIntegerVar, DecisionVar>(p);
    case NodeClass::SemiContinuousVar: return make<cls::SemiContinuousVar, DecisionVar>(p);
    case NodeClass::Subscript: return make<cls::Subscript, PySubscript>(p);
    case NodeClass::ArrayLength: return make<cls::ArrayLength, PyArrayLength>(p);
    case NodeClass::AbsOp: return make<cls::AbsOp, UnaryOp>(p);
    case NodeClass::CeilOp: return make<cls::CeilOp, UnaryOp>(p);
    case NodeClass::FloorOp: return make<cls::FloorOp, UnaryOp>(p);
    case NodeClass::LnOp: return make<cls::LnOp, UnaryOp>(p);
    case NodeClass::Log10Op: return make<cls::Log10Op, UnaryOp>(p);
    case NodeClass::Log2Op: return make<cls::Log2Op, UnaryOp>(p);
    case NodeClass::PowOp: return make<cls::PowOp, BinaryOp>(p);
    case NodeClass::ModOp: return make<cls::ModOp, BinaryOp>(p);
    case NodeClass::AddOp: return make<cls::AddOp, CommutativeOp>(p);
    case NodeClass::MulOp: return make<cls::MulOp, CommutativeOp>(p);
    case NodeClass::MinOp: return make<cls::MinOp, CommutativeOp>(p);
    case NodeClass::MaxOp: return make<cls::MaxOp, CommutativeOp>(p);
    case NodeClass::SumOp: return make<cls::SumOp, ReductionOp>(p);
    case NodeClass::ProdOp: return make<cls::ProdOp, ReductionOp>(p);
    case NodeClass::EqualOp: return make<cls::EqualOp, ComparisonOp>(p);
    case NodeClass::NotEqualOp: return make<cls::NotEqualOp, ComparisonOp>(p);
    case NodeClass::LessThanOp: return make<cls::LessThanOp, ComparisonOp>(p);
    case NodeClass::LessThanEqualOp: return make<cls::LessThanEqualOp, ComparisonOp>(p);
    case NodeClass::GreaterThanOp: return make<cls::GreaterThanOp, ComparisonOp>(p);
    case NodeClass::GreaterThanEqualOp: return make<cls::GreaterThanEqualOp, ComparisonOp>(p);
    case NodeClass::AndOp: return make<cls::AndOp, LogicalOp>(p);
    case NodeClass::OrOp: return make<cls::OrOp, LogicalOp>(p);
    case NodeClass::XorOp: return make<cls::XorOp, LogicalOp>(p);
  }
  throw InternalFault("extract_nodes: unknown node class");
}

// The requested classes, in order: one type, or the items of a tuple (each a
// type, not unpacked further). Owned references.
Result<std::vector<Ref>> requested_types(PyObject* argument) {
  std::vector<Ref> types;
  // A single type is taken as it is, with no check that it is a node class; that check happens
  // later by identity.
  if (PyType_Check(argument)) {
    types.push_back(Ref::borrow(argument));
    return types;
  }
  // Anything other than a type or a tuple, such as a list of types, is a TypeError naming the
  // argument's type.
  if (!PyTuple_Check(argument)) {
    TV_TRY(std::string name, type_name_of(argument));
    return Error::type(
        "2nd arg of extract_node() must be a type or tuple of types, but the given type is " +
        name);
  }
  const Py_ssize_t size = PyTuple_Size(argument);
  // PyTuple_Size reports failure as a negative size with a Python exception set, which becomes the
  // returned error.
  if (size < 0) return capture_python_error();
  types.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    // PyTuple_GetItem gives a borrowed reference, which Ref::borrow turns into one held by types;
    // an empty tuple leaves types empty, so nothing is wanted and the result is an empty list.
    PyObject* item = PyTuple_GetItem(argument, i);
    if (item == nullptr) return capture_python_error();
    // Nested tuples are not flattened: for (AddOp, (MulOp,)) the second item is a tuple, not a
    // type, and the call fails.
    if (!PyType_Check(item)) {
      TV_TRY(std::string name, type_name_or(item, "unknown type"));
      return Error::type("the type of obj (= " + name + ") is unsupported");
    }
    types.push_back(Ref::borrow(item));
  }
  return types;
}

// std::visit needs an overload here for each alternative that ModelObject holds, and each overload
// forwards to the matching NodeExtractor walk.
struct Walk {
  NodeExtractor& extractor;
  void operator()(const Expression& e) const { extractor.walk_expr(e); }
  void operator()(const ConditionalExpr& c) const { extractor.walk_condition(c); }
  void operator()(const ForallList& f) const { extractor.walk_forall(f); }
  void operator()(const Problem& p) const { extractor.walk_problem(p); }
  void operator()(const Constraint& c) const { extractor.walk_constraint(c); }
  void operator()(const CustomPenaltyTerm& t) const { extractor.walk_penalty_term(t); }
};

PyObject* extract_nodes_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", kExtractNodesDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    // class_or_tuple is checked before obj is classified, so a bad second argument is reported
    // even when obj is also unsupported.
    TV_TRY(std::vector<Ref> requested, argument("class_or_tuple", requested_types(a[1])));

    // Which node classes are wanted, decided once by identity with the
    // classes the module exposes; no subclass test.
    std::array<bool, kNodeClassCount> wanted{};
    // Each of the 33 classes is compared against every requested type. A requested type that is
    // not an exposed node class, such as int or a subclass of AddOp, matches nothing, and it
    // produces no error and no nodes. For example, (AddOp, int) marks only AddOp.
    for (std::size_t c = 0; c < kNodeClassCount; ++c) {
      PyObject* type = reinterpret_cast<PyObject*>(type_of(static_cast<NodeClass>(c)));
      for (const Ref& r : requested) {
        if (r.get() == type) {
          wanted[c] = true;
          break;
        }
      }
    }
    // After this point only the wanted table is used, so the references to the requested types are
    // released.
    requested.clear();

    // An empty optional means obj is no supported model object and leads to the unsupported-object
    // error; an error raised while classifying is returned as it is.
    TV_TRY(std::optional<ModelObject> object, classify_model_object(a[0]));
    if (!object) return unsupported_obj_error(a[0]);
    NodeExtractor extractor(
        [&wanted](NodeClass c) { return wanted[static_cast<std::size_t>(c)]; });
    // The whole walk runs before any result object is built, so found holds every match in visit
    // order before conversion starts.
    std::visit(Walk{extractor}, *object);
    // The found nodes are copies, so the classified object is released before the result objects
    // are created.
    object.reset();

    std::vector<FoundNode> found = extractor.take();
    std::vector<Ref> items;
    items.reserve(found.size());
    for (FoundNode& node : found) {
      // Each node is moved into its new object; the first failed conversion returns at once, and
      // the objects already made are released along with items.
      TV_TRY(Ref item, found_into_py(node));
      items.push_back(std::move(item));
    }
    // The list keeps the order of found, which is the walk's visit order, duplicates included.
    return list_from_refs(std::move(items));
  });
}

}  // namespace

// as_cfunction casts the three-argument entry to the function pointer type PyMethodDef stores;
// METH_KEYWORDS makes CPython pass kwargs as the third argument.
PyMethodDef fn::extract_nodes{"extract_nodes", as_cfunction(&extract_nodes_entry),
                              METH_VARARGS | METH_KEYWORDS, kExtractNodesDoc};

}  // namespace tarvolin::py
