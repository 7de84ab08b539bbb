/*
 * Turns model trees into two kinds of text. Debug texts spell every field of every node as `Type {
 * field: value }` records. Optional fields appear as Some(...) or None, and strings go through
 * debug_quote, which escapes quotes, backslashes, common control characters and unprintable code
 * points. Display texts are short: a variable's bare name, or a subscript written as name[...]
 * through the Str printer. The recursive entry points (expressions, conditions, elements,
 * subscripts) each hold a DepthGuard while they descend, and the expression entry charges a larger
 * amount per level.
 */
#include "model/debug_text.h"

#include <cstdio>

#include "print/number_text.h"
#include "print/printer.h"

namespace tarvolin {

namespace {

// A set text prints quoted and escaped, as Some("..."); an unset one prints as None.
std::string opt_text(const OptText& t) { return t ? "Some(" + debug_quote(*t) + ")" : "None"; }

// Joins the item texts with ", " inside brackets; an empty vector gives "[]".
template <class T, class F>
std::string list_text(const std::vector<T>& items, F&& item_text) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += item_text(items[i]);
  }
  return out + "]";
}

std::string expr_list(const std::vector<Expression>& items) {
  return list_text(items, [](const Expression& e) { return debug_text(e); });
}

// A null box prints as None instead of being dereferenced.
std::string box_text(const Box<Expression>& b) { return b ? debug_text(*b) : "None"; }

std::string record_unary(const UnaryOp& op) {
  return std::string("UnaryOp { kind: ") + kind_name(op.kind) + ", operand: " +
         box_text(op.operand) + ", custom_latex: " + opt_text(op.custom_latex) + " }";
}

std::string record_binary(const BinaryOp& op) {
  return std::string("BinaryOp { kind: ") + kind_name(op.kind) + ", left: " + box_text(op.left) +
         ", right: " + box_text(op.right) + ", custom_latex: " + opt_text(op.custom_latex) + " }";
}

std::string record_commutative(const CommutativeOp& op) {
  return std::string("CommutativeOp { kind: ") + kind_name(op.kind) +
         ", terms: " + expr_list(op.terms) + ", custom_latex: " + opt_text(op.custom_latex) + " }";
}

std::string record_reduction(const ReductionOp& op) {
  // The reduction's optional condition is printed whole, using the ConditionalExpr overload, when
  // present.
  return std::string("ReductionOp { kind: ") + kind_name(op.kind) +
         ", index: " + debug_text(op.index) + ", condition: " +
         (op.condition ? "Some(" + debug_text(*op.condition) + ")" : std::string("None")) +
         ", operand: " + box_text(op.operand) + ", custom_latex: " + opt_text(op.custom_latex) +
         " }";
}

}  // namespace

namespace {

// Code points that a debug text escapes as \u{...} instead of writing them:
// control characters, separators other than the plain space, the common
// invisible format characters, private use and noncharacters.
bool is_unprintable(char32_t c) {
  struct Span {
    char32_t first;
    char32_t last;
  };
  static constexpr Span kSpans[] = {
      {0x00, 0x1f},       {0x7f, 0xa0},       {0xad, 0xad},       {0x600, 0x605},
      {0x61c, 0x61c},     {0x6dd, 0x6dd},     {0x70f, 0x70f},     {0x1680, 0x1680},
      {0x180e, 0x180e},   {0x2000, 0x200f},   {0x2028, 0x202f},   {0x205f, 0x2064},
      {0x2066, 0x206f},   {0x3000, 0x3000},   {0xd800, 0xf8ff},   {0xfdd0, 0xfdef},
      {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0xe0001, 0xe0001}, {0xe0020, 0xe007f},
      {0xf0000, 0x10ffff},
  };
  if ((c & 0xfffe) == 0xfffe) return true;  // U+xFFFE and U+xFFFF in every plane
  for (const Span& span : kSpans) {
    if (c >= span.first && c <= span.last) return true;
  }
  return false;
}

// Decodes the UTF-8 sequence at `i`; returns its length, or 0 for an invalid one.
std::size_t decode_utf8(const std::string& text, std::size_t i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte decides the length: below 0x80 is 1 byte, 0xc0–0xdf is 2, 0xe0–0xef is 3, 0xf0
  // and above is 4. A continuation byte (0x80–0xbf) cannot start a sequence and gives 0.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  // Leads above 0xf4 would encode past U+10FFFF. A sequence that runs off the end of the text is
  // also invalid.
  if (length == 0 || lead > 0xf4 || i + length > text.size()) return 0;
  // The mask keeps the lead's payload bits: 0x7f >> 2 is 0x1f (5 bits) for two bytes, 0x0f for
  // three, 0x07 for four.
  char32_t c = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    // Each following byte must have the form 10xxxxxx; its low six bits are appended.
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3f);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms. For example, the bytes C1 81 decode to 0x41, which is below the
  // two-byte minimum 0x80, so the sequence counts as invalid.
  if (c < kSmallest[length] || c > 0x10ffff) return 0;
  out = c;
  return length;
}

}  // namespace

