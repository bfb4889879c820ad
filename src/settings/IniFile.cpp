#include "settings/IniFile.h"

#include "platform/MachineConfig.h"
#include "platform/SafeFile.h"
#include "text/AsciiText.h"
#include "text/IntConvert.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace orvane {

namespace IniText {

namespace {

constexpr std::size_t MaxTextLength = 2047;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) { return SameTextAscii(Trim(a), Trim(b)); }

std::size_t BodyStart(std::string_view text) { return text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0; }

struct Line {
  std::size_t begin = 0, end = 0; // the content, without the line ending
  std::size_t next = 0;           // where the next line begins
  bool HasEnding() const { return next > end; }
};

class Lines {
public:
  explicit Lines(std::string_view text) : Text(text), Pos(BodyStart(text)) {}
  bool Next(Line &line) {
    if (Pos >= Text.size())
      return false;
    const std::size_t lf = Text.find('\n', Pos);
    line.begin = Pos;
    if (lf == std::string_view::npos) {
      line.end = line.next = Text.size();
    } else {
      line.end = (lf > Pos && Text[lf - 1] == '\r') ? lf - 1 : lf;
      line.next = lf + 1;
    }
    Pos = line.next;
    return true;
  }

private:
  std::string_view Text;
  std::size_t Pos;
};

std::optional<std::string_view> SectionName(std::string_view content) {
  content = TrimLeft(content);
  if (content.empty() || content.front() != '[')
    return std::nullopt;
  const std::size_t close = content.rfind(']');
  if (close == 0 || close == std::string_view::npos)
    return std::nullopt;
  return content.substr(1, close - 1);
}

struct KeyLine {
  std::string_view name;
  std::size_t valueBegin = 0, valueEnd = 0; // offsets in the whole text
};

std::optional<KeyLine> ParseKey(std::string_view text, const Line &line) {
  const std::string_view content = text.substr(line.begin, line.end - line.begin);
  const std::size_t eq = content.find('=');
  if (eq == std::string_view::npos)
    return std::nullopt;
  KeyLine key{content.substr(0, eq), line.begin + eq + 1, line.end};
  while (key.valueBegin < key.valueEnd && IsBlank(text[key.valueBegin]))
    ++key.valueBegin;
  while (key.valueEnd > key.valueBegin && IsBlank(text[key.valueEnd - 1]))
    --key.valueEnd;
  return key;
}

struct Location {
  bool sectionFound = false;
  std::optional<KeyLine> key;
  Line lastOfSection; // its header or its last non-blank line
};

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  Location found;
  Lines lines(text);
  Line line;
  while (lines.Next(line)) {
    const std::string_view content = text.substr(line.begin, line.end - line.begin);
    if (const auto name = SectionName(content)) {
      if (found.sectionFound)
        break; // only the first matching section counts
      if (SameName(*name, section)) {
        found.sectionFound = true;
        found.lastOfSection = line;
      }
      continue;
    }
    if (!found.sectionFound)
      continue;
    if (!Trim(content).empty())
      found.lastOfSection = line;
    if (const auto k = ParseKey(text, line); k && SameName(k->name, key)) {
      found.key = k;
      break;
    }
  }
  return found;
}

std::string_view LineEnding(std::string_view text) {
  const std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos)
    return NativeLineEnding;
  return (lf > 0 && text[lf - 1] == '\r') ? std::string_view("\r\n") : std::string_view("\n");
}

// Whether the body of the text ends in a blank line.
bool EndsBlank(std::string_view text) {
  std::size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n')
    --end;
  if (end > 0 && text[end - 1] == '\r')
    --end;
  const std::size_t lf = text.rfind('\n', end == 0 ? 0 : end - 1);
  const std::size_t begin = (lf == std::string_view::npos || lf >= end) ? BodyStart(text) : lf + 1;
  return Trim(text.substr(begin, end - begin)).empty();
}

std::string ValueOf(std::string_view text, const KeyLine &key) {
  std::string_view value = text.substr(key.valueBegin, key.valueEnd - key.valueBegin);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value.substr(0, MaxTextLength));
}

} // namespace

