/*
 * Joins, filters and converts legacy sample sets. Every selection works the same way: it turns a
 * feasibility test or an objective comparison into a list of sample positions, then `select`
 * copies those positions out of the record and each per-sample list of the evaluation.
 * `concatenate` starts from a default set and feeds each input to `extend` in turn. `extend` pads
 * the named lists with filler values so that, after each step, every list still has one entry per
 * accumulated sample.
 */
#include "old_sample_set/sample_set.h"

#include <limits>
#include <set>

#include "old_sample_set/select.h"

namespace tarvolin::legacy {
namespace {

// Appends `other`'s per-sample lists name by name. A name that one side
// lacks is padded with `fill` for that side's samples, so every list stays
// aligned with the samples.
template <class T, class Fill>
void join_named(std::map<std::string, std::vector<T>>& into, std::size_t into_samples,
                std::map<std::string, std::vector<T>>&& other, std::size_t other_samples,
                Fill fill) {
  // First pass: for each name only `into` has, add `other_samples` filler entries. Example: `into`
  // has "x" with 3 samples and `other` has 2 samples but no "x", so "x" grows to 5 entries.
  for (auto& [name, list] : into) {
    if (other.find(name) == other.end()) {
      const T pad = fill(list);
      list.insert(list.end(), other_samples, pad);
    }
  }
  // Second pass: a name only `other` has gets `into_samples` fillers placed before its moved
  // items. Example: "y" with 2 items, joined after 3 samples, becomes 3 fillers followed by the 2
  // items. A name both sides have is simply appended.
  for (auto& [name, list] : other) {
    auto found = into.find(name);
    if (found == into.end()) {
      std::vector<T> joined;
      joined.reserve(into_samples + list.size());
      // Here the filler is computed from `other`'s list, because `into` has no list for this name.
      joined.insert(joined.end(), into_samples, fill(list));
      joined.insert(joined.end(), std::make_move_iterator(list.begin()),
                    std::make_move_iterator(list.end()));
      into.emplace(name, std::move(joined));
    } else {
      found->second.insert(found->second.end(), std::make_move_iterator(list.begin()),
                           std::make_move_iterator(list.end()));
    }
  }
}

// A sample without values: an all-zero triple of the variable's shape.
COOFormat empty_sample(const std::vector<COOFormat>& samples) {
  // With no samples there is no shape to copy, so a default triple is returned. Otherwise there is
  // one empty index list per dimension of the shape and no stored values.
  COOFormat out;
  if (!samples.empty()) {
    out.shape = samples.front().shape;
    out.non_zero_indices.resize(out.shape.size());
  }
  return out;
}

// Filler for the violation and penalty lists: NaN marks a sample whose value for that name was
// never computed.
double missing_value(const FloatList&) { return std::numeric_limits<double>::quiet_NaN(); }

// Appends `other` to the accumulator; nothing changes when it is refused.
Status extend(SampleSet& into, SampleSet&& other, bool compare_forall) {
  // Both refusals come before any mutation, so a failed step leaves the accumulator exactly as it
  // was.
  if (other.record.is_dense()) {
    return Error::value("Failed to extend the sparse solution with the dense solution.");
  }
  if (compare_forall && into.evaluation.constraint_forall != other.evaluation.constraint_forall) {
    return Error::value("the sample sets to concatenate have different constraint_forall");
  }
  // Sample counts come from the occurrence lists and are read before anything is appended. They
  // give the padding width for the solution map.
  const std::size_t into_samples = into.record.num_occurrences.size();
  const std::size_t other_samples = other.record.num_occurrences.size();
  join_named(std::get<SparseSolution>(into.record.solution),
             into_samples, std::move(std::get<SparseSolution>(other.record.solution)),
             other_samples, empty_sample);
  into.record.num_occurrences.insert(into.record.num_occurrences.end(),
                                     other.record.num_occurrences.begin(),
                                     other.record.num_occurrences.end());

  Evaluation& e = into.evaluation;
  Evaluation& o = other.evaluation;
  // The evaluation's named lists are padded by the number of evaluated samples (the energy
  // length), not the record's sample count. The two counts can differ when an evaluation is empty.
  const std::size_t into_evaluated = e.energy.size();
  const std::size_t other_evaluated = o.energy.size();
  e.energy.insert(e.energy.end(), o.energy.begin(), o.energy.end());
  e.objective.insert(e.objective.end(), o.objective.begin(), o.objective.end());
  e.constraint_values.insert(e.constraint_values.end(),
                             std::make_move_iterator(o.constraint_values.begin()),
                             std::make_move_iterator(o.constraint_values.end()));
  join_named(e.constraint_violations, into_evaluated, std::move(o.constraint_violations),
             other_evaluated, missing_value);
  join_named(e.penalty, into_evaluated, std::move(o.penalty), other_evaluated, missing_value);
  e.constraint_forall = std::move(o.constraint_forall);
  return Status();
}

}  // namespace

bool operator==(const SampleSet& a, const SampleSet& b) {
  return a.record == b.record && a.evaluation == b.evaluation &&
         a.measuring_time == b.measuring_time && a.metadata == b.metadata;
}

Result<SampleSet> select(const SampleSet& set, const std::vector<std::uint64_t>& positions) {
  SampleSet out;
  TV_TRY(out.record, select(set.record, positions));
  const Evaluation& e = set.evaluation;
  Evaluation& picked = out.evaluation;
  TV_TRY(picked.energy, pick_samples(e.energy, positions, "energy"));
  TV_TRY(picked.objective, pick_samples(e.objective, positions, "objective"));
  TV_TRY(picked.constraint_violations,
         pick_named_samples(e.constraint_violations, positions, "constraint_violations"));
  // One index tuple per expansion of a constraint, not per sample.
  picked.constraint_forall = e.constraint_forall;
  TV_TRY(picked.constraint_values,
         pick_samples(e.constraint_values, positions, "constraint_values"));
  TV_TRY(picked.penalty, pick_named_samples(e.penalty, positions, "penalty"));
  out.measuring_time = set.measuring_time;
  out.metadata = set.metadata;
  return out;
}

Result<SampleSet> feasible(const SampleSet& set, double rtol, double atol) {
  // Without any constraint every sample counts as feasible, so the whole set is copied.
  if (set.evaluation.constraint_violations.empty()) return set.clone();
  TV_TRY(auto positions, feasible_indices(set.evaluation, rtol, atol));
  return select(set, positions);
}

Result<SampleSet> infeasible(const SampleSet& set, double rtol, double atol) {
  // Without any constraint nothing is infeasible: an empty position list gives an empty record and
  // evaluation but keeps the times and metadata.
  if (set.evaluation.constraint_violations.empty()) return select(set, {});
  TV_TRY(auto positions, infeasible_indices(set.evaluation, rtol, atol));
  return select(set, positions);
}

Result<SampleSet> lowest(const SampleSet& set, double rtol, double atol) {
  TV_TRY(auto candidates, feasible_indices(set.evaluation, rtol, atol));
  const FloatList& objective = set.evaluation.objective;
  // With no feasible candidate the minimum stays infinite, no position matches and the result is
  // empty. A NaN objective is never below the minimum and never equal to it, so it is never
  // picked.
  double minimum = std::numeric_limits<double>::infinity();
  for (std::uint64_t p : candidates) {
    if (p >= objective.size()) return position_error(p, "objective", objective.size());
    if (objective[p] < minimum) minimum = objective[p];
  }
  std::vector<std::uint64_t> positions;
  // Ties are all kept, in position order. Example: feasible objectives [3, 1, 1] at positions 0 to
  // 2 give a minimum of 1 and positions [1, 2]. Every position here was bounds-checked in the
  // first loop.
  for (std::uint64_t p : candidates) {
    if (objective[p] == minimum) positions.push_back(p);
  }
  return select(set, positions);
}

Result<SampleSet> to_dense(const SampleSet& set) {
  TV_TRY(Record record, to_dense(set.record));
  return SampleSet{std::move(record), set.evaluation.clone(), set.measuring_time, set.metadata};
}

Result<SampleSet> concatenate(std::vector<SampleSet> sets) {
  if (sets.empty()) return Error::value("empty list is invalid");
  // A single set is returned untouched, so it may even be dense, and it keeps its own times and
  // metadata.
  if (sets.size() == 1) return std::move(sets.front());
  SampleSet joined;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    // `i > 0` skips the constraint_forall comparison for the first set, because the empty
    // accumulator has no map of its own yet.
    TV_CHECK(extend(joined, std::move(sets[i]), i > 0));
  }
  return joined;
}

}  // namespace tarvolin::legacy
