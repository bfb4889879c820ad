/*
 * Turns the logger's configuration text into a TLoggerConfig and gathers its mistakes as problems
 * with line numbers, instead of stopping at the first. The parser walks the items in file order: a
 * section line chooses where the following keys go, and each accepted key is handed to its
 * output's reader, the store or the current meter. What depends on the whole text, such as units,
 * missing sections and the outputs' own checks, waits until the last item is read. Questions about
 * files and ports go through TConfigEnvironment, whose System() answers them from this machine.
 */
#include "logger/LoggerConfig.h"

#include "logger/ConfigWords.h"
#include "logger/outputs/OutputSection.h"

#include "platform/PrivateFile.h"
#include "port/PortMap.h"
#include "settings/IniFile.h"
#include "text/AsciiText.h"
#include "text/IntConvert.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>

namespace orvane {

namespace {

using TItem = IniText::TItem;

constexpr std::string_view MeterPrefix = "meter ";
constexpr std::string_view LabelPrefix = "label.";
constexpr std::string_view UnitPrefix = "unit.";
constexpr int MaxSampleSeconds = 86400;

// A ";" or "#" at the value's start or after a blank starts a comment, as in
// the service files people copy examples from; one inside a word or inside
// quotes stays. A quote opens after a blank (an apostrophe inside a word is
// none); quotes around the whole value go.
std::string WithoutComment(std::string_view raw) {
  // Holds the quote character while inside quotes, else 0. Take the value "a ;b" ; old, quotes
  // included: the first ";" is passed over because the quote is open, the second follows a blank
  // outside quotes and cuts the text there. Trimming and unquoting then leave a ;b. A quote with
  // no partner later in the value never opens, so it cannot hide a comment.
  char quote = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    const bool afterBlank = i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t';
    if (quote) {
      quote = c == quote ? 0 : quote;
    } else if ((c == '"' || c == '\'') && afterBlank && raw.find(c, i + 1) != std::string_view::npos) {
      quote = c;
    } else if ((c == ';' || c == '#') && afterBlank) {
      raw = raw.substr(0, i);
      break;
    }
  }
  // Blanks go before the quotes are looked at: the one left in front of a removed comment would
  // otherwise hide the closing quote.
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t'))
    raw.remove_suffix(1);
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
    raw = raw.substr(1, raw.size() - 2);
  return std::string(raw);
}

bool IsComment(const TItem &item) {
  // A commented-out "key = value" line can arrive as a Key item, with the comment sign at the
  // start of its key, so that is where to look for it.
  const std::string_view text = item.Kind == TItem::TKind::Key ? item.Key : item.Text;
  return text.starts_with(';') || text.starts_with('#');
}

// "HH:MM", 00:00 to 23:59, as minutes after midnight.
std::optional<int> TimeOfDay(std::string_view value) {
  // The shape is fixed, so "7:30" is refused for its four characters. With the size known, the
  // indexing below stays within the text.
  if (value.size() != 5 || value[2] != ':')
    return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u})
    if (value[i] < '0' || value[i] > '9')
      return std::nullopt;
  const int hours = (value[0] - '0') * 10 + (value[1] - '0');
  const int minutes = (value[3] - '0') * 10 + (value[4] - '0');
  if (hours > 23 || minutes > 59)
    return std::nullopt;
  // "07:30" gives 7 * 60 + 30 = 450; the largest result is 23 * 60 + 59 = 1439.
  return hours * 60 + minutes;
}

// Reads one text and is then used up, because Parse moves the result out. It keeps references to
// the environment and the problem list, so both must outlive it.
class TParser {
public:
  TParser(const TConfigEnvironment &environment, std::vector<TConfigProblem> &problems)
      : Env(environment), Problems(problems) {}

