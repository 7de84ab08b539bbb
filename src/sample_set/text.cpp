/*
 * Builds the text forms of the sample-set records, each as a constructor-like string such as
 * "Sample(run_id=..., ...)". Each record function is built from smaller ones: sample_set_text
 * calls sample_text for each sample, which calls evaluation_text, which calls violation_text.
 * Every map goes through the generic entries helper, in the map's own iteration order. Numbers go
 * through float_display_text, int_text or uint_text, and texts are put in double quotes. The
 * long_form flag changes only how each Violation prints. Metadata values recurse under a
 * DepthGuard per level, so nesting that is too deep throws DepthLimitError instead of using up the
 * stack.
 */
#include "sample_set/text.h"

#include "print/number_text.h"
#include "util/depth.h"
#include "util/error.h"

namespace tarvolin::sample_set {

namespace {

// The text is wrapped as it stands: quotes or backslashes inside it are not escaped.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// "{" + the entries "key: value" joined by ", " + "}", in the map's key order.
template <class Map, class KeyText, class ValueText>
std::string entries(const Map& map, KeyText&& key_text, ValueText&& value_text) {
  std::string out = "{";
  // The separator goes before every entry but the first, so an empty map gives "{}" and a single
  // entry gives "{k: v}" with no stray comma.
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += key_text(key) + ": " + value_text(value);
  }
  return out + "}";
}

// Entries under quoted text keys.
template <class Map, class Text>
std::string named_entries(const Map& map, Text&& text) {
  // Passing quoted as the key printer requires the map's keys to be std::string.
  return entries(map, quoted, text);
}

std::string tuple_map_text(const TupleMap& map) {
  return entries(map, tuple_key_text, float_display_text);
}

std::string optional_time_text(const std::optional<double>& time) {
  // An absent time prints as "None" rather than as a number.
  return time ? float_display_text(*time) : "None";
}

std::string info_value_text_guarded(const InfoValue& value) {
  // Lists and maps call back into this function for each element, so every nesting level takes one
  // guard unit and one interrupt-poll step; past the limit it throws DepthLimitError.
  DepthGuard guard;
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(const std::string& text) const { return quoted(text); }
    std::string operator()(std::int64_t number) const { return int_text(number); }
    std::string operator()(double number) const { return float_display_text(number); }
    std::string operator()(const InfoList& list) const {
      std::string out = "[";
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) out += ", ";
        out += info_value_text_guarded(list[i]);
      }
      return out + "]";
    }
    std::string operator()(const InfoMap& map) const {
      // Map values recurse through the guarded function itself, so map levels and list levels are
      // counted alike.
      return named_entries(map, info_value_text_guarded);
    }
  };
  return std::visit(Visitor{}, value.value);
}

}  // namespace

std::string shape_list_text(const std::vector<std::uint64_t>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ", ";
    out += uint_text(items[i]);
  }
  return out + "]";
}

std::string tuple_key_text(const TupleKey& key) {
  std::string out = "(";
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i != 0) out += ", ";
    out += uint_text(key[i]);
  }
  // A one-element key gets a trailing comma, as in Python's one-tuple form: {3} gives "(3,)",
  // while {} gives "()" and {0, 1} gives "(0, 1)".
  if (key.size() == 1) out += ",";
  return out + ")";
}

std::string var_type_text(VarType type) {
  switch (type) {
    case VarType::Continuous: return "VarType.CONTINUOUS";
    case VarType::Integer: return "VarType.INTEGER";
    case VarType::Binary: return "VarType.BINARY";
  }
  // Reached only when the byte holds a value outside the three enumerators, for example one cast
  // from 3; it throws instead of returning text.
  throw InternalFault("invalid VarType value");
}

std::string info_value_text(const InfoValue& value) { return info_value_text_guarded(value); }

