#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// What a request to the page asks for, once its method, path and the names
// and dates in it are checked: nothing of the path reaches a file name
// unless it is a configured meter and a real date.
struct THttpRoute {
  enum class TKind {
    Page,      // /               the page
    Script,    // /page.js
    Style,     // /page.css
    ChartJs,   // /chart.js       the charting library
    Icon,      // /favicon.ico    the program's icon
    Meters,    // /api/meters     every meter, its status and newest readings
    Days,      // /api/meters/NAME/days
    Day,       // /api/meters/NAME/days/YYYY-MM-DD      its readings, as the MQTT payloads
    DayCsv,    // /api/meters/NAME/days/YYYY-MM-DD.csv  its export text
    Events,    // /api/events     the event stream
    Metrics,   // /metrics        for Prometheus
    NotFound,  // 404
    BadRequest, // 400
    NotAllowed, // 405
  } Kind = TKind::NotFound;
  int Status = 200;
  std::string Meter = "", Day = ""; // checked
  std::string Message = ""; // for an error: short, and without anything of the request but a checked name
};

// Routes a request line's method and target (path and query) for the meters
// named so; isMeter tells a configured meter's name.
THttpRoute RouteRequest(std::string_view method, std::string_view target,
                        const std::function<bool(const std::string &)> &isMeter);

// Whether the text is a real date as YYYY-MM-DD.
bool IsDay(std::string_view text);

// Base64 as HTTP Basic authentication sends it; nothing when it is not.
std::optional<std::string> DecodeBase64(std::string_view text);

} // namespace orvane
