#include "meter/OrvaneData.h"

#include "meter/SafeFile.h"

#include <algorithm>
#include <array>
#ifdef _WIN32
#include <windows.h>
#endif

namespace orvane {

namespace {

struct MeterEntry {
  std::string_view word, name, title;
};

constexpr std::array<MeterEntry, 8> Meters{{
    {"quantum", "Quantum Flux Meter", "Orvane Quantum Flux Meter"},
    {"moisture", "Moisture Meter", "Orvane Moisture Meter"},
    {"ir", "IR Meter", "Orvane IR Meter"},
    {"Pyro", "Pyranometer Meter", "Orvane Pyranometer Meter"},
    {"Temp", "Temperature Meter", "Orvane Temperature Meter"},
    {"uv", "UV Meter", "Orvane UV Meter"},
    {"o2", "Oxygen Meter", "Orvane Oxygen Meter"},
    {"", "Unknown Meter", "Unknown Meter"},
}};

struct RequestEntry {
  std::string_view command, caption, stem;
};

constexpr std::array<RequestEntry, 4> Requests{{
    {"3\n", "Sample Data", "Sample"},
    {"1\n", "30 Min Avg", "30Min"},
    {"2\n", "Daily Totals", "Daily"},
    {"\b\n", "", ""},
}};

constexpr std::size_t LongestIdentifyWord = [] {
  std::size_t n = 0;
  for (const auto &m : Meters)
    n = std::max(n, m.word.size());
  return n;
}();

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

#ifndef _WIN32
std::string FormatTm(const char *format, const std::tm &tm) {
  std::array<char, 256> out{};
  const std::size_t n = std::strftime(out.data(), out.size(), format, &tm);
  return std::string(out.data(), n);
}
#endif

} // namespace

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return tm;
}

TOrvaneData::TOrvaneData(TMeterKind meterKind, TLocalClock clock) : MeterKind(meterKind), Clock(std::move(clock)) {}

void TOrvaneData::ResetBuffer() {
  if (ReceiveBuffer.capacity() > BufferReserve)
    std::string().swap(ReceiveBuffer); // gives back what a large reply took
  else
    ReceiveBuffer.clear();
}

std::string TOrvaneData::StartRequest(std::uint8_t kind) {
  ResetBuffer();
  RequestKind = kind;
  BuildHeader(kind);
  DataState = dsOk;
  return CommandText(kind);
}

std::string TOrvaneData::FormatNow() const {
  const std::tm now = Clock();
  const bool midnight = now.tm_hour == 0 && now.tm_min == 0 && now.tm_sec == 0;
#ifdef _WIN32
  // The user's own short date and long time, as the system's settings give them.
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(now.tm_year + 1900);
  time.wMonth = static_cast<WORD>(now.tm_mon + 1);
  time.wDay = static_cast<WORD>(now.tm_mday);
  time.wHour = static_cast<WORD>(now.tm_hour);
  time.wMinute = static_cast<WORD>(now.tm_min);
  time.wSecond = static_cast<WORD>(now.tm_sec);
  char date[128] = {}, clock[128] = {};
  ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof date);
  std::string text = date;
  if (!midnight && ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, sizeof clock) > 0)
    text += std::string(" ") + clock;
  return text;
#else
  std::string text = FormatTm("%x", now);
  if (!midnight)
    text += ' ' + FormatTm("%X", now);
  return text;
#endif
}

void TOrvaneData::BuildHeader(std::uint8_t kind) {
  HeaderLines.clear();
  HeaderLines.push_back(FormatNow());
  HeaderLines.push_back(RequestCaption(kind));
  HeaderLines.push_back(MeterName(MeterKind));
}

bool TOrvaneData::IdentifyMeter() {
  // Called after every byte while the kind is unknown: the length test keeps
  // that constant-time however long the buffer grows.
  if (ReceiveBuffer.size() > LongestIdentifyWord)
    return false;
  for (std::uint8_t i = 0; i < mkUnknown; ++i) {
    if (SameTextAscii(ReceiveBuffer, Meters[i].word)) {
      MeterKind = i;
      ResetBuffer();
      BuildHeader(4);
      return true;
    }
  }
  return false;
}

std::string TOrvaneData::GetValueText() {
  std::string text;
  AppendValueText(text);
  return text;
}

void TOrvaneData::AppendValueText(std::string &out) {
  if (ReceiveBuffer.empty())
    DataState = dsNoData;
  switch (DataState) {
  case dsError:
    out += "Data Error...";
    return;
  case dsNoData:
    out += "No Data Available";
    return;
  default:
    break;
  }
  // Drops the leading CR LF and the trailing CR LF's comma, keeping the final blank.
  const std::size_t n = ReceiveBuffer.size();
  if (n >= 4) {
    out.append(ReceiveBuffer, 2, n - 4);
    out += ReceiveBuffer.back();
  }
}

std::vector<std::string> TOrvaneData::GetValueList() {
  const std::string text = GetValueText();
  std::vector<std::string> values;
  if (text.empty())
    return values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      values.push_back(text.substr(start));
      return values;
    }
    values.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string TOrvaneData::GetExportText() {
  std::string text;
  for (const auto &line : HeaderLines)
    text.append(line).append("\r\n");
  for (auto value : GetValueList()) {
    std::erase(value, ' ');
    text.append(value).append("\r\n");
  }
  return text;
}

void TOrvaneData::CopyToClipboard(IClipboard &clipboard) { clipboard.SetText(GetExportText()); }

void TOrvaneData::SaveExportFile(const std::string &path) { WriteFileReplacing(path, GetExportText()); }

std::string TOrvaneData::CommandText(std::uint8_t kind) {
  return kind < Requests.size() ? std::string(Requests[kind].command) : std::string();
}

std::string TOrvaneData::RequestCaption(std::uint8_t kind) {
  return kind < Requests.size() ? std::string(Requests[kind].caption) : std::string();
}

std::string TOrvaneData::RequestFileStem(std::uint8_t kind) {
  return kind < Requests.size() ? std::string(Requests[kind].stem) : std::string();
}

std::string TOrvaneData::MeterName(std::uint8_t kind) {
  return kind < Meters.size() ? std::string(Meters[kind].name) : std::string();
}

std::string TOrvaneData::MeterTitle(std::uint8_t kind) {
  return kind < Meters.size() ? std::string(Meters[kind].title) : std::string();
}

std::string_view TOrvaneData::IdentifyWord(std::uint8_t kind) { return kind < mkUnknown ? Meters[kind].word : ""; }

} // namespace orvane
