// Writing the JSON forms: one growing buffer, no whitespace, map names in
// byte order (the maps are ordered already).
#include <cstddef>

#include "old_sample_set/json_form.h"
#include "print/json_text.h"
#include "print/number_text.h"

namespace tarvolin::legacy {
namespace {

// Each value overload appends exactly one complete JSON value to `out`. Callers place the commas
// and keys around it themselves.
class Writer {
 public:
  std::string out;

  void string(std::string_view text) { append_json_string(text, out); }

  // Pass first=true only for an object's first member, so the output reads {"a":..,"b":..} with no
  // leading comma.
  void key(std::string_view name, bool first) {
    if (!first) out.push_back(',');
    string(name);
    out.push_back(':');
  }

  void number(double value) { out += float_json_text(value); }
  void number(std::uint64_t value) { out += uint_text(value); }
  // An empty OptionalTime writes null. Otherwise the contained value goes through the matching
  // number overload.
  void number(const OptionalTime& value) {
    if (value) {
      number(*value);
    } else {
      out += "null";
    }
  }

  // Elements go back through value(), so any element type needs a value overload. An empty vector
  // writes [].
  template <class T>
  void list(const std::vector<T>& items) {
    out.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) out.push_back(',');
      value(items[i]);
    }
    out.push_back(']');
  }

  // std::map iterates in key order, so members come out sorted by key bytes. An empty map writes
  // {}.
  template <class T>
  void map(const std::map<std::string, T>& items) {
    out.push_back('{');
    bool first = true;
    for (const auto& [name, item] : items) {
      key(name, first);
      first = false;
      value(item);
    }
    out.push_back('}');
  }

  void value(double v) { number(v); }
  void value(std::uint64_t v) { number(v); }
  // These templates let list and map recurse, so a vector of vectors becomes nested brackets.
  template <class T>
  void value(const std::vector<T>& v) { list(v); }
  template <class T>
  void value(const std::map<std::string, T>& v) { map(v); }

  // Written as an object carrying a fixed "v":1 marker, the shape under "dim" and the flat element
  // list under "data".
  void value(const DenseArray& array) {
    out += "{\"v\":1,\"dim\":";
    list(array.shape);
    out += ",\"data\":";
    list(array.data);
    out.push_back('}');
  }

  // Written as a three-element array rather than an object, so a reader must rely on position:
  // indices, values, shape.
  void value(const COOFormat& coo) {
    out.push_back('[');
    list(coo.non_zero_indices);
    out.push_back(',');
    list(coo.non_zero_values);
    out.push_back(',');
    list(coo.shape);
    out.push_back(']');
  }

  // The keys are written in this fixed order, and only the first one passes true.
  void value(const SolvingTime& t) {
    out.push_back('{');
    key("preprocess", true), number(t.preprocess);
    key("solve", false), number(t.solve);
    key("postprocess", false), number(t.postprocess);
    out.push_back('}');
  }

  void value(const SystemTime& t) {
    out.push_back('{');
    key("post_problem_and_instance_data", true), number(t.post_problem_and_instance_data);
    key("request_queue", false), number(t.request_queue);
    key("fetch_problem_and_instance_data", false), number(t.fetch_problem_and_instance_data);
    key("fetch_result", false), number(t.fetch_result);
    key("deserialize_solution", false), number(t.deserialize_solution);
    out.push_back('}');
  }

  // solve and system nest as objects, while total is a bare number or null.
  void value(const MeasuringTime& t) {
    out.push_back('{');
    key("solve", true), value(t.solve);
    key("system", false), value(t.system);
    key("total", false), number(t.total);
    out.push_back('}');
  }

  // The solution is wrapped in a one-key object naming its form. std::get throws if is_sparse()
  // disagrees with the variant's held alternative.
  void value(const Record& record) {
    out += "{\"solution\":{";
    if (record.is_sparse()) {
      string("Sparse"), out.push_back(':'), map(std::get<SparseSolution>(record.solution));
    } else {
      string("Dense"), out.push_back(':'), map(std::get<DenseSolution>(record.solution));
    }
    // Closes the solution object, so num_occurrences becomes a member of the outer object and
    // passes first=false.
    out.push_back('}');
    key("num_occurrences", false), list(record.num_occurrences);
    out.push_back('}');
  }

  void value(const Evaluation& e) {
    out.push_back('{');
    key("energy", true), list(e.energy);
    key("objective", false), list(e.objective);
    key("constraint_violations", false), map(e.constraint_violations);
    key("constraint_forall", false), map(e.constraint_forall);
    key("constraint_values", false), list(e.constraint_values);
    key("penalty", false), map(e.penalty);
    out.push_back('}');
  }
};

// Each call uses a fresh Writer and moves its buffer out as the result.
template <class T>
std::string write(const T& value) {
  Writer writer;
  writer.value(value);
  return std::move(writer.out);
}

}  // namespace

std::string to_json(const Evaluation& evaluation) { return write(evaluation); }
std::string to_json(const Record& record) { return write(record); }
std::string to_json(const SolvingTime& time) { return write(time); }
std::string to_json(const SystemTime& time) { return write(time); }
std::string to_json(const MeasuringTime& time) { return write(time); }

}  // namespace tarvolin::legacy
