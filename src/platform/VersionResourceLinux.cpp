#include "platform/VersionResource.h"

namespace orvane {

std::optional<TVersionResource> ReadProgramVersionResource(const std::vector<std::string_view> &) {
  return std::nullopt;
}

} // namespace orvane
