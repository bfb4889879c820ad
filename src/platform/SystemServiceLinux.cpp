#include "platform/SystemService.h"

#include <stdexcept>

namespace orvane {

namespace {
[[noreturn]] void ForWindows() {
  throw std::runtime_error("this is for Windows: on Linux the package's systemd unit, orvane-logger.service, runs "
                           "the logger (systemctl enable --now orvane-logger)");
}
} // namespace

void InstallService(const TServiceSetup &) { ForWindows(); }
void RemoveService(const std::string &) { ForWindows(); }
int RunAsService(const std::string &, const std::function<int(TServiceRequests &)> &) { ForWindows(); }
TSystemLog::TSystemLog(const std::string &) {} // the journal takes standard error
TSystemLog::~TSystemLog() = default;
void TSystemLog::Write(TType, const std::string &) {}

} // namespace orvane