  TLoggerConfig Parse(std::string_view text) {
    // Points into Config.Meters, which may move its elements when it grows. That is harmless here
    // because only OpenSection adds a meter, and the pointer is cleared before that and set again
    // after it.
    TMeterConfig *meter = nullptr;
    TSection section = TSection::None;
    for (TItem item : IniText::Items(text)) {
      if (IsComment(item))
        continue;
      // Comments are taken off here, once, so the code that handles each key sees the bare value.
      item.Value = WithoutComment(item.RawValue);
      if (item.Kind == TItem::TKind::Section) {
        // Without this, the pointer would still name the previous meter after a section that is no
        // meter.
        meter = nullptr;
        section = OpenSection(item, meter);
        continue;
      }
      if (item.Kind == TItem::TKind::Other) {
        Problem(item.Line, "\"" + item.Text + "\" is neither a [section] nor a key = value line");
        continue;
      }
      if (section == TSection::None) {
        Problem(item.Line, "\"" + item.Key + "\" stands before any section");
        continue;
      }
      // An unknown section was reported at its own line, so its keys are skipped without a word
      // each. A repeated key is reported by FirstTime and dropped: the first value stands.
      if (section == TSection::Unknown || !FirstTime(item))
        continue;
      if (section == TSection::Output) {
        TOutputBeingRead &output = Outputs.back();
        // The line is noted even if the section's reader rejects the key, so that the later Check
        // can tell a key that was given from one that was not.
        output.KeyLines.emplace(AsciiKey(item.Key), item.Line);
        output.Section->Key(TSectionKey(output.Name, item.Key, item.Value, item.Line, Env, Problems));
      } else if (section == TSection::Store)
        StoreKey(item);
      else if (meter)
        MeterKey(item, *meter);
    }
    // Must come before the move below: it still fills in the units and the list of outputs.
    CheckWhole();
    return std::move(Config);
  }

private:
  enum class TSection { None, Unknown, Output, Store, Meter };

  void Problem(int line, std::string what) { Problems.push_back({line, std::move(what)}); }

