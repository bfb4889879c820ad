#include "logger/ReadingStore.h"

#include "platform/SafeFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <sstream>
#include <string_view>
#include <stdexcept>

namespace orvane {

namespace {

constexpr std::string_view Marker = "#reading ";
constexpr std::string_view DayExtension = ".csv";
constexpr const char *MarkExtension = ".mark";
constexpr const char *LateList = "late";

std::optional<TRequestKind> RequestFromName(std::string_view name) {
  for (TRequestKind kind : {rkSample, rkThirtyMinAvg, rkDailyTotals, rkIdentify})
    if (RequestName(kind) == name)
      return kind;
  return std::nullopt;
}

std::optional<TMeterKind> KindFromName(std::string_view name) {
  for (int k = mkQuantum; k <= mkUnknown; ++k)
    if (KindName(static_cast<TMeterKind>(k)) == name)
      return static_cast<TMeterKind>(k);
  return std::nullopt;
}

std::optional<TDataState> StateFromName(std::string_view name) {
  for (TDataState state : {dsOk, dsError, dsNoData})
    if (StateName(state) == name)
      return state;
  return std::nullopt;
}

std::vector<std::string_view> Words(std::string_view line, std::size_t count) {
  std::vector<std::string_view> words;
  while (words.size() + 1 < count) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
      break;
    words.push_back(line.substr(0, blank));
    line.remove_prefix(blank + 1);
  }
  words.push_back(line); // the last takes the rest: "no data" has a blank
  return words;
}

bool IsDayFile(const std::string &name) {
  return name.size() == 10 + DayExtension.size() && name.ends_with(DayExtension) && name[4] == '-' && name[7] == '-';
}

} // namespace

std::string StoreRecord(const TStampedReading &reading, const std::string &exportText) {
  std::string record(Marker);
  record += reading.Key + " " + std::string(RequestName(reading.Request)) + " " + KindName(reading.Meter) + " " +
            reading.RequestTime + " " + std::string(StateName(reading.State)) + "\r\n";
  return record += exportText;
}

std::optional<TStampedReading> ParseStoreRecord(std::string_view record) {
  // Its lines, each without its CR LF.
  std::vector<std::string_view> lines;
  while (!record.empty()) {
    const std::size_t end = record.find('\n');
    std::string_view line = record.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    record.remove_prefix(end == std::string_view::npos ? record.size() : end + 1);
  }
  if (lines.size() < 4 || !lines[0].starts_with(Marker))
    return std::nullopt;
  const auto words = Words(lines[0].substr(Marker.size()), 5);
  if (words.size() != 5)
    return std::nullopt;
  const auto request = RequestFromName(words[1]);
  const auto kind = KindFromName(words[2]);
  const auto state = StateFromName(words[4]);
  if (!request || !kind || !state)
    return std::nullopt;
  TStampedReading reading;
  reading.Key = std::string(words[0]);
  reading.Request = *request;
  reading.Meter = *kind;
  reading.RequestTime = std::string(words[3]);
  reading.State = *state;
  reading.HeaderLines.assign(lines.begin() + 1, lines.begin() + 4);
  if (reading.State == dsOk)
    reading.Values.assign(lines.begin() + 4, lines.end());
  return reading;
}

std::string StoreFaultText(const std::exception &error, const std::string &folder) {
  const auto *file = dynamic_cast<const TFileError *>(&error);
  if (!file)
    return std::string(error.what()) + ", in " + folder;
  switch (file->Fault) {
  case TFileFault::NoSpace:
    return "no space left on the device, in " + folder;
  case TFileFault::NoPermission:
    return "no permission to write, in " + folder;
  case TFileFault::ReadOnly:
    return "the file system is read-only, in " + folder;
  default:
    return file->Cause + ", in " + folder;
  }
}

TReadingStore::TReadingStore(std::string folder, TLog log) : Folder(std::move(folder)), Log(std::move(log)) {}

void TReadingStore::Failed(const std::string &what, const std::exception &error, bool readingLost) {
  Lost += readingLost ? 1 : 0;
  FailingParts.insert(what);
  const std::string line = "the store cannot take readings: " + StoreFaultText(error, Folder) +
                           "; readings taken meanwhile are neither stored nor published";
  if (Failing != line && Log)
    Log.Error(line);
  Failing = line;
}

void TReadingStore::Succeeded(const std::string &what) {
  FailingParts.erase(what);
  if (!Failing || !FailingParts.empty())
    return;
  if (Log)
    Log("storing again in " + Folder + ": " + std::to_string(Lost) + (Lost == 1 ? " reading" : " readings") +
        " could not be stored meanwhile");
  Failing.reset();
  Lost = 0;
}

