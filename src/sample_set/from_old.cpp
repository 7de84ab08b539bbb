/*
 * Turns a column-wise legacy sample set into per-sample records. from_old_sample_set walks
 * positions 0 to n-1, where n is the length of the evaluation's objective list. At each position
 * the helpers pull that sample's entry out of every per-variable, per-constraint and per-penalty
 * list. All of them read through entry_at, so a list shorter than the objective list stops the
 * conversion with a ValueError naming that list instead of reading out of range. The poll is
 * stepped once per sample and is also passed into the dense conversion, so an interrupt can end a
 * long run between elements.
 */
#include "sample_set/from_old.h"

#include <algorithm>
#include <string>
#include <utility>

#include "sample_set/operations.h"

namespace tarvolin::sample_set {

namespace {

// The entry at `position` of a per-sample list, or a ValueError naming the list.
template <class List>
Result<const typename List::value_type*> entry_at(const List& list, std::size_t position,
                                                  const std::string& what) {
  // An empty list fails for every position; a list of 3 entries asked for position 3 gives "...
  // has 3 entries, too few for sample 3".
  if (position >= list.size()) {
    return Error::value(what + " has " + std::to_string(list.size()) +
                        " entries, too few for sample " + std::to_string(position));
  }
  // The pointer refers into `list`, so it is valid only while the caller's list lives unchanged.
  return &list[position];
}

Result<SparseVarValues> from_dense_entry(const std::string& name, const legacy::DenseArray& array,
                                         InterruptPoll& poll) {
  std::optional<std::size_t> count = element_count(array.shape);
  // element_count is nullopt when the shape's product overflows a size; otherwise the data length
  // must equal it, e.g. shape [2, 3] needs exactly 6 values, or the row-major walk in
  // sparse_from_dense would not match the data.
  if (!count || *count != array.data.size()) {
    return Error::value("the dense solution of '" + name + "' does not match its shape");
  }
  // The legacy array's shape and data are copied into a DenseArray, and every variable read from a
  // legacy set is CONTINUOUS.
  return sparse_from_dense(name, DenseArray{array.shape, array.data}, VarType::Continuous, poll);
}

Result<SparseVarValues> from_sparse_entry(const std::string& name,
                                          const legacy::COOFormat& coo) {
  SparseVarValues values{name, coo.shape, {}, VarType::Continuous};
  // A scalar is stored under the empty key, with its first value or 0.0 when none is stored, so it
  // has exactly one entry even when zero.
  if (coo.shape.empty()) {
    double value = coo.non_zero_values.empty() ? 0.0 : coo.non_zero_values.front();
    values.values.emplace(TupleKey{}, value);
    return values;
  }
  // non_zero_indices holds one list per axis, and value j takes its key from entry j of each;
  // indices [[0, 1], [2, 0]] with values [5, 7] give (0, 2) -> 5 and (1, 0) -> 7.
  for (std::size_t j = 0; j < coo.non_zero_values.size(); ++j) {
    TupleKey key;
    key.reserve(coo.non_zero_indices.size());
    for (const std::vector<std::uint64_t>& axis : coo.non_zero_indices) {
      if (j >= axis.size()) {
        return Error::value("the sparse solution of '" + name + "' has fewer indices than values");
      }
      key.push_back(axis[j]);
    }
    // A key that repeats keeps the later value.
    values.values.insert_or_assign(std::move(key), coo.non_zero_values[j]);
  }
  return values;
}

Result<VarValuesMap> var_values_at(const legacy::Solution& solution, std::size_t i,
                                   InterruptPoll& poll) {
  VarValuesMap var_values;
  // A dense solution is read as dense arrays; any other solution is read as sparse COO entries.
  if (const auto* dense = std::get_if<legacy::DenseSolution>(&solution)) {
    for (const auto& [name, arrays] : *dense) {
      TV_TRY(const legacy::DenseArray* array,
             entry_at(arrays, i, "the solution of '" + name + "'"));
      TV_TRY(SparseVarValues values, from_dense_entry(name, *array, poll));
      var_values.emplace(name, std::move(values));
    }
  } else {
    for (const auto& [name, entries] : std::get<legacy::SparseSolution>(solution)) {
      TV_TRY(const legacy::COOFormat* coo, entry_at(entries, i, "the solution of '" + name + "'"));
      TV_TRY(SparseVarValues values, from_sparse_entry(name, *coo));
      var_values.emplace(name, std::move(values));
    }
  }
  return var_values;
}

// Only names in constraint_violations become constraints; each must also appear in
// constraint_forall and in this sample's map of values.
Result<ViolationMap> constraints_at(const legacy::Evaluation& evaluation, std::size_t i) {
  TV_TRY(const legacy::FloatListMap* values_of_sample,
         entry_at(evaluation.constraint_values, i, "evaluation.constraint_values"));
  ViolationMap constraints;
  for (const auto& [name, totals] : evaluation.constraint_violations) {
    auto forall = evaluation.constraint_forall.find(name);
    if (forall == evaluation.constraint_forall.end()) {
      return Error::value("constraint '" + name + "' is missing from evaluation.constraint_forall");
    }
    auto values = values_of_sample->find(name);
    if (values == values_of_sample->end()) {
      return Error::value("constraint '" + name + "' has no values for sample " +
                          std::to_string(i));
    }
    Violation violation{name, 0.0, {}};
    // Keys and values are paired up to the shorter list, so 3 forall keys with 2 values give 2
    // entries and the rest are dropped; a repeated key keeps the later value.
    std::size_t pairs = std::min(forall->second.size(), values->second.size());
    for (std::size_t k = 0; k < pairs; ++k) {
      violation.expr_values.insert_or_assign(forall->second[k], values->second[k]);
    }
    TV_TRY(const double* total,
           entry_at(totals, i, "the violations of constraint '" + name + "'"));
    violation.total_violation = *total;
    constraints.emplace(name, std::move(violation));
  }
  return constraints;
}

// Penalties carry only their total; expr_values stays empty.
Result<ViolationMap> penalties_at(const legacy::Evaluation& evaluation, std::size_t i) {
  ViolationMap penalties;
  for (const auto& [name, totals] : evaluation.penalty) {
    TV_TRY(const double* total, entry_at(totals, i, "the penalty '" + name + "'"));
    penalties.emplace(name, Violation{name, *total, {}});
  }
  return penalties;
}

}  // namespace

Result<SampleSet> from_old_sample_set(const legacy::SampleSet& old, InfoMap set_info,
                                      InterruptPoll& poll) {
  const legacy::Evaluation& evaluation = old.evaluation;
  // The objective list alone fixes the sample count; entries of longer lists beyond n are ignored.
  std::size_t n = evaluation.objective.size();
  SampleSet set;
  set.data.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Stepped before each sample; TV_CHECK ends the conversion with the poll's error.
    TV_CHECK(poll.step());
    Sample sample;
    TV_TRY(sample.var_values, var_values_at(old.record.solution, i, poll));
    TV_TRY(sample.eval.constraints, constraints_at(evaluation, i));
    TV_TRY(sample.eval.penalties, penalties_at(evaluation, i));
    // Each sample gets its own run id, so every converted sample forms a run of its own.
    sample.run_id = new_uuid();
    TV_TRY(const std::uint64_t* occurrences,
           entry_at(old.record.num_occurrences, i, "record.num_occurrences"));
    sample.num_occurrences = *occurrences;
    sample.eval.objective = evaluation.objective[i];
    set.data.push_back(std::move(sample));
  }
  set.set_id = new_uuid();
  set.set_info = std::move(set_info);
  return set;
}

}  // namespace tarvolin::sample_set
