// JSON strings: the text in double quotes with quotes, backslashes and
// control characters escaped.
#pragma once

#include <string>
#include <string_view>

namespace tarvolin {

void append_json_string(std::string_view text, std::string& out);

}  // namespace tarvolin
