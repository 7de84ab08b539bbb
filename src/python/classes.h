// The module's 61 classes: one tag per class naming its value type and its
// description. Binding files use them as Class<cls::Placeholder> and so on.
#pragma once

#include "dataset/src/download/download.h"
#include "interpreter/interpreter.h"
#include "jagged_array/nested_vec.h"
#include "model/constraint.h"
#include "model/expression.h"
#include "model/problem.h"
#include "model/sense.h"
#include "old_sample_set/sample_set.h"
#include "python/class.h"
#include "python/class_docs.h"
#include "sample_set/records.h"

namespace tarvolin::py::cls {

// Module paths stored in each tag's spec; tags in the experimental and dataset namespaces use the
// last two, all others kTop.
inline constexpr const char* kTop = "tarvolin";
inline constexpr const char* kExperimental = "tarvolin.experimental";
inline constexpr const char* kDataset = "tarvolin.dataset";

// Text signature shared by the four bounded variable kinds; BinaryVar spells out its own signature
// without the bound arguments.
inline constexpr const char* kVarSignature =
    "(name, *, shape=None, lower_bound, upper_bound, latex=None, description=None)";

// spec fields: name, module, mapping, sequence, docstring, text signature.
#define TV_CLASS_TAG(Tag, ValueType, Module, Mapping, Sequence, Doc, Signature)    \
  struct Tag {                                                                     \
    using Value = ValueType;                                                       \
    static constexpr ClassSpec spec{#Tag, Module, Mapping, Sequence, Doc, Signature}; \
  }

// The macro stringizes the tag name, so the spec name here is "DataType". Tags with the same
// identifier in different namespaces (SolvingTime, SystemTime, MeasuringTime, SampleSet) get equal
// names and differ only by module. A nullptr signature leaves the class without a text signature.
TV_CLASS_TAG(DataType, ::tarvolin::DataType, kTop, false, false, docs::kDataType, nullptr);
// Most top-level tags set the mapping flag and clear the sequence flag. DataType, ProblemSense,
// ConstraintSense, Interpreter and JaggedArray clear both.
TV_CLASS_TAG(NumberLit, PyNumberLit, kTop, true, false, docs::kNumberLit, "(value)");
TV_CLASS_TAG(Placeholder, PyPlaceholder, kTop, true, false, docs::kPlaceholder,
             "(name, *, ndim=None, shape=None, dtype=None, jagged=False, latex=None, "
             "description=None)");
TV_CLASS_TAG(Range, PyRange, kTop, true, false, docs::kRange, nullptr);
TV_CLASS_TAG(Element, PyElement, kTop, true, false, docs::kElement,
             "(name, belong_to, *, latex=None, description=None)");
TV_CLASS_TAG(Subscript, PySubscript, kTop, true, false, docs::kSubscript, nullptr);
TV_CLASS_TAG(ArrayLength, PyArrayLength, kTop, true, false, docs::kArrayLength,
             "(array, axis, *, latex=None, description=None)");
TV_CLASS_TAG(DummyIndexedVar, ::tarvolin::DummyIndexedVar, kTop, true, false,
             docs::kDummyIndexedVar, nullptr);
// BinaryVar, IntegerVar, ContinuousVar, SemiIntegerVar and SemiContinuousVar all have Value
// DecisionVar. Since Class<> is keyed by the tag, each still becomes a separate class with its own
// doc and signature.
TV_CLASS_TAG(BinaryVar, DecisionVar, kTop, true, false, docs::kBinaryVar,
             "(name, *, shape=None, latex=None, description=None)");
TV_CLASS_TAG(IntegerVar, DecisionVar, kTop, true, false, docs::kIntegerVar, kVarSignature);
TV_CLASS_TAG(ContinuousVar, DecisionVar, kTop, true, false, docs::kContinuousVar, kVarSignature);
TV_CLASS_TAG(SemiIntegerVar, DecisionVar, kTop, true, false, docs::kSemiIntegerVar,
             kVarSignature);
TV_CLASS_TAG(SemiContinuousVar, DecisionVar, kTop, true, false, docs::kSemiContinuousVar,
             kVarSignature);
// The six rounding and logarithm operators share the UnaryOp value type and differ only in their
// spec.
TV_CLASS_TAG(AbsOp, UnaryOp, kTop, true, false, docs::kAbsOp, nullptr);
TV_CLASS_TAG(CeilOp, UnaryOp, kTop, true, false, docs::kCeilOp, nullptr);
TV_CLASS_TAG(FloorOp, UnaryOp, kTop, true, false, docs::kFloorOp, nullptr);
TV_CLASS_TAG(Log2Op, UnaryOp, kTop, true, false, docs::kLog2Op, nullptr);
TV_CLASS_TAG(Log10Op, UnaryOp, kTop, true, false, docs::kLog10Op, nullptr);
TV_CLASS_TAG(LnOp, UnaryOp, kTop, true, false, docs::kLnOp, nullptr);
// Add, Mul, Min and Max share CommutativeOp, while Mod and Pow use BinaryOp.
TV_CLASS_TAG(AddOp, CommutativeOp, kTop, true, false, docs::kAddOp, nullptr);
TV_CLASS_TAG(MulOp, CommutativeOp, kTop, true, false, docs::kMulOp, nullptr);
TV_CLASS_TAG(ModOp, BinaryOp, kTop, true, false, docs::kModOp, nullptr);
TV_CLASS_TAG(MinOp, CommutativeOp, kTop, true, false, docs::kMinOp, nullptr);
TV_CLASS_TAG(MaxOp, CommutativeOp, kTop, true, false, docs::kMaxOp, nullptr);
TV_CLASS_TAG(PowOp, BinaryOp, kTop, true, false, docs::kPowOp, nullptr);
// Sum and Prod share ReductionOp. The three logical and six comparison tags below likewise share
// LogicalOp and ComparisonOp.
TV_CLASS_TAG(SumOp, ReductionOp, kTop, true, false, docs::kSumOp, nullptr);
TV_CLASS_TAG(ProdOp, ReductionOp, kTop, true, false, docs::kProdOp, nullptr);
TV_CLASS_TAG(AndOp, LogicalOp, kTop, true, false, docs::kAndOp, nullptr);
TV_CLASS_TAG(OrOp, LogicalOp, kTop, true, false, docs::kOrOp, nullptr);
TV_CLASS_TAG(XorOp, LogicalOp, kTop, true, false, docs::kXorOp, nullptr);
TV_CLASS_TAG(EqualOp, ComparisonOp, kTop, true, false, docs::kEqualOp, nullptr);
TV_CLASS_TAG(NotEqualOp, ComparisonOp, kTop, true, false, docs::kNotEqualOp, nullptr);
TV_CLASS_TAG(LessThanOp, ComparisonOp, kTop, true, false, docs::kLessThanOp, nullptr);
TV_CLASS_TAG(LessThanEqualOp, ComparisonOp, kTop, true, false, docs::kLessThanEqualOp, nullptr);
TV_CLASS_TAG(GreaterThanOp, ComparisonOp, kTop, true, false, docs::kGreaterThanOp, nullptr);
TV_CLASS_TAG(GreaterThanEqualOp, ComparisonOp, kTop, true, false, docs::kGreaterThanEqualOp,
             nullptr);
// The bare * in a signature string marks the arguments after it as keyword-only, so sense, forall
// and the variable bounds must be passed by name.
TV_CLASS_TAG(Problem, ::tarvolin::Problem, kTop, true, false, docs::kProblem, "(name, *, sense)");
// ProblemSense and ConstraintSense, like DataType, clear the mapping flag.
TV_CLASS_TAG(ProblemSense, ::tarvolin::ProblemSense, kTop, false, false, docs::kProblemSense,
             nullptr);
TV_CLASS_TAG(Constraint, ::tarvolin::Constraint, kTop, true, false, docs::kConstraint,
             "(name, expression, *, forall)");
TV_CLASS_TAG(ConstraintSense, ::tarvolin::ConstraintSense, kTop, false, false,
             docs::kConstraintSense, nullptr);
TV_CLASS_TAG(CustomPenaltyTerm, ::tarvolin::CustomPenaltyTerm, kTop, true, false,
             docs::kCustomPenaltyTerm, "(name, expression, *, forall)");
// The next six tags wrap types from the legacy namespace. Their signatures default every field to
// None, except Record and SampleSet, which list required arguments first.
TV_CLASS_TAG(Evaluation, ::tarvolin::legacy::Evaluation, kTop, true, false, docs::kEvaluation,
             "(energy=None, objective=None, constraint_violations=None, constraint_forall=None, "
             "constraint_values=None, penalty=None)");
TV_CLASS_TAG(Record, ::tarvolin::legacy::Record, kTop, true, false, docs::kRecord,
             "(solution, num_occurrences)");
TV_CLASS_TAG(SolvingTime, ::tarvolin::legacy::SolvingTime, kTop, true, false, docs::kSolvingTime,
             "(preprocess=None, solve=None, postprocess=None)");
TV_CLASS_TAG(SystemTime, ::tarvolin::legacy::SystemTime, kTop, true, false, docs::kSystemTime,
             "(post_problem_and_instance_data=None, request_queue=None, "
             "fetch_problem_and_instance_data=None, fetch_result=None, "
             "deserialize_solution=None)");
TV_CLASS_TAG(MeasuringTime, ::tarvolin::legacy::MeasuringTime, kTop, true, false, docs::kMeasuringTime,
             "(solve=None, system=None, total=None)");
TV_CLASS_TAG(SampleSet, ::tarvolin::legacy::SampleSet, kTop, true, false, docs::kSampleSet,
             "(record, evaluation, measuring_time, metadata=None)");
// Interpreter and JaggedArray keep the top-level module but clear the mapping flag.
TV_CLASS_TAG(Interpreter, ::tarvolin::Interpreter, kTop, false, false, docs::kInterpreter,
             "(instance_data)");
TV_CLASS_TAG(JaggedArray, ::tarvolin::JaggedArray, kTop, false, false, docs::kJaggedArray, "(obj)");

namespace experimental {
// The experimental tags draw their value types from sample_set, except VarType. Violation and
// SampleSet are the only tags in the whole list with the sequence flag set.
TV_CLASS_TAG(Violation, sample_set::Violation, kExperimental, false, true,
             docs::kEmpty, "(name, total_violation, expr_values)");
TV_CLASS_TAG(EvaluationResult, sample_set::EvaluationResult, kExperimental, false,
             false, docs::kEmpty, "(objective=0.0, constraints=..., penalties=...)");
// VarType is the only experimental tag with no signature.
TV_CLASS_TAG(VarType, ::tarvolin::VarType, kExperimental, false, false, docs::kEmpty, nullptr);
TV_CLASS_TAG(SparseVarValues, sample_set::SparseVarValues, kExperimental, false,
             false, docs::kEmpty, "(name, values, shape, var_type=...)");
// Experimental SolvingTime defaults each timing to 0.0, whereas experimental SystemTime and
// MeasuringTime default to None.
TV_CLASS_TAG(SolvingTime, sample_set::SolvingTime, kExperimental, false, false,
             docs::kEmpty,
             "(compiling_time=0.0, transpiling_time=0.0, preprocess_time=0.0, solving_time=0.0, "
             "decoding_time=0.0, postprocess_time=0.0)");
TV_CLASS_TAG(SystemTime, sample_set::SystemTime, kExperimental, false, false,
             docs::kEmpty,
             "(posting_time=None, request_queuing_time=None, fetching_problem_time=None, "
             "fetching_result_time=None, deserialize_time=None)");
TV_CLASS_TAG(MeasuringTime, sample_set::MeasuringTime, kExperimental, false, false,
             docs::kEmpty, "(solving_time=None, system_time=None)");
// Sample is the only experimental tag with its own docstring.
TV_CLASS_TAG(Sample, sample_set::Sample, kExperimental, false, false,
             docs::kExperimentalSample,
             "(num_occurrences=1, run_id=None, run_info=None, var_values=None, eval=None)");
TV_CLASS_TAG(SampleSet, sample_set::SampleSet, kExperimental, false, true,
             docs::kEmpty,
             "(data=..., *, set_id=None, set_info=None, run_info=None, measuring_time=..., "
             "run_times=...)");
// The Python-facing name comes from the tag, so this class is named SampleIter although its value
// type is SampleQueue.
TV_CLASS_TAG(SampleIter, sample_set::SampleQueue, kExperimental, false, false,
             docs::kEmpty, nullptr);
}  // namespace experimental

namespace dataset {
// Miplib and Qplib both wrap CacheFolder. Separate tags give them distinct names, docstrings and
// Class<> instantiations over one value type.
TV_CLASS_TAG(Miplib, ::tarvolin::dataset::CacheFolder, kDataset, false, false, docs::kMiplib,
             "(verbose=True)");
TV_CLASS_TAG(Qplib, ::tarvolin::dataset::CacheFolder, kDataset, false, false, docs::kQplib,
             "(verbose=True)");
}  // namespace dataset

#undef TV_CLASS_TAG

}  // namespace tarvolin::py::cls

