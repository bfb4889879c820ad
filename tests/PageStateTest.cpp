// What the page and /metrics say of the outputs that deliver.
#include "logger/outputs/http/PageState.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// The kinds of the events after the given one, in order.
std::string EventKinds(const TPageState &state, std::uint64_t &after) {
  std::string text = state.EventsAfter(after, std::chrono::milliseconds(0)), kinds;
  for (std::size_t at = text.find("event: "); at != std::string::npos; at = text.find("event: ", at + 1))
    kinds += (kinds.empty() ? "" : " ") + text.substr(at + 7, text.find('\n', at) - at - 7);
  return kinds;
}

TEST(PageState, EachOutputIsListedByNameAndToldWhenItsConnectionChangesOrABacklogBeginsOrEnds) {
  TPageState state;
  std::uint64_t seen = state.NewestEvent();
  state.Output("mqtt", TOutputState{true, 0});
  state.Output("influx", TOutputState{false, 3});
  EXPECT_EQ(EventKinds(state, seen), "output mqtt output");
  const std::string json = state.MetersJson();
  EXPECT_NE(json.find("\"mqtt\":{\"connected\":true,\"backlog\":0},\"outputs\":["
                      "{\"name\":\"influx\",\"connected\":false,\"backlog\":3,\"lagging\":false},"
                      "{\"name\":\"mqtt\",\"connected\":true,\"backlog\":0,\"lagging\":false}]"),
            std::string::npos)
      << json;

  // A reading or two coming and going says nothing; a backlog that begins, and its end, do.
  state.Output("influx", TOutputState{false, 99});
  EXPECT_EQ(EventKinds(state, seen), "");
  state.Output("influx", TOutputState{false, 100});
  state.Output("influx", TOutputState{false, 5000});
  EXPECT_EQ(EventKinds(state, seen), "output");
  state.Output("influx", TOutputState{true, 0});
  EXPECT_EQ(EventKinds(state, seen), "output");

  const std::string metrics = state.MetricsText();
  EXPECT_NE(metrics.find("orvane_logger_mqtt_connected 1\n"), std::string::npos);
  EXPECT_NE(metrics.find("orvane_logger_output_connected{output=\"influx\"} 1\n"
                         "orvane_logger_output_connected{output=\"mqtt\"} 1\n"),
            std::string::npos)
      << metrics;

  // Gone: no longer listed, and the page fetches the picture again.
  state.Output("mqtt", std::nullopt);
  EXPECT_EQ(EventKinds(state, seen), "meters");
  EXPECT_EQ(state.MetersJson().find("\"mqtt\""), std::string::npos);
  EXPECT_EQ(state.MetricsText().find("mqtt"), std::string::npos);
}

} // namespace
} // namespace orvane
