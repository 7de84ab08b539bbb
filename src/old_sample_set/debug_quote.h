// A text between double quotes as the legacy text forms and reader messages
// show names: quote and backslash escaped, \t \r \n \0, other control
// characters as \u{hex}.
#pragma once

#include <string>
#include <string_view>

namespace tarvolin::legacy {

std::string debug_quoted(std::string_view text);

}  // namespace tarvolin::legacy
