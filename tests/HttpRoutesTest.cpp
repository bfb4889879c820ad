/*
 * Checks how a request's method and target become a route, and how the Base64 text of Basic
 * authentication is decoded. RouteRequest gets a predicate that knows the configured meters, and
 * only a route that passes its checks carries a meter or a day; the error routes leave both empty.
 */
#include "logger/outputs/http/HttpRoutes.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using TKind = THttpRoute::TKind;

TEST(HttpRoutes, EachPathItsAnswerAndNothingOfThePathReachesAFileUnlessChecked) {
  const auto meters = [](const std::string &name) { return name == "par" || name == "soil-1"; };
  // A segment is judged after its percent escapes are decoded: soil%2D1 is soil-1, while an
  // escaped slash or zero byte and a broken escape give 400. A well-formed name that the predicate
  // rejects gives 404, and PAR is not par. Days must exist in the calendar, so 2024-02-29 passes
  // and 2026-02-29 does not.
  const struct {
    const char *method, *target;
    TKind kind;
    int status;
    const char *meter, *day;
  } cases[] = {
      {"GET", "/", TKind::Page, 200, "", ""},
      {"GET", "/?meter=par#x", TKind::Page, 200, "", ""},
      {"HEAD", "/page.js", TKind::Script, 200, "", ""},
      {"GET", "/page.css", TKind::Style, 200, "", ""},
      {"GET", "/chart.js", TKind::ChartJs, 200, "", ""},
      {"GET", "/favicon.ico", TKind::Icon, 200, "", ""},
      {"GET", "/metrics", TKind::Metrics, 200, "", ""},
      {"GET", "/api/meters", TKind::Meters, 200, "", ""},
      {"GET", "/api/events", TKind::Events, 200, "", ""},
      {"GET", "/api/meters/par/days", TKind::Days, 200, "par", ""},
      {"GET", "/api/meters/soil-1/days/2024-02-29", TKind::Day, 200, "soil-1", "2024-02-29"},
      {"GET", "/api/meters/soil%2D1/days/2026-12-15.csv", TKind::DayCsv, 200, "soil-1", "2026-12-15"},
      {"GET", "/api/meters/nobody/days", TKind::NotFound, 404, "", ""},
      {"GET", "/api/meters/PAR/days", TKind::NotFound, 404, "", ""},
      {"GET", "/api/meters/par/days/2026-02-29", TKind::BadRequest, 400, "", ""},
      {"GET", "/api/meters/par/days/2026-13-01", TKind::BadRequest, 400, "", ""},
      {"GET", "/api/meters/par/days/26-12-15", TKind::BadRequest, 400, "", ""},
      {"GET", "/api/meters/par/days/2026-12-15.json", TKind::BadRequest, 400, "", ""},
      {"GET", "/api/meters/par/days/..%2F..%2Fetc%2Fpasswd", TKind::BadRequest, 400, "", ""},
      {"GET", "/api/meters/..%2Fpar/days", TKind::BadRequest, 400, "", ""},
      {"GET", "/api/meters/../par/days", TKind::NotFound, 404, "", ""},
      {"GET", "/api/meters/par/days/2026-12-15/x", TKind::NotFound, 404, "", ""},
      {"GET", "/api/meters/par%00/days", TKind::BadRequest, 400, "", ""},
      {"GET", "/api/meters/par%zz/days", TKind::BadRequest, 400, "", ""},
      {"GET", "/api/meters/par%4", TKind::BadRequest, 400, "", ""},
      {"GET", "relative", TKind::BadRequest, 400, "", ""},
      {"GET", "", TKind::BadRequest, 400, "", ""},
      {"GET", "//", TKind::NotFound, 404, "", ""},
      {"POST", "/api/meters", TKind::NotAllowed, 405, "", ""},
      {"DELETE", "/api/meters/par/days/2026-12-15", TKind::NotAllowed, 405, "", ""},
  };
  for (const auto &c : cases) {
    const THttpRoute route = RouteRequest(c.method, c.target, meters);
    EXPECT_EQ(route.Kind, c.kind) << c.method << " " << c.target;
    EXPECT_EQ(route.Status, c.status) << c.target;
    EXPECT_EQ(route.Meter, c.meter) << c.target;
    EXPECT_EQ(route.Day, c.day) << c.target;
    EXPECT_EQ(route.Message.find('/'), std::string::npos) << "an error repeats nothing of the path: " << route.Message;
  }
}

TEST(HttpRoutes, BasicAuthenticationsBase64) {
  // Four characters carry 24 bits, which is three bytes. Two characters and == carry 12 bits, of
  // which 8 make the one byte.
  EXPECT_EQ(DecodeBase64("dmqiw0WuRfKmU3Sbl1NxqkY3"), "viewer:page secret");
  EXPECT_EQ(DecodeBase64("YTpi"), "a:b");
  EXPECT_EQ(DecodeBase64("YQ=="), "a");
  EXPECT_EQ(DecodeBase64(""), "");
  // Rejected are wrong or surplus padding, a lone character, which has just 6 bits, text after the
  // padding, a blank inside and characters outside the alphabet.
  for (const char *bad : {"YQ=", "Y", "YQ==YQ==", "Y Q==", "YQ===", "!!!!"})
    EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

} // namespace
} // namespace orvane
