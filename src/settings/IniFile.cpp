#include "settings/IniFile.h"

#include "meter/IntConvert.h"
#include "meter/SafeFile.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <filesystem>
#include <stdexcept>

namespace orvane {

namespace {

constexpr std::size_t MaxTextLength = 2047;

// Loads the file as it is now; a missing file is an empty one.
bool Load(const std::string &path, CSimpleIniA &ini) {
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetSpaces(false);
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    return !error;
  return ini.LoadFile(path.c_str()) >= 0;
}

std::string StripQuotes(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

} // namespace

std::string TIniFile::ReadString(const std::string &section, const std::string &key,
                                 const std::string &defaultValue) const {
  CSimpleIniA ini;
  if (!Load(Path, ini))
    return defaultValue;
  const char *value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!value)
    return defaultValue;
  std::string text = StripQuotes(value);
  if (text.size() > MaxTextLength)
    text.resize(MaxTextLength);
  return text;
}

std::int32_t TIniFile::ReadInteger(const std::string &section, const std::string &key,
                                   std::int32_t defaultValue) const {
  return StrToIntDef(ReadString(section, key, ""), defaultValue);
}

void TIniFile::WriteString(const std::string &section, const std::string &key, const std::string &value) {
  const auto fail = [this] { throw std::runtime_error("Unable to write to " + Path); };
  CSimpleIniA ini;
  if (!Load(Path, ini))
    fail(); // an unreadable file must not be overwritten with only this key
  if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0)
    fail();
  std::string text;
  if (ini.Save(text) < 0)
    fail();
  // One blank line between sections is enough.
  for (auto pos = text.find("\n\n\n"); pos != std::string::npos; pos = text.find("\n\n\n", pos))
    text.erase(pos, 1);
  try {
    WriteFileReplacing(Path, text);
  } catch (const std::runtime_error &) {
    fail();
  }
}

void TIniFile::WriteInteger(const std::string &section, const std::string &key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

} // namespace orvane