std::string TReadingStore::MeterFolder(const std::string &meter) const {
  return (std::filesystem::path(Folder) / meter).string();
}

void TReadingStore::Append(const std::string &meter, const TStampedReading &reading, const std::string &exportText) {
  try {
    const std::string folder = MeterFolder(meter);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
      throw TFileError("Could not create: " + folder, FileFaultOf(error.value()), error.message());
    const std::string day = reading.RequestTime.substr(0, 10);
    const auto path = std::filesystem::path(folder) / (day + std::string(DayExtension));
    auto newest = NewestDay.find(meter);
    if (newest == NewestDay.end()) {
      const auto days = Days(meter);
      newest = NewestDay.emplace(meter, days.empty() ? std::string() : days.back()).first;
    }
    if (day < newest->second) {
      // The walk through the days may have gone past this file: the reading
      // is listed, with where it goes and what was stored before it. Listed
      // before it is written: a crash between the two leaves a line whose
      // key is not there, which the walk passes over.
      const auto size = [&](const std::string &name) -> std::uint64_t {
        std::error_code none;
        const auto bytes = std::filesystem::file_size(std::filesystem::path(folder) / (name + std::string(DayExtension)), none);
        return none ? 0 : static_cast<std::uint64_t>(bytes);
      };
      AppendDurably((std::filesystem::path(folder) / LateList).string(),
                    day + " " + std::to_string(size(day)) + " " + reading.Key + " " + newest->second + " " +
                        std::to_string(size(newest->second)) + "\n");
    }
    AppendDurably(path.string(), StoreRecord(reading, exportText));
    newest->second = std::max(newest->second, day);
  } catch (const std::exception &e) {
    Failed(meter + "/readings", e, true);
    throw;
  }
  Succeeded(meter + "/readings");
}

namespace {
std::filesystem::path MarkPath(const std::string &meterFolder, const std::string &name) {
  return std::filesystem::path(meterFolder) / (name + MarkExtension);
}
} // namespace

TStorePosition TReadingStore::Mark(const std::string &meter, const std::string &output) const {
  std::ifstream file(MarkPath(MeterFolder(meter), output));
  std::string day, offset, late;
  if (!(file >> day >> offset))
    return {};
  file >> late; // a mark without late readings has two words, as the first version's
  return {day.substr(0, 10), std::strtoull(offset.c_str(), nullptr, 10), std::strtoull(late.c_str(), nullptr, 10)};
}

void TReadingStore::SetMark(const std::string &meter, const std::string &output, const TStorePosition &position) {
  try {
    WriteFileReplacing(MarkPath(MeterFolder(meter), output).string(),
                       position.Day + " " + std::to_string(position.Offset) +
                           (position.Late ? " " + std::to_string(position.Late) : "") + "\n");
  } catch (const std::exception &e) {
    Failed(meter + "/" + output, e, false); // a mark that lags only brings readings round again
    throw;
  }
  Succeeded(meter + "/" + output);
}

void TReadingStore::AdoptMark(const std::string &meter, const std::string &oldName, const std::string &output) {
  const auto old = std::filesystem::path(MeterFolder(meter)) / oldName;
  const auto mark = MarkPath(MeterFolder(meter), output);
  std::error_code error;
  if (std::filesystem::exists(old, error) && !std::filesystem::exists(mark, error))
    std::filesystem::rename(old, mark, error); // one step: a crash leaves one or the other
}

TStorePosition TReadingStore::End(const std::string &meter) const {
  const auto days = Days(meter);
  if (days.empty())
    return {};
  std::error_code error, noLate;
  const auto size = std::filesystem::file_size(
      std::filesystem::path(MeterFolder(meter)) / (days.back() + std::string(DayExtension)), error);
  const auto late = std::filesystem::file_size(std::filesystem::path(MeterFolder(meter)) / LateList, noLate);
  return {days.back(), error ? 0 : static_cast<std::uint64_t>(size), noLate ? 0 : static_cast<std::uint64_t>(late)};
}

