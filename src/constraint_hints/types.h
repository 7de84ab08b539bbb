// The hint kinds and the records that detection reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/expression.h"
#include "model/forall.h"

namespace tarvolin {

// The hint kinds detection may look for, in this order.
enum class HintName : std::uint8_t { OneHot, SOS1 };

// A family of decision variables: x[subscripts] for every combination of
// the elements (restricted by the condition), or a plain variable.
struct HintVar {
  DecisionVar decision_var;
  bool plain = false;
  std::vector<Expression> subscripts;
  std::vector<PyElement> elements;
  std::optional<ConditionalExpr> condition;
};

struct OneHotHint {
  std::string constraint_name;
  std::vector<HintVar> variables;
  ForallList forall;
};

// A Binary item names no constraint; a BigM item names the big-M constraint
// that bounds its variable.
struct Sos1Item {
  std::optional<std::string> big_m_constraint;
  HintVar var;
};

struct Sos1Hint {
  std::string constraint_name;  // the binary constraint
  std::vector<Sos1Item> items;
  ForallList forall;
};

struct DetectedHints {
  std::vector<OneHotHint> one_hot;
  std::vector<Sos1Hint> sos1;
};

// Moves the hints of `more` to the ends of the lists of `into`, in order.
void append_detected_hints(DetectedHints& into, DetectedHints&& more);

}  // namespace tarvolin
