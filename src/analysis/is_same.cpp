/*
 * Builds the TypeError messages of the structural comparison: one for an unsupported pair of equal
 * types, one for differing types, one for iterables of unequal length and one for an unsupported
 * pair at one position of two iterables.
 */
#include "analysis/is_same.h"

namespace tarvolin {

Error same_types_unsupported_error(std::string_view src_type, std::string_view dst_type) {
  std::string message = "Type of src (=";
  message += src_type;
  message += ") and/or dst (=";
  message += dst_type;
  message += ") not supported";
  return Error::type(std::move(message));
}

Error different_types_error(std::string_view src_type, std::string_view dst_type) {
  std::string message = "the type of src (= ";
  message += src_type;
  message += ") is different from the type of dst (= ";
  message += dst_type;
  message += ")";
  return Error::type(std::move(message));
}

// src_is_longer picks which side the message names as longer.
Error iterable_size_error(bool src_is_longer) {
  return Error::type(std::string("Iterables were not of the same size, ") +
                     (src_is_longer ? "src" : "dst") + " is longer");
}

Error position_unsupported_error(std::size_t position, std::string_view src_type,
                                 std::string_view dst_type) {
  // The position is zero-based as counted by compare_in_lock_step, so a failure at the third pair
  // reports position 2.
  const std::string pos = std::to_string(position);
  std::string message = "type at position " + pos + " of src, dst iterables (src[" + pos + "] = ";
  message += src_type;
  message += ",  dst[" + pos + "] = ";
  message += dst_type;
  message += ") differ or are unsupported";
  return Error::type(std::move(message));
}

}  // namespace tarvolin
