// The page's routing of a request line: whatever comes, a name that reaches
// the store is a configured meter's and a day a real date, and an error is
// an error.
#include "logger/outputs/http/HttpRoutes.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Any short name of letters, digits, "-" and "_" is a meter here, so the
// routes are tried with names that are and names that are not.
bool IsMeter(const std::string &name) {
  if (name.empty() || name.size() > 8)
    return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  // The first line is the method, the rest the target.
  const std::size_t newline = input.find('\n');
  const std::string method = newline == std::string::npos ? "GET" : input.substr(0, newline);
  const std::string target = newline == std::string::npos ? input : input.substr(newline + 1);
  const orvane::THttpRoute route = orvane::RouteRequest(method, target, IsMeter);
  using TKind = orvane::THttpRoute::TKind;
  const bool error = route.Kind == TKind::NotFound || route.Kind == TKind::BadRequest || route.Kind == TKind::NotAllowed;
  if (error != (route.Status >= 400))
    std::abort();
  if (!route.Meter.empty() && !IsMeter(route.Meter))
    std::abort();
  if (!route.Day.empty() && !orvane::IsDay(route.Day))
    std::abort();
  if ((route.Kind == TKind::Day || route.Kind == TKind::DayCsv) && (route.Meter.empty() || route.Day.empty()))
    std::abort();
  if (!error && method != "GET" && method != "HEAD")
    std::abort();

  // Base64: what decodes is a quarter more than it decodes to, less its padding.
  if (const auto decoded = orvane::DecodeBase64(input)) {
    const std::size_t padding = input.size() - input.find_last_not_of('=') - 1;
    if (input.size() % 4 != 0 || decoded->size() != input.size() / 4 * 3 - (input.empty() ? 0 : padding))
      std::abort();
  }
  return 0;
}
