// Debug texts of model values: `Record { field: value, ... }`, variants as
// `Name(payload)`, optionals as `None` / `Some(...)`.
#pragma once

#include <string>

#include "model/expression.h"

namespace tarvolin {

std::string debug_text(const NumericValue& v);
std::string debug_text(const Expression& e);
std::string debug_text(const PyPlaceholder& p);
std::string debug_text(const PyElement& e);
std::string debug_text(const DecisionVar& v);
std::string debug_text(const DecisionVarBound& b);
std::string debug_text(const SubscriptedVariable& v);
std::string debug_text(const SubscriptList& l);
std::string debug_text(const PySubscript& s);
std::string debug_text(const PyRange& r);
std::string debug_text(const BelongTo& b);
std::string debug_text(const Array& a);
std::string debug_text(const PyArrayLength& a);
std::string debug_text(const ConditionalExpr& c);
std::string debug_text(const DummyIndexedVar& d);
// A text in double quotes with Rust-style escapes.
std::string debug_quote(const std::string& text);

// Display texts used inside messages.
std::string display_text(const NumericValue& v);
std::string display_text(const SubscriptedVariable& v);
std::string display_text(const SubscriptList& l);
std::string display_text(const PySubscript& s);
std::string display_text(const DummyIndexedVar& d);

}  // namespace tarvolin