std::vector<TStampedReading> TReadingStore::Latest(const std::string &meter, const std::vector<TRequestKind> &wanted,
                                                   int days) const {
  std::vector<TStampedReading> latest;
  const auto all = Days(meter);
  const std::size_t from = all.size() > static_cast<std::size_t>(days) ? all.size() - days : 0;
  const auto keep = [&](TStampedReading reading) {
    const auto same =
        std::find_if(latest.begin(), latest.end(), [&](const auto &r) { return r.Request == reading.Request; });
    if (same != latest.end())
      latest.erase(same);
    latest.push_back(std::move(reading)); // the last one taken last
  };
  std::error_code none;
  if (std::filesystem::file_size(std::filesystem::path(MeterFolder(meter)) / LateList, none) > 0 && !none) {
    // The clock went back once: the walk knows the order they were taken in.
    TStorePosition at = from < all.size() ? TStorePosition{all[from], 0} : TStorePosition{};
    while (auto next = Next(meter, at)) {
      at = next->End;
      keep(std::move(next->Reading));
    }
    return latest;
  }
  // Back from the newest day until each request asked for is found: a start
  // costs the same after a year as after a day.
  std::vector<std::vector<TStampedReading>> found; // newest day first
  std::set<TRequestKind> missing(wanted.begin(), wanted.end());
  for (std::size_t day = all.size(); day > from && !missing.empty(); --day) {
    auto readings = ReadDay(meter, all[day - 1]);
    for (const auto &reading : readings)
      missing.erase(reading.Request);
    found.push_back(std::move(readings));
  }
  for (auto day = found.rbegin(); day != found.rend(); ++day)
    for (auto &reading : *day)
      keep(std::move(reading));
  return latest;
}

std::vector<std::string> TReadingStore::Days(const std::string &meter) const {
  std::vector<std::string> days;
  std::error_code error;
  for (std::filesystem::directory_iterator it(MeterFolder(meter), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsDayFile(name))
      days.push_back(name.substr(0, 10));
  }
  std::sort(days.begin(), days.end());
  return days;
}

namespace {
// A day's file is read by this one reader, whether from the disk a record at
// a time or from its whole text: a record is a marker line at a line's start
// and what follows up to the next one; what precedes a marker is no reading;
// a last line without its line end is still being written (or torn), and the
// record it belongs to is not whole yet.
struct TRecordFrom {
  std::string Record;      // empty: no whole record from there yet
  std::uint64_t Begin = 0; // where it begins
  std::uint64_t End = 0;   // where the next one begins
};

// Lines of a text, from an offset.
class TTextLines {
public:
  TTextLines(std::string_view text, std::uint64_t offset) : Text(text), At(static_cast<std::size_t>(offset)) {}
  bool Next(std::string_view &line) {
    const std::size_t end = At < Text.size() ? Text.find('\n', At) : std::string_view::npos;
    if (end == std::string_view::npos)
      return false;
    line = Text.substr(At, end - At);
    At = end + 1;
    return true;
  }
  bool Cut() const { return At < Text.size(); } // a last line without its end

private:
  std::string_view Text;
  std::size_t At;
};

// Lines of a file, from an offset, read as far as they are asked for.
class TFileLines {
public:
  TFileLines(const std::filesystem::path &path, std::uint64_t offset) : File(path, std::ios::binary) {
    File.seekg(static_cast<std::streamoff>(offset));
  }
  bool Next(std::string_view &line) {
    if (!std::getline(File, Buffer))
      return false;
    if (File.eof()) { // no line end: still being written
      IsCut = true;
      return false;
    }
    line = Buffer;
    return true;
  }
  bool Cut() const { return IsCut; }

private:
  std::ifstream File;
  std::string Buffer;
  bool IsCut = false;
};

template <typename TLines> TRecordFrom ScanRecord(TLines &lines, std::uint64_t offset) {
  TRecordFrom found{{}, offset, offset};
  std::string_view line;
  while (lines.Next(line)) {
    if (line.starts_with(Marker) && !found.Record.empty()) {
      found.End = offset;
      return found;
    }
    offset += line.size() + 1;
    if (found.Record.empty() && !line.starts_with(Marker)) {
      found.Begin = offset;
      continue;
    }
    found.Record += line;
    found.Record += '\n';
  }
  if (lines.Cut())
    return {{}, found.Begin, found.Begin};
  found.End = offset;
  return found;
}

TRecordFrom RecordFrom(const std::filesystem::path &path, std::uint64_t offset) {
  TFileLines lines(path, offset);
  return ScanRecord(lines, offset);
}

// Calls take with each whole record of the day's text, in order.
template <typename Take> void Records(std::string_view text, Take take) {
  for (std::uint64_t at = 0;;) {
    TTextLines lines(text, at);
    const TRecordFrom found = ScanRecord(lines, at);
    if (found.Record.empty())
      return;
    take(std::string_view(found.Record));
    at = found.End;
  }
}

// The file as far as it is written now, in one read: a day is megabytes.
std::string ReadWhole(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file.is_open())
    return {};
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
  file.seekg(0);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}
} // namespace