  TSection OpenSection(const TItem &item, TMeterConfig *&meter) {
    // "[meter bay-1] ; the old one [2]": the name ends at the first "]", and a comment may follow.
    const std::size_t close = item.Text.find(']');
    // For "[meter bay-1] ; old" the bracket is at 12, so the name is the 11 characters from 1,
    // "meter bay-1", and the rest starts at 13.
    std::string name = item.Text.substr(1, close - 1);
    std::string_view rest = std::string_view(item.Text).substr(close + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
      rest.remove_prefix(1);
    if (!rest.empty() && !rest.starts_with(';') && !rest.starts_with('#')) {
      Problem(item.Line, "\"" + item.Text + "\" is no section: a section's name ends at its \"]\", and only a "
                                                "comment may follow");
      return TSection::Unknown;
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
      name.pop_back();
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
      name.erase(0, 1);
    // Set before the name is recognised and kept as the user typed it; FirstTime builds its ids
    // from it and UnknownKey quotes it.
    CurrentSection = name;
    // A second [store] comes back as Unknown, so its keys are skipped and cannot change the first
    // one's folder.
    if (SameTextAscii(name, "store"))
      return Seen(StoreLine, item.Line, "[store]") ? TSection::Store : TSection::Unknown;
    // An output's section goes to its kind.
    for (const auto &kind : OutputSectionKinds()) {
      if (!SameTextAscii(name, kind.Name))
        continue;
      for (auto &output : Outputs)
        if (output.Name == kind.Name) {
          Seen(output.Line, item.Line, "[" + output.Name + "]"); // says where it was first
          return TSection::Unknown;
        }
      // The kind's own spelling is stored, not the user's, so the exact comparisons of names here
      // and in CheckWhole hold for "[MQTT]" as well as "[mqtt]".
      Outputs.push_back({std::string(kind.Name), item.Line, kind.NewSection(), {}});
      return TSection::Output;
    }
    // The name is already trimmed, so "[meter ]" has become "meter", is too short for this test
    // and ends as an unknown section.
    if (name.size() > MeterPrefix.size() && SameTextAscii(name.substr(0, MeterPrefix.size()), MeterPrefix)) {
      std::string meterName = name.substr(MeterPrefix.size());
      while (!meterName.empty() && meterName.front() == ' ')
        meterName.erase(0, 1);
      if (!IsPlainName(meterName)) {
        Problem(item.Line, "the meter name \"" + meterName +
                               "\" may hold only letters, digits, \"-\" and \"_\", at most 64 of them");
        return TSection::Unknown;
      }
      // Equal names would also be equal once escaped, so they are tested first to get the plainer
      // message. The second test catches pairs such as "bay-1" and "Bay_1", which both become
      // "bay_1".
      for (const auto &other : Config.Meters) {
        if (SameTextAscii(other.Name, meterName)) {
          Problem(item.Line, "meter \"" + meterName + "\" is defined twice (first at line " +
                                 std::to_string(other.Line) + ")");
          return TSection::Unknown;
        }
        if (EscapedMeterName(other.Name) == EscapedMeterName(meterName)) {
          Problem(item.Line, "meter \"" + meterName + "\" and meter \"" + other.Name + "\" (line " +
                                 std::to_string(other.Line) +
                                 ") would share topics and Home Assistant ids: give names that differ in more than "
                                 "\"-\" and \"_\"");
          return TSection::Unknown;
        }
      }
      // Added only when the name has passed every test, so a refused section leaves no half-filled
      // meter behind. The pointer is taken after the push, which may have moved the list.
      Config.Meters.push_back({});
      meter = &Config.Meters.back();
      meter->Name = meterName;
      meter->Line = item.Line;
      return TSection::Meter;
    }
    std::string sections;
    for (const auto &kind : OutputSectionKinds())
      sections += "[" + std::string(kind.Name) + "], ";
    Problem(item.Line, "unknown section [" + name + "]: sections are " + sections + "[store] and [meter NAME]");
    return TSection::Unknown;
  }

  bool Seen(int &where, int line, const std::string &what) {
    if (where != 0) {
      Problem(line, what + " is given twice (first at line " + std::to_string(where) + ")");
      return false;
    }
    where = line;
    return true;
  }

  // A key given twice in one section is a mistake, not an override.
  bool FirstTime(const TItem &item) {
    // The id joins section, lower-case key and the number of meters so far: "Port" in a first
    // section [meter a] becomes "meter a", a line break, then "port#1". So the same key may stand
    // in different sections, while "Port" and "port" in one section clash.
    std::string id = CurrentSection + "\n";
    for (char c : item.Key)
      id += AsciiLower(c);
    // emplace leaves an existing entry alone, so a third copy of a key is also told the line of
    // the first.
    const auto [at, inserted] = KeyLines.emplace(id + "#" + std::to_string(Config.Meters.size()), item.Line);
    if (!inserted)
      Problem(item.Line, "\"" + item.Key + "\" is given twice (first at line " + std::to_string(at->second) + ")");
    return inserted;
  }

  void UnknownKey(const TItem &item, const char *known) {
    Problem(item.Line, "unknown key \"" + item.Key + "\" in [" + CurrentSection + "]: the keys are " + known);
  }

  void StoreKey(const TItem &item) {
    if (Is(item, "folder")) {
      Config.StoreFolder = item.Value;
      if (item.Value.empty())
        Problem(item.Line, "folder wants the folder where readings are kept");
    } else {
      UnknownKey(item, "folder");
    }
  }

  // Tries the port, then each data request with its unit, then labels; what matches none of them
  // is an unknown key. Most values are checked here, but units only get their final check in
  // CheckWhole.
  void MeterKey(const TItem &item, TMeterConfig &meter) {
    const std::string &v = item.Value;
    if (Is(item, "port")) {
      // Kept even when CheckPort objects, so a mistyped port is not also reported as a missing one
      // at the end.
      meter.Port = v;
      CheckPort(item, meter);
      return;
    }
    for (TRequestKind kind : DataRequests) {
      const TRequestTexts &request = RequestTexts(kind);
      if (Is(item, request.Name))
        return RequestKey(item, meter, kind);
      if (SameTextAscii(item.Key, std::string(UnitPrefix) + std::string(request.Name)))
        return UnitKey(item, meter, kind);
    }
    // A bare "label." has no name after the prefix, fails the size test and is reported as an
    // unknown key.
    if (item.Key.size() > LabelPrefix.size() && SameTextAscii(item.Key.substr(0, LabelPrefix.size()), LabelPrefix)) {
      const std::string label = item.Key.substr(LabelPrefix.size());
      if (!IsPlainName(label))
        Problem(item.Line, "the label name \"" + label + "\" may hold only letters, digits, \"-\" and \"_\"");
      else
        meter.Labels.emplace_back(label, v);
      return;
    }
    UnknownKey(item, ("port, " + RequestKeyList() + ", unit.REQUEST and label.NAME").c_str());
  }

  // The plan of the request, made when it is first named.
  static TRequestPlan &PlanOf(TMeterConfig &meter, TRequestKind kind) {
    // The reference returned here or below points into meter.Requests and holds only until another
    // plan is inserted there.
    for (auto &plan : meter.Requests)
      if (plan.Kind == kind)
        return plan;
    TRequestPlan plan;
    plan.Kind = kind;
    // In the table's order, whatever the file's.
    const auto at = std::find_if(meter.Requests.begin(), meter.Requests.end(),
                                 [kind](const TRequestPlan &p) { return p.Kind > kind; });
    return *meter.Requests.insert(at, plan);
  }

  void RequestKey(const TItem &item, TMeterConfig &meter, TRequestKind kind) {
    const std::string &v = item.Value;
    const std::string name(RequestTexts(kind).Name);
    switch (RequestTexts(kind).Rule) {
    case TScheduleRule::EverySeconds: {
      const auto seconds = TryStrToInt(v);
      // The digits test stands beside the conversion so that a sign or another number notation is
      // refused even if the conversion would take it.
      if (!seconds || *seconds < 1 || *seconds > MaxSampleSeconds || v.find_first_not_of("0123456789") != std::string::npos)
        Problem(item.Line, name + " wants a number of seconds from 1 to 86400, not \"" + v + "\"");
      else
        PlanOf(meter, kind).EverySeconds = *seconds;
      return;
    }
    // "off" is a valid answer that makes no plan. "on" makes one with no time in it, since the
    // rule itself says when.
    case TScheduleRule::HalfHours:
      if (const auto on = Switch(v); !on)
        Problem(item.Line, name + " wants on or off, not \"" + v + "\"");
      else if (*on)
        PlanOf(meter, kind);
      return;
    case TScheduleRule::TimeOfDay:
      // This tests whether there is a value, not whether it is zero: "00:00" gives minute 0 and is
      // accepted.
      if (const auto minute = TimeOfDay(v); !minute)
        Problem(item.Line, name + " wants a time of day as HH:MM, 00:00 to 23:59, not \"" + v + "\"");
      else
        PlanOf(meter, kind).AtMinute = *minute;
      return;
    case TScheduleRule::Never:
      return; // no data request has it
    }
  }

  void UnitKey(const TItem &item, TMeterConfig &meter, TRequestKind kind) {
    const std::string &v = item.Value;
    // Where char is signed, the bytes of "²" or "°" in UTF-8 are negative; without the cast they
    // would count as control characters and be refused.
    const bool printable = std::all_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
    if (v.empty() || v.size() > 32 || !printable) {
      Problem(item.Line, item.Key + " wants the unit its values are in, such as W/m² or °C, at most 32 bytes");
      return;
    }
    // The meter is kept by its index, since a pointer would dangle once a later section makes
    // Config.Meters grow.
    Units.push_back({&meter - Config.Meters.data(), kind, v, item.Line});
  }

  // "sample, 30min, daily", from the request table.
  static std::string RequestKeyList() {
    std::string list;
    for (TRequestKind kind : DataRequests)
      list += (list.empty() ? "" : ", ") + std::string(RequestTexts(kind).Name);
    return list;
  }

  // "sample = SECONDS, 30min = on or daily = HH:MM", from the request table.
  static std::string RequestHints() {
    std::string hints;
    for (std::size_t i = 0; i < DataRequests.size(); ++i) {
      const TRequestTexts &request = RequestTexts(DataRequests[i]);
      // With three requests the second is preceded by ", " and the last by " or ".
      if (i > 0)
        hints += i + 1 == DataRequests.size() ? " or " : ", ";
      hints += std::string(request.Name) + " = ";
      switch (request.Rule) {
      case TScheduleRule::EverySeconds:
        hints += "SECONDS";
        break;
      case TScheduleRule::HalfHours:
        hints += "on";
        break;
      case TScheduleRule::TimeOfDay:
        hints += "HH:MM";
        break;
      case TScheduleRule::Never:
        break;
      }
    }
    return hints;
  }

  // Checks how the port is written, then that no earlier meter uses the same device. A port that
  // fails either test is not added to Ports.
  void CheckPort(const TItem &item, const TMeterConfig &meter) {
    const std::string &port = item.Value;
    std::string device;
    if (!IsDevicePath(port)) {
      const int number = GetPortNum(port);
      if (port.size() < 4 || !SameTextAscii(port.substr(0, 3), "COM") || number < 1 || number > 65535) {
        Problem(item.Line, "port wants a COM name such as COM3 or a device path, not \"" + port + "\"");
        return;
      }
      device = Env.DeviceOf(port);
      // When no device is found for the number, the COM name stands in, so two meters on one
      // absent port are still caught.
      if (device.empty())
        device = ComName(number);
    } else {
      device = Env.DeviceOf(port);
    }
    // Devices are compared, not the text given, so a COM name and a path that lead to the same
    // device clash.
    for (const auto &[other, where] : Ports)
      if (other.second == device) {
        Problem(item.Line, "meter \"" + meter.Name + "\" and meter \"" + other.first + "\" (line " +
                               std::to_string(where) + ") are on one port, " + device);
        return;
      }
    Ports.push_back({{meter.Name, device}, item.Line});
  }

  void CheckWhole() {
    if (Outputs.empty()) {
      const auto &kinds = OutputSectionKinds();
      std::string sections;
      for (std::size_t i = 0; i < kinds.size(); ++i)
        sections += std::string(i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + "[" + std::string(kinds[i].Name) + "]";
      Problem(1, "there is no output: give " + sections + ", where the readings go");
    }
    // Each output's keys together, and with the meters; in the table's order.
    for (const auto &kind : OutputSectionKinds())
      for (auto &output : Outputs)
        if (output.Name == kind.Name) {
          // The output is checked before its configuration is taken, and sees the store folder and
          // all meters whatever their place in the text. The units are not yet in the plans at
          // this point.
          output.Section->Check(TSectionCheck(output.Line, output.KeyLines, Problems), Config);
          Config.Outputs.push_back({output.Name, output.Section->Config(), output.Line});
        }
    if (StoreLine == 0)
      Problem(1, "there is no [store] section: it names the folder where readings are kept");
    else if (Config.StoreFolder.empty())
      Problem(StoreLine, "[store] names no folder: give folder = /var/lib/orvanekvx/readings");
    if (Config.Meters.empty())
      Problem(1, "there is no [meter NAME] section: the logger has nothing to read");
    for (const auto &unit : Units) {
      TMeterConfig &meter = Config.Meters[static_cast<std::size_t>(unit.Meter)];
      // Stays false when the request was never named, was refused for a bad value, or was switched
      // off; the unit then has nothing to belong to.
      bool planned = false;
      for (auto &plan : meter.Requests)
        if (plan.Kind == unit.Request) {
          plan.Unit = unit.Text;
          planned = true;
        }
      if (!planned)
        Problem(unit.Line, std::string(UnitPrefix) + std::string(RequestTexts(unit.Request).Name) + " is given, but [meter " +
                               meter.Name + "] does not ask for " + std::string(RequestTexts(unit.Request).Name));
    }
    for (const auto &meter : Config.Meters) {
      if (meter.Port.empty())
        Problem(meter.Line, "[meter " + meter.Name + "] has no port");
      if (meter.Requests.empty())
        Problem(meter.Line, "[meter " + meter.Name + "] asks for nothing: give " + RequestHints());
    }
  }

  static std::string AsciiKey(std::string_view key) {
    std::string lower(key);
    for (char &c : lower)
      c = AsciiLower(c);
    return lower;
  }
  static bool Is(const TItem &item, std::string_view name) { return SameTextAscii(item.Key, name); }

  const TConfigEnvironment &Env;
  std::vector<TConfigProblem> &Problems;
  TLoggerConfig Config;
  std::string CurrentSection;
  // The line of the first [store] section; 0 while there is none.
  int StoreLine = 0;
  // The output sections given, each read by its kind.
  struct TOutputBeingRead {
    std::string Name;
    int Line = 0;
    std::unique_ptr<IOutputSection> Section;
    std::map<std::string, int> KeyLines; // by lower-case name
  };
  std::vector<TOutputBeingRead> Outputs;
  // From the id made in FirstTime to the line where that key first stood.
  std::map<std::string, int> KeyLines;
  // The meter's name and its device, then the line of its port key.
  std::vector<std::pair<std::pair<std::string, std::string>, int>> Ports;
  // Units are set once the whole file is read: a unit may come before its request.
  struct TUnit {
    // Index into Config.Meters.
    std::ptrdiff_t Meter;
    TRequestKind Request;
    std::string Text;
    int Line;
  };
  std::vector<TUnit> Units;
};

// Gives the reason a file cannot be read, or an empty string when it can.
std::string Unreadable(const std::string &path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    return "it is a folder";
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open())
    return std::strerror(errno);
  // Opening can succeed where reading fails, so one byte is tried. An empty file only sets the end
  // and fail flags, not bad, and so passes.
  char byte;
  file.read(&byte, 1);
  return file.bad() ? "it cannot be read" : "";
}

} // namespace

std::string EscapedMeterName(std::string_view name) {
  std::string escaped;
  for (char c : name)
    escaped += c == '-' ? '_' : AsciiLower(c);
  return escaped;
}

// The pointer leads into Requests and is null when the meter is not asked this.
const TRequestPlan *TMeterConfig::Plan(TRequestKind kind) const {
  for (const auto &plan : Requests)
    if (plan.Kind == kind)
      return &plan;
  return nullptr;
}

bool TMeterConfig::SameSetup(const TMeterConfig &other) const {
  // Line is left out, so a meter that only moved within the text is still the same. A changed unit
  // does count, as it is part of the plan.
  return Name == other.Name && Port == other.Port && Requests == other.Requests && Labels == other.Labels;
}

std::vector<TRequestKind> RequestsOf(const TMeterConfig &meter) {
  std::vector<TRequestKind> requests;
  for (const auto &plan : meter.Requests)
    requests.push_back(plan.Kind);
  return requests;
}

TConfigEnvironment TConfigEnvironment::System() {
  TConfigEnvironment environment;
  environment.UnreadableReason = Unreadable;
  // The contents are read and dropped; only the message of a failure is kept.
  environment.PrivateFileProblem = [](const std::string &path) -> std::string {
    try {
      ReadPrivateFile(path);
      return {};
    } catch (const std::exception &e) {
      return e.what();
    }
  };
  // Both ways of naming a port end in a path with its links resolved where possible, which is what
  // lets CheckPort compare them.
  environment.DeviceOf = [](const std::string &port) {
    if (IsDevicePath(port)) {
      std::error_code error;
      const auto canonical = std::filesystem::weakly_canonical(port, error);
      return error ? port : canonical.string();
    }
    // The map is built afresh at each call, so it follows the ports present at that time.
    const TPortMap map = TPortMap::FromSystem(TSystemPaths::FromEnvironment());
    const auto device = map.Device(GetPortNum(port));
    if (!device)
      return std::string();
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(device->Path, error);
    return error ? device->Path : canonical.string();
  };
  return environment;
}

TLoggerConfig ParseLoggerConfig(std::string_view text, const TConfigEnvironment &environment,
                                std::vector<TConfigProblem> &problems) {
  // Problems are appended to the caller's list, which is not cleared first. The configuration
  // comes back even when there are some, so the caller must look at the list before using it.
  return TParser(environment, problems).Parse(text);
}

} // namespace orvane
