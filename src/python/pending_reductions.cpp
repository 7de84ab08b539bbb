// Stand-ins for the operator protocol of the sum, product and commutative
// operator classes until it is written.
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace {

TV_REGISTER_TABLE(cls::AddOp, stubs::Expression<cls::AddOp>::table);
TV_REGISTER_TABLE(cls::MulOp, stubs::Expression<cls::MulOp>::table);
TV_REGISTER_TABLE(cls::MinOp, stubs::Expression<cls::MinOp>::table);
TV_REGISTER_TABLE(cls::MaxOp, stubs::Expression<cls::MaxOp>::table);
TV_REGISTER_TABLE(cls::SumOp, stubs::Expression<cls::SumOp>::table);
TV_REGISTER_TABLE(cls::ProdOp, stubs::Expression<cls::ProdOp>::table);

}  // namespace
}  // namespace tarvolin::py
