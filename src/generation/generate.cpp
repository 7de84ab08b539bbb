// Built with -ffp-contract=off, like the sampling it calls.
#include "generation/generate.h"

#include <cmath>
#include <limits>
#include <utility>

#include "print/number_text.h"
#include "util/depth.h"
#include "util/interrupt.h"

namespace tarvolin {
namespace {

using Sizes = std::vector<std::optional<std::uint64_t>>;

// Above this many elements an array cannot be held (2^47 bytes of floats).
constexpr std::uint64_t kMaxElements = (std::uint64_t{1} << 47) / sizeof(double);

// 2^47 bytes over 8-byte doubles is 2^44 elements; a larger count becomes a MemoryError before any
// memory is reserved.
Status check_holdable(std::uint64_t count) {
  if (count > kMaxElements) {
    return Error(ErrorKind::MemoryError, "random data of " + uint_text(count) +
                                             " elements is too large to hold");
  }
  return Status();
}

Result<InstanceDataValue> generate_array(Xoshiro256& rng, bool integer, const Sizes& sizes,
                                         const RangeParameter& parameter) {
  // Open axes are drawn in axis order from the one generator, so the same seed gives the same
  // shape before any element is drawn.
  std::vector<std::uint64_t> shape;
  shape.reserve(sizes.size());
  for (const auto& size : sizes) {
    if (size) {
      shape.push_back(*size);
    } else {
      TV_TRY(std::uint64_t drawn, sample_size_range(rng, parameter.size));
      shape.push_back(drawn);
    }
  }
  // The product of the lengths; nothing when it overflows 64 bits, e.g. shape (2^32, 2^32).
  const std::optional<std::uint64_t> count = checked_shape_size(shape);
  if (!count) {
    return Error::value("random data of shape " + index_list_text(shape) +
                        " has more elements than 64 bits can count");
  }
  TV_CHECK(check_holdable(*count));
  std::vector<double> data;
  data.reserve(static_cast<std::size_t>(*count));
  InterruptPoll poll;
  // Elements are drawn one after another into the flat buffer, and each step polls for an
  // interrupt so that a large array can be stopped.
  for (std::uint64_t i = 0; i < *count; ++i) {
    TV_CHECK(poll.step());
    TV_TRY(double value, draw_element_value(rng, parameter, integer));
    data.push_back(value);
  }
  return InstanceDataValue::array(DenseArray(std::move(shape), std::move(data)));
}

// The list of one level, depth first: its length, then each child in turn.
Result<NestedVec> generate_level(Xoshiro256& rng, bool integer, const Sizes& sizes,
                                 std::size_t level, const RangeParameter& parameter,
                                 InterruptPoll& poll) {
  DepthGuard guard;
  std::uint64_t length = 0;
  if (sizes[level]) {
    length = *sizes[level];
  } else {
    // An open axis draws a fresh length for each list at this level, so the rows of a jagged array
    // can differ in length.
    TV_TRY(length, sample_size_range(rng, parameter.size));
  }
  TV_CHECK(check_holdable(length));
  NestedVec::List items;
  items.reserve(static_cast<std::size_t>(length));
  // The innermost axis holds leaves; every other level recurses one axis deeper, sharing the poll
  // so that interrupts are checked across the whole tree.
  const bool last = level + 1 == sizes.size();
  for (std::uint64_t i = 0; i < length; ++i) {
    TV_CHECK(poll.step());
    if (last) {
      TV_TRY(double value, draw_element_value(rng, parameter, integer));
      items.push_back(NestedVec::leaf(value));
    } else {
      TV_TRY(NestedVec child, generate_level(rng, integer, sizes, level + 1, parameter, poll));
      items.push_back(std::move(child));
    }
  }
  return NestedVec::node(std::move(items));
}

Result<Sizes> eval_shape(const PlaceholderShape& shape, Interpreter& interpreter) {
  Sizes sizes;
  sizes.reserve(shape.size());
  for (const auto& entry : shape) {
    // An entry without an expression leaves the axis open, to be drawn from the size range.
    if (!entry) {
      sizes.emplace_back();
      continue;
    }
    Result<double> value = interpreter.eval_scalar(*entry);
    // Interpreter failures become evaluation errors; a value that is not a whole number in range
    // fails in shape_entry_to_size.
    if (!value) return as_evaluation_error(std::move(value).error());
    TV_TRY(std::uint64_t size, shape_entry_to_size(*value));
    sizes.emplace_back(size);
  }
  return sizes;
}

}  // namespace

Result<double> draw_element_value(Xoshiro256& rng, const RangeParameter& parameter,
                                  bool integer) {
  TV_TRY(double x, sample_value_range(rng, parameter.value));
  if (!integer) return x;
  // 2^64, one above the largest uint64.
  constexpr double kTwo64 = 18446744073709551616.0;
  if (!(x > 0.0)) return 0.0;  // NaN and negatives
  if (x >= kTwo64) return static_cast<double>(std::numeric_limits<std::uint64_t>::max());
  // Truncates toward zero, e.g. 3.7 gives 3.0; the cast is only reached for values in (0, 2^64),
  // where it is defined.
  return static_cast<double>(static_cast<std::uint64_t>(x));
}

Result<std::uint64_t> shape_entry_to_size(double value) {
  constexpr double kTwo64 = 18446744073709551616.0;
  // The test is negated so that NaN fails too; -0.0 passes and gives 0, while 2.5 or -1.0 give the
  // error.
  if (!(value >= 0.0 && value <= kTwo64 && value == std::trunc(value))) {
    return Error::modeling("Expected an integer, but got " + float_display_text(value));
  }
  if (value == kTwo64) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

Result<InstanceDataValue> generate_placeholder_value(Xoshiro256& rng, bool integer,
                                                     const Sizes* sizes, bool jagged,
                                                     const RangeParameter& parameter) {
  // Without sizes the placeholder is a scalar and takes a single draw.
  if (sizes == nullptr) {
    TV_TRY(double value, draw_element_value(rng, parameter, integer));
    return InstanceDataValue::scalar(value);
  }
  if (!jagged) return generate_array(rng, integer, *sizes, parameter);
  // Checked before drawing, since the recursion starts at axis 0 and indexes sizes[0].
  if (sizes->empty()) return Error::value("a jagged array needs at least one axis");
  InterruptPoll poll;
  TV_TRY(NestedVec root, generate_level(rng, integer, *sizes, 0, parameter, poll));
  return InstanceDataValue::jagged(JaggedArray{std::move(root), sizes->size()});
}

Result<InstanceDataMap> generate_instance_data(const ProblemSchema& schema,
                                               std::optional<std::uint64_t> seed,
                                               const RangeParameter& default_parameter,
                                               const GenerationOptions& options) {
  TV_TRY(std::vector<std::string> order, generation_order(schema));
  // A placeholder value that both branches overwrite; only the given seed or the entropy decides
  // the draws.
  Xoshiro256 rng = Xoshiro256::from_seed(0);
  if (seed) {
    rng = Xoshiro256::from_seed(*seed);
  } else {
    TV_TRY(rng, Xoshiro256::from_os());
  }
  Interpreter interpreter;
  // Order matters: each shape is evaluated against the data already inserted for earlier names,
  // and every draw advances the one generator.
  for (std::string& name : order) {
    // Relies on each name from generation_order being a key of schema.inputs.
    const PlaceholderType& type = schema.inputs.find(name)->second;
    auto option = options.find(name);
    // A per-name option replaces the whole default parameter, not single keys of it.
    const RangeParameter& parameter = option != options.end() ? option->second : default_parameter;
    const bool integer = type.element == DataType::Integer;
    std::optional<Sizes> sizes;
    if (type.kind != PlaceholderType::Kind::Scalar) {
      // The schema's generation order refuses arrays without a shape.
      TV_TRY(sizes, eval_shape(*type.shape, interpreter));
    }
    TV_TRY(InstanceDataValue value,
           generate_placeholder_value(rng, integer, sizes ? &*sizes : nullptr,
                                      type.kind == PlaceholderType::Kind::Jagged, parameter));
    // The name is moved out because order is not read again; the value becomes visible to the
    // shapes of later names.
    interpreter.instance_data.insert_or_assign(std::move(name), std::move(value));
  }
  return std::move(interpreter).into_instance_data();
}

}  // namespace tarvolin
