#pragma once

namespace orvane {

// Whether the Windows program runs under Wine rather than on Windows, which
// Wine's ntdll tells by exporting wine_get_version. Never on Linux.
bool RunningUnderWine();

} // namespace orvane