std::vector<TStampedReading> TReadingStore::ReadDay(const std::string &meter, const std::string &day) const {
  std::vector<TStampedReading> readings;
  const std::string text = ReadWhole(std::filesystem::path(MeterFolder(meter)) / (day + std::string(DayExtension)));
  Records(text, [&](std::string_view record) {
    if (auto reading = ParseStoreRecord(record))
      readings.push_back(std::move(*reading));
  });
  return readings;
}

std::string TReadingStore::DayExportText(const std::string &meter, const std::string &day) const {
  std::string exportText;
  const std::string text = ReadWhole(std::filesystem::path(MeterFolder(meter)) / (day + std::string(DayExtension)));
  Records(text, [&](std::string_view record) {
    if (ParseStoreRecord(record)) // a damaged one is passed over, as everywhere
      exportText.append(record.substr(record.find('\n') + 1)); // without its marker line
  });
  return exportText;
}

namespace {
// A line of the late list: the reading, where the walk through the days
// stood when it was stored, and where the next line begins.
struct TLateReading {
  std::string Day, Key;
  std::uint64_t Offset = 0;
  TStorePosition After;
  std::uint64_t ListEnd = 0;
};

std::vector<TLateReading> ReadLateList(const std::filesystem::path &path) {
  std::vector<TLateReading> list;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  std::uint64_t at = 0;
  while (std::getline(file, line) && !file.eof()) { // a last line without its end is still being written
    at += line.size() + 1;
    std::istringstream words(line);
    TLateReading late;
    if (words >> late.Day >> late.Offset >> late.Key >> late.After.Day >> late.After.Offset) {
      late.ListEnd = at;
      list.push_back(std::move(late));
    }
  }
  return list;
}

bool Reached(const TStorePosition &walk, const TStorePosition &point) {
  return std::tie(walk.Day, walk.Offset) >= std::tie(point.Day, point.Offset);
}
} // namespace

std::optional<TStoredReading> TReadingStore::Next(const std::string &meter, const TStorePosition &after) const {
  const std::filesystem::path folder = MeterFolder(meter);
  TStorePosition at = after;
  const auto late = ReadLateList(folder / LateList); // none, unless the clock went back
  // Each late reading comes once the walk has passed what was stored before
  // it, and the walk through a day's file stops where its late ones begin.
  std::map<std::string, std::uint64_t> lateFrom;
  for (const auto &reading : late)
    if (!lateFrom.count(reading.Day) || reading.Offset < lateFrom[reading.Day])
      lateFrom[reading.Day] = reading.Offset;
  auto waiting = std::find_if(late.begin(), late.end(), [&](const auto &r) { return r.ListEnd > at.Late; });
  const auto takeLate = [&]() -> std::optional<TStoredReading> {
    for (; waiting != late.end(); ++waiting) {
      at.Late = waiting->ListEnd;
      // Nothing there, or another reading: the store failed, or the logger
      // died, between the line and the reading.
      auto reading =
          ParseStoreRecord(RecordFrom(folder / (waiting->Day + std::string(DayExtension)), waiting->Offset).Record);
      if (reading && reading->Key == waiting->Key)
        return TStoredReading{std::move(*reading), at};
    }
    return std::nullopt;
  };
  for (;;) {
    if (waiting != late.end() && Reached(at, waiting->After))
      if (auto reading = takeLate())
        return reading;
    if (!at.Day.empty()) {
      const auto found = RecordFrom(folder / (at.Day + std::string(DayExtension)), at.Offset);
      at.Offset = found.Begin;
      const auto lateHere = lateFrom.find(at.Day);
      if (!found.Record.empty() && (lateHere == lateFrom.end() || found.Begin < lateHere->second)) {
        TStorePosition end{at.Day, found.End, at.Late};
        if (auto reading = ParseStoreRecord(found.Record))
          return TStoredReading{std::move(*reading), std::move(end)};
        at = end; // a damaged reading is passed over
        continue;
      }
    }
    // This day is done, or its cut last line waits: only a later day's file
    // shows that the rest of it will never come. This store alone makes day
    // files: past the newest it made, there is none to look for, and an
    // output that has caught up lists no folder at each reading.
    if (const auto newest = NewestDay.find(meter);
        newest != NewestDay.end() && !at.Day.empty() && at.Day >= newest->second)
      return waiting != late.end() ? takeLate() : std::nullopt;
    const auto days = Days(meter);
    const auto later = std::upper_bound(days.begin(), days.end(), at.Day);
    if (later == days.end())
      return waiting != late.end() ? takeLate() : std::nullopt;
    at = {*later, 0, at.Late};
  }
}

} // namespace orvane
