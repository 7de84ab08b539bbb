// The Python form of an array-typed placeholder in the problem's input schema.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>

#include "model/placeholder.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// A new dict {"element": DataType object, "dim": ndim, "shape": None or a list
// with None for an open entry and an expression object otherwise}, keys in
// this order.
Result<Ref> element_shape_dict(std::optional<PlaceholderShape> shape, std::uint64_t ndim,
                               DataType element);

}  // namespace tarvolin::py
