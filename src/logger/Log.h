#pragma once

#include <functional>
#include <string>
#include <type_traits>

namespace orvane {

enum class TSeverity { Error, Warning, Information };

// Where the logger's lines go, each with its severity: the journal takes it
// as a priority, the Event Log as the event's type. A plain call is information.
class TLog {
public:
  using TSink = std::function<void(TSeverity, const std::string &line)>;
  TLog() = default;
  template <typename TWrite,
            std::enable_if_t<std::is_invocable_v<TWrite, TSeverity, const std::string &>, int> = 0>
  TLog(TWrite write) : Sink(std::move(write)) {}
  // Lines alone, whatever their severity (tests, tools).
  template <typename TLines, std::enable_if_t<std::is_invocable_v<TLines, const std::string &> &&
                                                  !std::is_invocable_v<TLines, TSeverity, const std::string &>,
                                              long> = 0>
  TLog(TLines lines) : Sink([lines = std::move(lines)](TSeverity, const std::string &line) { lines(line); }) {}

  void operator()(const std::string &line) const { Write(TSeverity::Information, line); }
  void Warning(const std::string &line) const { Write(TSeverity::Warning, line); }
  void Error(const std::string &line) const { Write(TSeverity::Error, line); }
  void Write(TSeverity severity, const std::string &line) const {
    if (Sink)
      Sink(severity, line);
  }
  explicit operator bool() const { return static_cast<bool>(Sink); }

private:
  TSink Sink;
};

// "<3>" and its kind: the prefix by which the journal takes a line's priority
// from a service's standard error.
const char *JournalPrefix(TSeverity severity);

} // namespace orvane
