/*
 * Supplies the program's version details, built in where programs carry no version resource,
 * otherwise read from that resource, or none when the reading fails.
 */
#include "ui/AboutForm.h"

#include "platform/VersionResource.h"

namespace orvane {

std::optional<TVersionInfo> ProgramVersion() {
  if (!ProgramsCarryVersionResource)
    return BuiltInVersion();
  const std::vector<std::string_view> keys(TFormAbout::FileInfoKeys.begin(), TFormAbout::FileInfoKeys.end());
  const auto resource = ReadProgramVersionResource(keys);
  if (!resource)
    return std::nullopt;
  TVersionInfo info;
  std::copy(resource->Texts.begin(), resource->Texts.end(), info.Texts.begin());
  info.FileVersion = resource->FileVersion;
  return info;
}

} // namespace orvane
