// OMMX v1 messages written straight to protobuf bytes (proto/ommx/v1/*.proto),
// without building message objects: each writer computes the sizes first and
// then fills one buffer of exactly that size.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter/function.h"
#include "util/error.h"
#include "util/interrupt.h"

namespace tarvolin::ommx {

// DecisionVariable.Kind: the model's kind + 1.
enum class VariableKind : std::uint8_t { Binary = 1, Integer = 2, Continuous = 3, SemiInteger = 4, SemiContinuous = 5 };

enum class Equality : std::uint8_t { EqualToZero = 1, LessThanOrEqualToZero = 2 };

enum class Sense : std::uint8_t { Minimize = 1, Maximize = 2 };

// A view: the name and the subscripts belong to the caller.
struct DecisionVariable {
  std::uint64_t id = 0;
  VariableKind kind = VariableKind::Continuous;
  double lower = 0.0;
  double upper = 0.0;
  std::string_view name;
  std::span<const std::int64_t> subscripts;
};

struct Constraint {
  std::uint64_t id = 0;
  Equality equality = Equality::EqualToZero;
  Function function;  // normalized
  // Map entries, written in this order; ascending keys give the canonical
  // (deterministic) protobuf bytes.
  std::vector<std::pair<std::string, std::string>> parameters;
  std::string name;
  std::vector<std::int64_t> subscripts;
};

struct OneHot {
  std::uint64_t constraint_id = 0;
  std::vector<std::uint64_t> decision_variables;
};

struct Sos1 {
  std::uint64_t binary_constraint_id = 0;
  std::vector<std::uint64_t> big_m_constraint_ids;
  std::vector<std::uint64_t> decision_variables;
};

struct Instance {
  // Description: `name` (always written, also when empty) and `created_by`.
  std::string name;
  std::string created_by;
  std::vector<DecisionVariable> decision_variables;
  Function objective;  // normalized
  std::vector<Constraint> constraints;
  Sense sense = Sense::Minimize;
  // Always written, also when both lists are empty.
  std::vector<OneHot> one_hot_constraints;
  std::vector<Sos1> sos1_constraints;
};

// Each appends the message's bytes to `out`. Functions must be normalized.
void encode_function(const Function& function, std::string& out);
void encode_constraint(const Constraint& constraint, std::string& out);
void encode_decision_variable(const DecisionVariable& variable, std::string& out);
void encode_instance(const Instance& instance, std::string& out);

// An instance measured before it is written, so the caller can hand the
// encoder a buffer of exactly its size. The instance must outlive this. Both
// steps take one step of the poll per record, so a large instance stops on
// Ctrl-C while it is measured or written.
class InstanceEncoding {
 public:
  static Result<InstanceEncoding> measure(const Instance& instance, InterruptPoll& poll);
  ~InstanceEncoding();
  InstanceEncoding(InstanceEncoding&&) noexcept;
  InstanceEncoding& operator=(InstanceEncoding&&) noexcept;

  std::size_t size() const;
  // Fills exactly size() bytes at `out`.
  Status write(char* out, InterruptPoll& poll) const;

 private:
  struct Layout;
  explicit InstanceEncoding(const Instance& instance);
  const Instance* instance_;
  std::unique_ptr<Layout> layout_;
};

}  // namespace tarvolin::ommx
