/*
 * Derives a problem's input schema from the placeholders it uses, and orders those inputs for data
 * generation. from_problem turns each used placeholder into a PlaceholderType keyed by its name.
 * generation_order reads the shape expressions of array and jagged inputs and adds an edge from
 * each placeholder a shape uses to the placeholder that owns that shape. It then sorts by the
 * reverse finish order of a depth-first search and checks every edge, reporting a cycle as a
 * ModelingError.
 */
#include "schema/schema.h"

#include <cstddef>
#include <utility>

#include "analysis/visitors.h"

namespace tarvolin {

Result<PlaceholderType> placeholder_schema_type(const PyPlaceholder& placeholder) {
  PlaceholderType type;
  // Every dtype other than Integer becomes Float.
  type.element = placeholder.dtype == DataType::Integer ? DataType::Integer : DataType::Float;
  // A zero-dimensional placeholder keeps Kind::Scalar with dim 0 and no shape.
  if (placeholder.ndim == 0) return type;
  type.kind = placeholder.jagged ? PlaceholderType::Kind::Jagged : PlaceholderType::Kind::Array;
  // With no declared shape only the dimension count is kept; generation_order later rejects such
  // an input with "no shape is given!".
  if (!placeholder.shape) {
    type.dim = placeholder.ndim;
    return type;
  }
  PlaceholderShape shape;
  shape.reserve(placeholder.shape->size());
  for (const auto& entry : *placeholder.shape) {
    // An axis with no expression stays an empty entry, so later axes keep their positions.
    if (!entry) {
      shape.emplace_back();
      continue;
    }
    // The first dimension that fails the check ends the conversion with its error.
    TV_TRY(Expression checked, check_dimension_value(**entry));
    shape.emplace_back(std::move(checked));
  }
  // dim is taken from the declared shape's length, not from ndim.
  type.dim = shape.size();
  type.shape = std::move(shape);
  return type;
}

Result<ProblemSchema> ProblemSchema::from_problem(const Problem& problem) {
  ProblemSchema schema;
  // emplace keeps the first type if a name comes up twice.
  for (const auto& [name, placeholder] : collect_used_placeholders(problem)) {
    TV_TRY(PlaceholderType type, placeholder_schema_type(placeholder));
    schema.inputs.emplace(name, std::move(type));
  }
  return schema;
}

namespace {

Error cycle_error(std::size_t node) {
  return Error::modeling("Cyclic dependency found in placeholders: Cycle(NodeIndex(" +
                         std::to_string(node) + "))");
}

struct Edge {
  std::size_t from;
  std::size_t to;
};

}  // namespace

Result<std::vector<std::string>> generation_order(const ProblemSchema& schema) {
  std::vector<const std::string*> names;
  std::map<std::string_view, std::size_t> index_of;
  for (const auto& [name, type] : schema.inputs) {
    // Node i is the i-th name in the map's ascending order, so indices in cycle errors follow that
    // order.
    index_of.emplace(name, names.size());
    names.push_back(&name);
  }
  const std::size_t n = names.size();

  // Edges from a placeholder to the placeholders whose shapes use it, in the
  // order added; per node, the positions of its outgoing and incoming edges.
  std::vector<Edge> edges;
  std::vector<std::vector<std::size_t>> outgoing(n), incoming(n);
  for (const auto& [name, type] : schema.inputs) {
    if (type.kind == PlaceholderType::Kind::Scalar) continue;
    if (!type.shape) return Error::value("Placeholder " + name + ": no shape is given!");
    const std::size_t to = index_of.at(name);
    for (const auto& entry : *type.shape) {
      if (!entry) continue;
      PlaceholderDepVisitor visitor;
      visitor.walk_expr(*entry);
      for (const auto& [used, placeholder] : visitor.placeholders()) {
        auto it = index_of.find(used);
        // A placeholder that a shape uses but that is not an input of this schema adds no edge.
        if (it == index_of.end()) continue;
        outgoing[it->second].push_back(edges.size());
        incoming[to].push_back(edges.size());
        edges.push_back({it->second, to});
      }
    }
  }

  // Depth-first search, successors from the latest edge to the earliest.
  std::vector<bool> discovered(n, false), finished(n, false);
  std::vector<std::size_t> stack, finish;
  for (std::size_t start = 0; start < n; ++start) {
    if (discovered[start]) continue;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t node = stack.back();
      if (!discovered[node]) {
        discovered[node] = true;
        // Pushing from the latest edge back means the earliest edge's target is on top and is
        // explored first.
        for (auto e = outgoing[node].rbegin(); e != outgoing[node].rend(); ++e) {
          const std::size_t next = edges[*e].to;
          // A shape that uses its own placeholder is caught here as a self-loop.
          if (next == node) return cycle_error(node);
          // A node can be pushed more than once; later pops of an already discovered node only
          // finish it, and the finished flag keeps it out of finish twice.
          if (!discovered[next]) stack.push_back(next);
        }
      } else {
        stack.pop_back();
        if (!finished[node]) {
          finished[node] = true;
          finish.push_back(node);
        }
      }
    }
  }

  // Every node's sources must come before it.
  std::vector<bool> seen(n, false);
  std::vector<std::string> order;
  order.reserve(n);
  // For a cycle, take a whose shape uses b and b whose shape uses a (a is 0, b is 1): the search
  // finishes 1 then 0, node 0 comes first here, and its source 1 is unseen, so the error names
  // node 1.
  for (auto it = finish.rbegin(); it != finish.rend(); ++it) {
    const std::size_t node = *it;
    seen[node] = true;
    for (std::size_t e : incoming[node]) {
      // Reports the source node, the one that should have come earlier.
      if (!seen[edges[e].from]) return cycle_error(edges[e].from);
    }
    order.push_back(*names[node]);
  }
  return order;
}

}  // namespace tarvolin