std::optional<std::string> Read(std::string_view text, std::string_view section, std::string_view key) {
  const Location found = Locate(text, section, key);
  if (!found.key)
    return std::nullopt;
  return ValueOf(text, *found.key);
}

std::vector<TItem> Items(std::string_view text) {
  std::vector<TItem> items;
  std::string section;
  Lines lines(text);
  Line line;
  for (int number = 1; lines.Next(line); ++number) {
    const std::string_view content = text.substr(line.begin, line.end - line.begin);
    if (Trim(content).empty())
      continue;
    TItem item;
    item.Line = number;
    if (const auto name = SectionName(content)) {
      section = std::string(Trim(*name));
      item.Kind = TItem::TKind::Section;
      item.Text = std::string(Trim(content));
    } else if (const auto key = ParseKey(text, line)) {
      item.Kind = TItem::TKind::Key;
      item.Key = std::string(Trim(key->name));
      item.Value = ValueOf(text, *key);
      item.RawValue = std::string(text.substr(key->valueBegin, key->valueEnd - key->valueBegin));
    } else {
      item.Text = std::string(Trim(content));
    }
    item.Section = section;
    items.push_back(std::move(item));
  }
  return items;
}

std::string Write(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  // A line break would end the key's line and start a line of the file's own;
  // blanks around a value are never read back, and kept they would pile up.
  value = Trim(value.substr(0, value.find_first_of("\r\n")));
  const Location found = Locate(text, section, key);
  std::string out;
  out.reserve(text.size() + section.size() + key.size() + value.size() + 16);
  if (found.key) {
    out.append(text.substr(0, found.key->valueBegin)).append(value).append(text.substr(found.key->valueEnd));
    return out;
  }

  const std::string_view eol = LineEnding(text);
  if (found.sectionFound) {
    const Line &after = found.lastOfSection;
    out.append(text.substr(0, after.next));
    if (!after.HasEnding())
      out.append(eol);
    out.append(key).append("=").append(value).append(eol);
    out.append(text.substr(after.next));
    return out;
  }

  out.append(text);
  if (text.size() > BodyStart(text)) {
    if (!text.ends_with('\n'))
      out.append(eol);
    if (!EndsBlank(text))
      out.append(eol); // a blank line before the new section
  }
  out.append("[").append(section).append("]").append(eol);
  out.append(key).append("=").append(value).append(eol);
  return out;
}

} // namespace IniText

namespace {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> Load(const std::string &path) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file)
    return std::nullopt;
  std::string text;
  std::error_code error;
  if (const auto size = std::filesystem::file_size(path, error); !error)
    text.reserve(static_cast<std::size_t>(size));
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    text.append(chunk, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed)
    return std::nullopt;
  return text;
}

} // namespace

std::string TIniFile::ReadString(const std::string &section, const std::string &key,
                                 const std::string &defaultValue) const {
  const auto text = Load(Path);
  if (!text)
    return defaultValue;
  return IniText::Read(*text, section, key).value_or(defaultValue);
}

std::optional<std::int32_t> TIniFile::TryReadInteger(const std::string &section, const std::string &key) const {
  const auto text = Load(Path);
  if (!text)
    return std::nullopt;
  const auto value = IniText::Read(*text, section, key);
  return value ? TryStrToInt(*value) : std::nullopt;
}

std::int32_t TIniFile::ReadInteger(const std::string &section, const std::string &key,
                                   std::int32_t defaultValue) const {
  return TryReadInteger(section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const std::string &section, const std::string &key, const std::string &value) {
  const auto fail = [this] { throw std::runtime_error("Unable to write to " + Path); };
  std::error_code error;
  const bool exists = std::filesystem::exists(Path, error);
  std::string old;
  if (exists) {
    auto text = Load(Path);
    if (!text)
      fail(); // an unreadable file must not be overwritten with only this key
    old = std::move(*text);
  }
  const std::string updated = IniText::Write(old, section, key, value);
  if (exists && updated == old)
    return;
  try {
    WriteFileReplacing(Path, updated);
  } catch (const std::runtime_error &) {
    fail();
  }
}

void TIniFile::WriteInteger(const std::string &section, const std::string &key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

} // namespace orvane
