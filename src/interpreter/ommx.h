// OMMX v1 messages written straight to protobuf bytes (proto/ommx/v1/*.proto),
// without building message objects: each writer computes the sizes first and
// then fills one buffer of exactly that size.
#pragma once

#include <cstdint>
#include <functional>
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
  // Further entries, written after `parameters` as they are: whole fields,
  // each made by encode_parameter_entry (a writer of many records encodes the
  // entries it repeats once).
  std::string encoded_parameters;
};

// Appends the bytes of one `parameters` entry of a Constraint.
void encode_parameter_entry(std::string_view key, std::string_view value, std::string& out);
// The key/value pairs of entries made by encode_parameter_entry, in order.
std::vector<std::pair<std::string, std::string>> decode_parameter_entries(std::string_view bytes);

// A run of decision variables with consecutive ids [start, end): one name and
// kind, subscripts row-major over `shape` (the last axis fastest).
struct VariableBlock {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  VariableKind kind = VariableKind::Continuous;
  std::string_view name;
  std::span<const std::uint64_t> shape;
  // The bounds of the ids without bounds of their own.
  double lower = 0.0;
  double upper = 0.0;
};

// Decision variables produced on demand, block by block in ascending ids,
// instead of stored records.
class VariableSource {
 public:
  virtual ~VariableSource() = default;
  virtual std::size_t block_count() const = 0;
  virtual VariableBlock block(std::size_t k) const = 0;
  // Whether some id has bounds of its own; else no id is asked for them.
  virtual bool has_own_bounds() const = 0;
  // An id's own bounds; false when it takes its block's.
  virtual bool own_bounds(std::uint64_t id, double& lower, double& upper) const = 0;

  // Calls `visit` with each record (a view that lives for the call), in
  // order, and stops at the first error it returns.
  Status visit(const std::function<Status(const DecisionVariable&)>& visit) const;
};

// Constraints written as Instance records (`constraints` field with its key and
// length) as soon as they are made, so only their bytes are kept. The bytes
// sit in separately mapped chunks that the instance writer returns to the
// system one by one as it copies them out.
class EncodedConstraints {
 public:
  EncodedConstraints() = default;
  ~EncodedConstraints();
  EncodedConstraints(EncodedConstraints&& other) noexcept;
  EncodedConstraints& operator=(EncodedConstraints&& other) noexcept;
  EncodedConstraints(const EncodedConstraints&) = delete;
  EncodedConstraints& operator=(const EncodedConstraints&) = delete;

  void append(const Constraint& constraint);
  // The bytes of the records held.
  std::size_t size() const { return bytes_; }
  // The records' bytes, chunk by chunk in order.
  std::size_t chunk_count() const { return chunks_.size(); }
  std::string_view chunk(std::size_t k) const { return {chunks_[k].data, chunks_[k].used}; }
  // Frees a chunk; its records leave size() and chunk(k) becomes empty.
  void release_chunk(std::size_t k) noexcept;

 private:
  struct Chunk {
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };
  void release_all() noexcept;
  // The last chunk, or a new one, with room for `need` more bytes.
  Chunk& room_for(std::size_t need);
  std::vector<Chunk> chunks_;
  std::size_t bytes_ = 0;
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
  // Written after `decision_variables`; it must outlive the encoding.
  const VariableSource* variable_source = nullptr;
  Function objective;  // normalized
  // Written before `constraints`.
  EncodedConstraints encoded_constraints;
  std::vector<Constraint> constraints;
  Sense sense = Sense::Minimize;
  // Always written, also when both lists are empty.
  std::vector<OneHot> one_hot_constraints;
  std::vector<Sos1> sos1_constraints;
};

// Each appends the message's bytes to `out`. Functions must be normalized.
// A large function stops on Ctrl-C: encode_function, encode_constraint and
// EncodedConstraints::append throw the interrupt check's error as
// Interrupted. encode_instance is never interrupted.
void encode_function(const Function& function, std::string& out);
void encode_constraint(const Constraint& constraint, std::string& out);
void encode_decision_variable(const DecisionVariable& variable, std::string& out);
void encode_instance(const Instance& instance, std::string& out);

// An instance measured before it is written, so the caller can hand the
// encoder a buffer of exactly its size. The instance must outlive this. Both
// steps take one step of the poll per record, per block of a function's terms
// and per 64 KiB of encoded constraints, so a large instance stops on Ctrl-C
// while it is measured or written.
class InstanceEncoding {
 public:
  static Result<InstanceEncoding> measure(Instance& instance, InterruptPoll& poll);
  ~InstanceEncoding();
  InstanceEncoding(InstanceEncoding&&) noexcept;
  InstanceEncoding& operator=(InstanceEncoding&&) noexcept;

  std::size_t size() const;
  // Fills exactly size() bytes at `out`. The instance's encoded constraints
  // are freed as they are copied, so it is written once.
  Status write(char* out, InterruptPoll& poll);

 private:
  struct Layout;
  explicit InstanceEncoding(Instance& instance);
  Instance* instance_;
  std::unique_ptr<Layout> layout_;
};

}  // namespace tarvolin::ommx
