#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// An INI file read and written key by key, as the Windows private-profile
// functions do: every read looks at the file as it is now, every write
// reaches the file at once, names match without regard to case, other
// sections, keys and comments are kept, and a missing folder is never created.
class TIniFile {
public:
  explicit TIniFile(std::string path) : Path(std::move(path)) {}

  // Texts are read up to 2047 characters; surrounding quotes are dropped.
  std::string ReadString(const std::string &section, const std::string &key, const std::string &defaultValue) const;
  std::int32_t ReadInteger(const std::string &section, const std::string &key, std::int32_t defaultValue) const;

  // Throws std::runtime_error "Unable to write to <path>" when the file cannot be written.
  void WriteString(const std::string &section, const std::string &key, const std::string &value);
  void WriteInteger(const std::string &section, const std::string &key, std::int32_t value);

private:
  std::string Path;
};

} // namespace orvane
