// The docstrings of the module's classes (the text after the signature
// header), defined in class_docs.cpp.
#pragma once

namespace tarvolin::py::docs {

// Each name is a char array of unknown bound, so including files can take its address (usable in a
// constant expression such as a constexpr ClassSpec) but cannot take its size.
extern const char kDataType[];
extern const char kNumberLit[];
extern const char kPlaceholder[];
extern const char kRange[];
extern const char kElement[];
extern const char kSubscript[];
extern const char kArrayLength[];
extern const char kDummyIndexedVar[];
extern const char kBinaryVar[];
extern const char kIntegerVar[];
extern const char kContinuousVar[];
extern const char kSemiIntegerVar[];
extern const char kSemiContinuousVar[];
extern const char kAbsOp[];
extern const char kCeilOp[];
extern const char kFloorOp[];
extern const char kLog2Op[];
extern const char kLog10Op[];
extern const char kLnOp[];
extern const char kAddOp[];
extern const char kMulOp[];
extern const char kModOp[];
extern const char kMinOp[];
extern const char kMaxOp[];
extern const char kPowOp[];
extern const char kSumOp[];
extern const char kProdOp[];
extern const char kAndOp[];
extern const char kOrOp[];
extern const char kXorOp[];
extern const char kEqualOp[];
extern const char kNotEqualOp[];
extern const char kLessThanOp[];
extern const char kLessThanEqualOp[];
extern const char kGreaterThanOp[];
extern const char kGreaterThanEqualOp[];
// kProblem through kSampleSet pair with the Problem, sense, Constraint, penalty and legacy
// sample-set tags in classes.h.
extern const char kProblem[];
extern const char kProblemSense[];
extern const char kConstraint[];
extern const char kConstraintSense[];
extern const char kCustomPenaltyTerm[];
extern const char kEvaluation[];
extern const char kRecord[];
extern const char kSolvingTime[];
extern const char kSystemTime[];
extern const char kMeasuringTime[];
extern const char kSampleSet[];
// kInterpreter and kJaggedArray serve the two top-level tags whose mapping and sequence flags are
// both off.
extern const char kInterpreter[];
extern const char kJaggedArray[];
// kEmpty is shared by every experimental tag except Sample, which alone uses kExperimentalSample.
extern const char kEmpty[];
extern const char kExperimentalSample[];
// kMiplib and kQplib describe two dataset classes that share one value type.
extern const char kMiplib[];
extern const char kQplib[];

}  // namespace tarvolin::py::docs
