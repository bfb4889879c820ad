#pragma once

#include <optional>
#include <string_view>

namespace orvane {

// The words the configuration's values are checked against, wherever a section uses them.

// Names go into topics, tags and folder names: letters, digits, "-" and "_", at most 64.
bool IsPlainName(std::string_view name);
// A topic without +, # or a leading or trailing /, nothing but printable ASCII.
bool IsTopicPrefix(std::string_view prefix);
// on, yes, true, 1 / off, no, false, 0, in any case.
std::optional<bool> Switch(std::string_view value);
// Digits alone, from low to high.
std::optional<int> WholeNumber(std::string_view value, int low, int high);
bool IsIpv4(std::string_view text);
// No byte below 0x20 (a control character, NUL among them).
bool IsPrintable(std::string_view text);

} // namespace orvane
