#include "logger/ReadingStore.h"

#include "platform/SafeFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <stdexcept>

namespace orvane {

namespace {

constexpr std::string_view Marker = "#reading ";
constexpr std::string_view DayExtension = ".csv";
constexpr const char *MarkExtension = ".mark";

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
  std::vector<std::string> lines;
  std::istringstream in{std::string(record)};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(std::move(line));
  }
  if (lines.size() < 4 || !lines[0].starts_with(Marker))
    return std::nullopt;
  const auto words = Words(std::string_view(lines[0]).substr(Marker.size()), 5);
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
    Log(line);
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
    AppendDurably((std::filesystem::path(folder) / (day + std::string(DayExtension))).string(),
                  StoreRecord(reading, exportText));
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
  std::string day, offset;
  if (!(file >> day >> offset))
    return {};
  return {day.substr(0, 10), std::strtoull(offset.c_str(), nullptr, 10)};
}

void TReadingStore::SetMark(const std::string &meter, const std::string &output, const TStorePosition &position) {
  try {
    WriteFileReplacing(MarkPath(MeterFolder(meter), output).string(),
                       position.Day + " " + std::to_string(position.Offset) + "\n");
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
  std::error_code error;
  const auto size = std::filesystem::file_size(
      std::filesystem::path(MeterFolder(meter)) / (days.back() + std::string(DayExtension)), error);
  return {days.back(), error ? 0 : static_cast<std::uint64_t>(size)};
}

std::vector<TStampedReading> TReadingStore::Latest(const std::string &meter, int days) const {
  std::vector<TStampedReading> latest;
  const auto all = Days(meter);
  const std::size_t from = all.size() > static_cast<std::size_t>(days) ? all.size() - days : 0;
  // Forward through the last days: the newest of each request stays.
  TStorePosition at = from < all.size() ? TStorePosition{all[from], 0} : TStorePosition{};
  while (auto next = Next(meter, at)) {
    auto same = std::find_if(latest.begin(), latest.end(),
                             [&](const auto &r) { return r.Request == next->Reading.Request; });
    if (same == latest.end())
      latest.push_back(std::move(next->Reading));
    else
      *same = std::move(next->Reading);
    at = next->End;
  }
  std::sort(latest.begin(), latest.end(), [](const auto &a, const auto &b) { return a.Request < b.Request; });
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
// Calls take with each complete record of the day's text: a marker line and
// what follows up to the next one; a last record still being written, its
// last line without its line end, is left out.
template <typename Take> void Records(std::string_view text, Take take) {
  const bool cut = !text.empty() && text.back() != '\n'; // its last record is still being written
  std::size_t at = text.find(Marker);
  while (at != std::string_view::npos) {
    std::size_t next = text.find(std::string("\n") + std::string(Marker), at);
    next = next == std::string_view::npos ? text.size() : next + 1;
    if (next == text.size() && cut)
      return;
    take(text.substr(at, next - at));
    at = next < text.size() ? next : std::string_view::npos;
  }
}

std::string ReadWhole(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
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

std::optional<TStoredReading> TReadingStore::Next(const std::string &meter, const TStorePosition &after) const {
  TStorePosition at = after;
  for (;;) {
    if (!at.Day.empty()) {
      const auto path = std::filesystem::path(MeterFolder(meter)) / (at.Day + std::string(DayExtension));
      std::ifstream file(path, std::ios::binary);
      file.seekg(static_cast<std::streamoff>(at.Offset));
      // A reading runs from its marker line to the next marker or the end of
      // the file; at the end it is whole once its last line has its line end.
      std::string record, line;
      std::uint64_t offset = at.Offset;
      bool cut = false; // the last line lacks its line end: still being written, or torn
      while (std::getline(file, line)) {
        if (line.starts_with(Marker) && !record.empty())
          break;
        if (file.eof()) {
          cut = true;
          break;
        }
        offset += line.size() + 1;
        if (record.empty() && !line.starts_with(Marker)) {
          at.Offset = offset; // what precedes a marker is no reading: passed over
          continue;
        }
        record += line;
        record += '\n';
      }
      if (!record.empty() && !cut) {
        TStorePosition end{at.Day, offset};
        if (auto reading = ParseStoreRecord(record))
          return TStoredReading{std::move(*reading), std::move(end)};
        at = end; // a damaged reading is passed over
        continue;
      }
    }
    // This day is done, or its cut last line waits: only a later day's file
    // shows that the rest of it will never come.
    const auto days = Days(meter);
    const auto later = std::upper_bound(days.begin(), days.end(), at.Day);
    if (later == days.end())
      return std::nullopt;
    at = {*later, 0};
  }
}

} // namespace orvane
