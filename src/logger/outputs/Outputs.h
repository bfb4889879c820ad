#pragma once

#include "logger/Log.h"
#include "logger/LoggerConfig.h"
#include "logger/ReadingOutput.h"
#include "logger/ReadingStore.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// What the logger gives an output it makes.
struct TOutputServices {
  TReadingStore &Store;
  TLog Log;
  std::string Secret;      // read from the file its configuration names; empty: none
  std::string ChartJsFile; // for the page
  // An output that delivers says how it is doing, whenever that changes.
  std::function<void(const TOutputState &state)> Report;
};

// An output kind, as the logger makes it: the outputs' table, as built.
struct TOutputMaker {
  std::string_view Name;
  std::unique_ptr<IReadingOutput> (*Make)(const IOutputConfig &config, TOutputServices &services);
};

// The outputs this program was built with, in the order they start.
const std::vector<TOutputMaker> &OutputMakers();

} // namespace orvane