std::string violation_text(const Violation& v, bool long_form) {
  std::string out = "Violation(name=" + quoted(v.name) +
                    ", total_violation=" + float_display_text(v.total_violation) + ", ";
  // The short form drops expr_values and ends in "... )", so name "c" gives Violation(name="c",
  // total_violation=<number>, ... ).
  if (!long_form) return out + "... )";
  return out + "expr_values=" + tuple_map_text(v.expr_values) + ")";
}

std::string evaluation_text(const EvaluationResult& eval, bool long_form) {
  // The lambda captures long_form, so every constraint and every penalty uses the same form.
  auto entry = [&](const Violation& v) { return violation_text(v, long_form); };
  return "EvaluationResult(objective=" + float_display_text(eval.objective) +
         ", constraints=" + named_entries(eval.constraints, entry) +
         ", penalties=" + named_entries(eval.penalties, entry) + ")";
}

std::string solving_time_text(const SolvingTime& t) {
  return "SolvingTime(compiling_time=" + float_display_text(t.compiling_time) +
         ", transpiling_time=" + float_display_text(t.transpiling_time) +
         ", preprocess_time=" + float_display_text(t.preprocess_time) +
         ", solving_time=" + float_display_text(t.solving_time) +
         ", decoding_time=" + float_display_text(t.decoding_time) +
         ", postprocess_time=" + float_display_text(t.postprocess_time) + ")";
}

std::string system_time_text(const SystemTime& t) {
  return "SystemTime(posting_time=" + optional_time_text(t.posting_time) +
         ", request_queuing_time=" + optional_time_text(t.request_queuing_time) +
         ", fetching_problem_time=" + optional_time_text(t.fetching_problem_time) +
         ", fetching_result_time=" + optional_time_text(t.fetching_result_time) +
         ", deserialize_time=" + optional_time_text(t.deserialize_time) + ")";
}

std::string measuring_time_text(const MeasuringTime& time) {
  return "MeasuringTime(solving_time=" + solving_time_text(time.solving_time) +
         ", system_time=" + system_time_text(time.system_time) + ")";
}

std::string sparse_var_values_text(const SparseVarValues& v) {
  std::string shape;
  for (std::size_t i = 0; i < v.shape.size(); ++i) {
    if (i != 0) shape += ", ";
    shape += uint_text(v.shape[i]);
  }
  // Same tuple rule as tuple_key_text, built inline: shape [4] gives "shape=(4,)" and an empty
  // shape gives "shape=()".
  if (v.shape.size() == 1) shape += ",";
  return "SparseVarValues(name=" + quoted(v.name) + ", values=" + tuple_map_text(v.values) +
         ", shape=(" + shape + "), var_type=" + var_type_text(v.var_type) + ")";
}

std::string sample_text(const Sample& s, bool long_form) {
  // long_form reaches only the evaluation; run_info and var_values print the same either way.
  return "Sample(run_id=" + quoted(s.run_id) +
         ", num_occurrences=" + uint_text(s.num_occurrences) +
         ", run_info=" + named_entries(s.run_info, info_value_text) +
         ", var_values=" + named_entries(s.var_values, sparse_var_values_text) +
         ", eval=" + evaluation_text(s.eval, long_form) + ")";
}

std::string sample_set_text(const SampleSet& set, bool long_form) {
  std::string out = "SampleSet(data=[";
  // Samples are joined by ", " in vector order, and an empty set gives "data=[]".
  for (std::size_t i = 0; i < set.data.size(); ++i) {
    if (i != 0) out += ", ";
    out += sample_text(set.data[i], long_form);
  }
  return out + "], set_id=" + quoted(set.set_id) +
         ", set_info=" + named_entries(set.set_info, info_value_text) +
         ", run_info=" + named_entries(set.run_info, info_value_text) +
         ", measuring_time=" + measuring_time_text(set.measuring_time) +
         ", run_times=" + named_entries(set.run_times, measuring_time_text) + ")";
}

}  // namespace tarvolin::sample_set