std::string debug_quote(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    std::size_t length = decode_utf8(text, i, c);
    // Only the one bad byte is copied, and decoding resumes at the next byte, so valid characters
    // after it are still handled.
    if (length == 0) {  // not UTF-8: copied as it is
      out += text[i++];
      continue;
    }
    switch (c) {
      // These escapes are checked before is_unprintable, so tab, newline, CR and NUL get short
      // forms even though they fall in the control span.
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (is_unprintable(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          // Printable characters are copied as their original bytes, not re-encoded.
          out.append(text, i, length);
        }
    }
    i += length;
  }
  return out + "\"";
}

std::string debug_text(const NumericValue& v) {
  // An integer prints as Integer(n); any other value prints as Float(...) using the debug float
  // text.
  if (v.is_integer()) return "Integer(" + int_text(v.as_integer()) + ")";
  return "Float(" + float_debug_text(v.as_float()) + ")";
}

std::string debug_text(const PyPlaceholder& p) {
  std::string shape = "None";
  if (p.shape) {
    shape = "Some(" + list_text(*p.shape, [](const std::optional<Box<Expression>>& entry) {
              // Prints Some only when the entry is set and its box is non-null. A set entry
              // holding a null box therefore prints None, the same as an unset entry.
              return entry && *entry ? "Some(" + debug_text(**entry) + ")" : std::string("None");
            }) + ")";
  }
  return "PyPlaceholder { name: " + debug_quote(p.name) + ", ndim: " + uint_text(p.ndim) +
         ", shape: " + shape + ", dtype: " +
         (p.dtype ? std::string("Some(") + kind_name(*p.dtype) + ")" : std::string("None")) +
         ", jagged: " + (p.jagged ? "true" : "false") +
         ", description: " + opt_text(p.description) +
         ", custom_latex: " + opt_text(p.custom_latex) + " }";
}

std::string debug_text(const PyRange& r) {
  return "PyRange { start: " + box_text(r.start) + ", end: " + box_text(r.end) + " }";
}

std::string debug_text(const BelongTo& b) {
  // The branches follow the variant's alternative order; the default covers the fourth
  // alternative, a subscript.
  switch (b.v.index()) {
    case 0: return "Range(" + debug_text(std::get<0>(b.v)) + ")";
    case 1: return "Placeholder(" + debug_text(std::get<1>(b.v)) + ")";
    // The element alternative is held behind a pointer and is dereferenced here.
    case 2: return "Element(" + debug_text(*std::get<2>(b.v)) + ")";
    default: return "Subscript(" + debug_text(std::get<3>(b.v)) + ")";
  }
}

std::string debug_text(const PyElement& e) {
  // The guard is taken because belong_to can lead back into another element.
  DepthGuard guard;
  return "PyElement { name: " + debug_quote(e.name) + ", ndim: " + uint_text(e.ndim) +
         ", belong_to: " + debug_text(e.belong_to) + ", description: " +
         opt_text(e.description) + ", custom_latex: " + opt_text(e.custom_latex) + " }";
}

std::string debug_text(const DecisionVarBound& b) {
  switch (b.v.index()) {
    case 0: return "Expression(" + box_text(std::get<0>(b.v)) + ")";
    case 1: return "Placeholder(" + debug_text(std::get<1>(b.v)) + ")";
    default: return "Subscript(" + debug_text(*std::get<2>(b.v)) + ")";
  }
}

std::string debug_text(const DecisionVar& v) {
  return "DecisionVar { name: " + debug_quote(v.name) + ", shape: " + expr_list(v.shape) +
         ", kind: " + kind_name(v.kind) + ", lower_bound: " + debug_text(v.lower_bound) +
         ", upper_bound: " + debug_text(v.upper_bound) + ", description: " +
         opt_text(v.description) + ", custom_latex: " + opt_text(v.custom_latex) + " }";
}

std::string debug_text(const SubscriptedVariable& v) {
  switch (v.v.index()) {
    case 0: return "Placeholder(" + debug_text(std::get<0>(v.v)) + ")";
    case 1: return "Element(" + debug_text(*std::get<1>(v.v)) + ")";
    case 2: return "DecisionVar(" + debug_text(std::get<2>(v.v)) + ")";
    default: return "VarWithSubscript(" + debug_text(*std::get<3>(v.v)) + ")";
  }
}

std::string debug_text(const SubscriptList& l) { return "SubscriptList(" + expr_list(l.items) + ")"; }

