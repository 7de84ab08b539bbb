// Forall lists: the validated items that quantify a constraint or penalty term.
#pragma once

#include <string>
#include <vector>

#include "model/condition.h"
#include "model/expression.h"
#include "model/reduction.h"
#include "util/error.h"

namespace tarvolin {

// Items in order; no element repeats, and each condition uses only the
// elements of its own item and the items before it. Not changed once built.
class ForallList {
 public:
  ForallList() = default;  // the empty list, which quantifies nothing

  const std::vector<IndexItem>& items() const { return items_; }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }

  friend Result<ForallList> make_forall_list(std::vector<IndexItem> items);

 private:
  std::vector<IndexItem> items_;
};

bool operator==(const ForallList& a, const ForallList& b);

// Validates and makes a forall list; refuses repeated elements and out-of-scope conditions.
Result<ForallList> make_forall_list(std::vector<IndexItem> items);

// Checks a forall list against the element scope of the condition or expression it quantifies.
Status check_forall_against_expression(const ForallList& forall, const ElementScope& scope);

// Plain text of one item: "i" or "(i, cond)".
std::string fmt_index_item(const IndexItem& item);
// Plain text of a list: "[i, (j, j != i)]".
std::string fmt_forall_list(const ForallList& forall);

// LaTeX of one item: "\forall i \in S", with a condition "\forall i \in \left\{i \in S \mid C \right\}".
std::string index_item_to_latex(const IndexItem& item);
// LaTeX of a list: the items' LaTeX joined by one space.
std::string forall_list_to_latex(const ForallList& forall);

}  // namespace tarvolin
