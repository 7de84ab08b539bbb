// Stand-ins for the comparison and logical operator classes until their
// bindings are written.
#include "python/pending_stubs.h"

namespace tarvolin::py {
namespace {

#define TV_COMPARISON(Tag)                                  \
  TV_REGISTER_TABLE(Tag, stubs::Condition<Tag>::table);     \
  TV_REGISTER_TABLE(Tag, (stubs::Getters<Tag, "left", "right">::table))

TV_COMPARISON(cls::EqualOp);
TV_COMPARISON(cls::NotEqualOp);
TV_COMPARISON(cls::LessThanOp);
TV_COMPARISON(cls::LessThanEqualOp);
TV_COMPARISON(cls::GreaterThanOp);
TV_COMPARISON(cls::GreaterThanEqualOp);

#undef TV_COMPARISON

#define TV_LOGICAL(Tag)                                     \
  TV_REGISTER_TABLE(Tag, stubs::Condition<Tag>::table);     \
  TV_REGISTER_TABLE(Tag, (stubs::Getters<Tag, "terms">::table))

TV_LOGICAL(cls::AndOp);
TV_LOGICAL(cls::OrOp);
TV_LOGICAL(cls::XorOp);

#undef TV_LOGICAL

}  // namespace
}  // namespace tarvolin::py
