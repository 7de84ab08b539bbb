// Structural comparison of model objects and of iterables of them, compared
// position by position, one level deep.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

enum class Sameness : std::uint8_t { Same, Different, Unsupported };

// One comparison rule: both objects are converted with `convert` (src first,
// both always tried); when both convert, `==` on the values decides,
// otherwise the rule does not apply. A fatal failure ends the comparison.
template <class Object, class Convert>
Result<Sameness> compare_under_rule(const Object& src, const Object& dst, Convert&& convert) {
  auto a = convert(src);
  if (!a.ok() && is_fatal(a.error())) return std::move(a).error();
  auto b = convert(dst);
  if (!b.ok() && is_fatal(b.error())) return std::move(b).error();
  if (!a.ok() || !b.ok()) return Sameness::Unsupported;
  return *a == *b ? Sameness::Same : Sameness::Different;
}

// "Type of src (=X) and/or dst (=Y) not supported"
Error same_types_unsupported_error(std::string_view src_type, std::string_view dst_type);
// "the type of src (= X) is different from the type of dst (= Y)"
Error different_types_error(std::string_view src_type, std::string_view dst_type);
// "Iterables were not of the same size, src is longer" (or dst)
Error iterable_size_error(bool src_is_longer);
// "type at position N of src, dst iterables (src[N] = X,  dst[N] = Y) differ or are unsupported"
Error position_unsupported_error(std::size_t position, std::string_view src_type,
                                 std::string_view dst_type);

// What advancing an iterator gave: an item, the end, or the error it raised.
template <class Item>
struct IterStep {
  std::optional<Item> item;
  std::optional<Error> error;

  static IterStep end() { return {}; }
  static IterStep of(Item i) { return {std::move(i), std::nullopt}; }
  static IterStep failed(Error e) { return {std::nullopt, std::move(e)}; }
  bool ended() const { return !item && !error; }
};

// Walks two iterators in lock step, src advanced before dst and an ended
// iterator never advanced again. Equal lengths with every pair the same give
// true; the first different pair gives false at once, without reading further.
// A length mismatch wins over an error raised by the longer side; otherwise an
// error of src, then of dst, is returned; an unsupported pair fails with the
// position message.
//   next_src, next_dst: () -> IterStep<Item>
//   compare: (const Item&, const Item&) -> Sameness
//   type_name: (const Item&) -> Result<std::string>
template <class Item, class NextSrc, class NextDst, class Compare, class TypeName>
Result<bool> compare_in_lock_step(NextSrc&& next_src, NextDst&& next_dst, Compare&& compare,
                                  TypeName&& type_name) {
  for (std::size_t position = 0;; ++position) {
    IterStep<Item> s = next_src();
    IterStep<Item> d = next_dst();
    if (s.ended() && d.ended()) return true;
    if (d.ended()) return iterable_size_error(true);
    if (s.ended()) return iterable_size_error(false);
    if (s.error) return std::move(*s.error);
    if (d.error) return std::move(*d.error);
    switch (compare(*s.item, *d.item)) {
      case Sameness::Same:
        break;
      case Sameness::Different:
        return false;
      case Sameness::Unsupported: {
        Result<std::string> src_type = type_name(*s.item);
        if (!src_type.ok()) return std::move(src_type).error();
        Result<std::string> dst_type = type_name(*d.item);
        if (!dst_type.ok()) return std::move(dst_type).error();
        return position_unsupported_error(position, *src_type, *dst_type);
      }
    }
  }
}

}  // namespace tarvolin