std::string debug_text(const PySubscript& s) {
  DepthGuard guard;
  return "PySubscript { variable: " + debug_text(s.variable) +
         ", subscripts: " + debug_text(s.subscripts) + ", ndim: " + uint_text(s.ndim) +
         ", custom_latex: " + opt_text(s.custom_latex) + " }";
}

std::string debug_text(const Array& a) {
  switch (a.v.index()) {
    case 0: return "Placeholder(" + debug_text(std::get<0>(a.v)) + ")";
    case 1: return "Element(" + debug_text(std::get<1>(a.v)) + ")";
    default: return "SubscriptedVariable(" + debug_text(std::get<2>(a.v)) + ")";
  }
}

std::string debug_text(const PyArrayLength& a) {
  return "PyArrayLength { array: " + debug_text(a.array) + ", axis: " + uint_text(a.axis) +
         ", description: " + opt_text(a.description) +
         ", custom_latex: " + opt_text(a.custom_latex) + " }";
}

std::string debug_text(const ConditionalExpr& c) {
  DepthGuard guard;
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    return std::string("ComparisonOp(ComparisonOp { kind: ") + kind_name(cmp->kind) +
           ", left: " + box_text(cmp->left) + ", right: " + box_text(cmp->right) +
           ", custom_latex: " + opt_text(cmp->custom_latex) + " })";
  }
  // A condition that is not a comparison is taken to be a logical node, whose terms are printed
  // recursively.
  const auto& op = std::get<LogicalOp>(c.v);
  return std::string("LogicalOp(LogicalOp { kind: ") + kind_name(op.kind) + ", terms: " +
         list_text(op.terms, [](const ConditionalExpr& t) { return debug_text(t); }) +
         ", custom_latex: " + opt_text(op.custom_latex) + " })";
}

std::string debug_text(const Expression& e) {
  // String temporaries make these frames heavy: charge more per level.
  DepthGuard guard(4);
  switch (e.kind()) {
    case ExprKind::NumberLit:
      return "NumberLit(PyNumberLit { value: " + debug_text(e.as<PyNumberLit>().value) + " })";
    case ExprKind::Placeholder: return "Placeholder(" + debug_text(e.as<PyPlaceholder>()) + ")";
    case ExprKind::Element: return "Element(" + debug_text(e.as<PyElement>()) + ")";
    case ExprKind::DecisionVar: return "DecisionVar(" + debug_text(e.as<DecisionVar>()) + ")";
    case ExprKind::Subscript: return "Subscript(" + debug_text(e.as<PySubscript>()) + ")";
    case ExprKind::ArrayLength: return "ArrayLength(" + debug_text(e.as<PyArrayLength>()) + ")";
    case ExprKind::UnaryOp: return "UnaryOp(" + record_unary(e.as<UnaryOp>()) + ")";
    case ExprKind::BinaryOp: return "BinaryOp(" + record_binary(e.as<BinaryOp>()) + ")";
    case ExprKind::CommutativeOp:
      return "CommutativeOp(" + record_commutative(e.as<CommutativeOp>()) + ")";
    case ExprKind::ReductionOp: return "ReductionOp(" + record_reduction(e.as<ReductionOp>()) + ")";
  }
  // Reached only for a kind outside the switch; it yields an empty string.
  return {};
}

std::string debug_text(const DummyIndexedVar& d) {
  return "DummyIndexedVar { variable: " + debug_text(d.variable) +
         ", subscripts: " + expr_list(d.subscripts) + ", dummy_indices: " +
         list_text(d.dummy_indices, [](const PyElement& e) { return debug_text(e); }) + " }";
}

// ---------------------------------------------------------------- display texts

std::string display_text(const NumericValue& v) {
  // Display form: an integer prints bare, with no Integer(...) wrapper, and a float uses its
  // display text.
  return v.is_integer() ? int_text(v.as_integer()) : float_display_text(v.as_float());
}

// Only the name is shown. A variable that is itself subscripted recurses, so its own subscripts
// are kept.
std::string display_text(const SubscriptedVariable& v) {
  switch (v.v.index()) {
    case 0: return std::get<0>(v.v).name;
    case 1: return std::get<1>(v.v)->name;
    case 2: return std::get<2>(v.v).name;
    default: return display_text(*std::get<3>(v.v));
  }
}

std::string display_text(const SubscriptList& l) {
  std::string out = "[";
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    if (i) out += ", ";
    // Items are printed with the Str printer, not as debug records.
    out += render_expression(PrintMode::Str, l.items[i]);
  }
  return out + "]";
}

std::string display_text(const PySubscript& s) {
  DepthGuard guard;
  // For a variable x with subscripts i and j this gives "x" + "[i, j]", that is x[i, j].
  return display_text(s.variable) + display_text(s.subscripts);
}

// Only the variable's name is shown; its subscripts and dummy indices are dropped.
std::string display_text(const DummyIndexedVar& d) { return d.variable.name; }

}  // namespace tarvolin
