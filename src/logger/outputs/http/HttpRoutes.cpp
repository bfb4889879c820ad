#include "logger/outputs/http/HttpRoutes.h"

#include <algorithm>
#include <vector>

namespace orvane {

namespace {

using TKind = THttpRoute::TKind;

THttpRoute Error(TKind kind, int status, std::string message) { return {kind, status, {}, {}, std::move(message)}; }

int Hex(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The path's segments, each percent-decoded; nothing when the path is
// malformed. A decoded segment that holds a "/" or a NUL is malformed too.
bool Segments(std::string_view path, std::vector<std::string> &segments) {
  if (path.empty() || path.front() != '/')
    return false;
  path.remove_prefix(1);
  while (true) {
    const std::size_t slash = path.find('/');
    const std::string_view raw = path.substr(0, slash);
    std::string segment;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        segment += raw[i];
        continue;
      }
      if (i + 2 >= raw.size())
        return false;
      const int high = Hex(raw[i + 1]), low = Hex(raw[i + 2]);
      if (high < 0 || low < 0)
        return false;
      const char c = static_cast<char>(high * 16 + low);
      if (c == '/' || c == '\0' || c == '\\')
        return false;
      segment += c;
      i += 2;
    }
    segments.push_back(std::move(segment));
    if (slash == std::string_view::npos)
      return true;
    path.remove_prefix(slash + 1);
  }
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

bool IsDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (text[i] < '0' || text[i] > '9')
      return false;
  const auto number = [&](std::size_t at, std::size_t n) {
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i)
      value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || day < 1)
    return false;
  return day <= Days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  unsigned value = 0;
  int bits = 0, padding = 0;
  for (char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z')
      digit = c - 'A';
    else if (c >= 'a' && c <= 'z')
      digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      digit = c - '0' + 52;
    else if (c == '+')
      digit = 62;
    else if (c == '/')
      digit = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else
      return std::nullopt;
    if (padding > 0)
      return std::nullopt; // nothing after the padding
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  if (padding > 2 || (text.size() % 4) != 0)
    return std::nullopt;
  return out;
}

THttpRoute RouteRequest(std::string_view method, std::string_view target,
                        const std::function<bool(const std::string &)> &isMeter) {
  if (method != "GET" && method != "HEAD")
    return Error(TKind::NotAllowed, 405, "only GET: nothing here changes anything");
  const std::string_view path = target.substr(0, target.find_first_of("?#"));
  std::vector<std::string> s;
  if (!Segments(path, s))
    return Error(TKind::BadRequest, 400, "a malformed path");
  const auto is = [&](std::initializer_list<std::string_view> want) {
    return s.size() == want.size() && std::equal(want.begin(), want.end(), s.begin());
  };
  if (is({""}))
    return {TKind::Page};
  if (is({"page.js"}))
    return {TKind::Script};
  if (is({"page.css"}))
    return {TKind::Style};
  if (is({"chart.js"}))
    return {TKind::ChartJs};
  if (is({"favicon.ico"}))
    return {TKind::Icon};
  if (is({"metrics"}))
    return {TKind::Metrics};
  if (is({"api", "meters"}))
    return {TKind::Meters};
  if (is({"api", "events"}))
    return {TKind::Events};
  if (s.size() >= 4 && s[0] == "api" && s[1] == "meters" && s[3] == "days" && s.size() <= 5) {
    if (!isMeter(s[2]))
      return Error(TKind::NotFound, 404, "there is no such meter");
    THttpRoute route{TKind::Days, 200, s[2]};
    if (s.size() == 4)
      return route;
    std::string day = s[4];
    route.Kind = TKind::Day;
    if (day.size() == 14 && day.ends_with(".csv")) {
      day.resize(10);
      route.Kind = TKind::DayCsv;
    }
    if (!IsDay(day))
      return Error(TKind::BadRequest, 400, "a day is written YYYY-MM-DD");
    route.Day = day;
    return route;
  }
  return Error(TKind::NotFound, 404, "there is nothing here");
}

} // namespace orvane
