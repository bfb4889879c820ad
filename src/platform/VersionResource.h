#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Whether programs here carry a version resource in their file (Windows does).
#ifdef _WIN32
inline constexpr bool ProgramsCarryVersionResource = true;
#else
inline constexpr bool ProgramsCarryVersionResource = false;
#endif

// The running program's version resource: the texts under the keys asked for
// (UTF-8, in the first language the file lists; empty where a key is missing)
// and, where present, the four numbers of the fixed file version.
struct TVersionResource {
  std::vector<std::string> Texts;
  std::optional<std::array<std::uint16_t, 4>> FileVersion;
};
// Nothing when the program file has no version resource, as always on Linux.
std::optional<TVersionResource> ReadProgramVersionResource(const std::vector<std::string_view> &keys);

} // namespace orvane
