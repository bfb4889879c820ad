#pragma once

#include "logger/LoggerConfig.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One key = value of an output's section, with the checks every section
// shares; a problem is reported at the key's line.
class TSectionKey {
public:
  TSectionKey(std::string section, std::string key, std::string value, int line, const TConfigEnvironment &environment,
              std::vector<TConfigProblem> &problems)
      : Section(std::move(section)), Key(std::move(key)), Value(std::move(value)), Line(line), Env(environment),
        Problems(problems) {}

  const std::string Section; // "mqtt"
  const std::string Key;     // as written
  const std::string Value;   // without quotes or comment
  const int Line;

  bool Is(std::string_view name) const;
  void Problem(std::string what) const;
  // "unknown key ... in [SECTION]: the keys are KEYS"
  void Unknown(std::string_view keys) const;
  // The value names a file the logger must be able to read.
  std::string ReadableFile() const;
  // The value names a file that keeps a secret (a password, a token, a private key): readable by the logger alone.
  std::string PrivateFile() const;
  // on or off; when not, "KEY wants on or off, not ...".
  std::optional<bool> OnOff() const;

private:
  const TConfigEnvironment &Env;
  std::vector<TConfigProblem> &Problems;
};

// What the keys of a section say together, once the whole file is read.
class TSectionCheck {
public:
  TSectionCheck(int sectionLine, std::map<std::string, int> keyLines, std::vector<TConfigProblem> &problems)
      : SectionLine(sectionLine), KeyLines(std::move(keyLines)), Problems(problems) {}
  // The line of the key, in lower case; the section's when it is not given.
  int Line(const std::string &key) const;
  bool Given(const std::string &key) const { return KeyLines.count(key) != 0; }
  const int SectionLine;
  void Problem(int line, std::string what) const { Problems.push_back({line, std::move(what)}); }
  // Two keys that go together: "A and B go together" at the one given.
  void Together(const std::string &a, bool hasA, const std::string &b, bool hasB) const;

private:
  std::map<std::string, int> KeyLines;
  std::vector<TConfigProblem> &Problems;
};

// An output's section as its kind reads it.
class IOutputSection {
public:
  virtual ~IOutputSection() = default;
  // One key of the section; an unknown one says so (key.Unknown).
  virtual void Key(const TSectionKey &key) = 0;
  // The whole file is read: what the keys say together, and with the rest.
  virtual void Check(const TSectionCheck &check, const TLoggerConfig &whole) = 0;
  virtual std::shared_ptr<const IOutputConfig> Config() const = 0;
};

// An output kind, as the configuration knows it: one entry of the outputs' table.
struct TOutputSectionKind {
  std::string_view Name; // its section, its mark, its name on the page and in /metrics
  std::unique_ptr<IOutputSection> (*NewSection)();
};

// Every output kind, in the order they start.
const std::vector<TOutputSectionKind> &OutputSectionKinds();

} // namespace orvane
