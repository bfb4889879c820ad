#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The rules of a settings text, applied to the text itself:
// - a section starts at a line whose first non-blank character is "[" and
//   that has a "]" after it; a line without its "]" is no header, and the
//   lines after it stay in the section before;
// - a key line is one with "=" in it; names and values are compared and read
//   without the blanks around them, names without regard to case;
// - the first matching section counts, and in it the first matching key.
// Nothing else has a meaning: comments, odd lines, blank lines, a byte-order
// mark, NUL bytes and each line's ending are kept as they are.
namespace IniText {

// The value of the key, blanks and surrounding quotes dropped, at most 2047 characters.
std::optional<std::string> Read(std::string_view text, std::string_view section, std::string_view key);
// The text with the key set to value (cut at its first line break, without the
// blanks around it, which a read would drop): only that
// line's value changes; a missing key is added at the end of its section, a
// missing section at the end of the text, with the text's own line ending.
std::string Write(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// One line of a settings text, for readers that check every line.
struct TItem {
  enum class TKind { Section, Key, Other } Kind = TKind::Other;
  int Line = 0;        // counted from 1
  std::string Section; // the section's name, or the section the line is in
  std::string Key;     // for a key line: its name, without the blanks around it
  std::string Value;   // for a key line: its value, as Read gives it
  std::string RawValue; // the same with any quotes kept, for readers with rules of their own
  std::string Text;    // for a section or any other line: the line, without the blanks around it
};
// Every line that is not blank, in order.
std::vector<TItem> Items(std::string_view text);

} // namespace IniText

// An INI file read and written key by key, as the private-profile functions
// do: every read looks at the file as it is now, every write reaches the file
// at once and changes nothing but that key, and a missing folder is never
// created.
class TIniFile {
public:
  explicit TIniFile(std::string path) : Path(std::move(path)) {}

  std::string ReadString(const std::string &section, const std::string &key, const std::string &defaultValue) const;
  std::optional<std::int32_t> TryReadInteger(const std::string &section, const std::string &key) const;
  std::int32_t ReadInteger(const std::string &section, const std::string &key, std::int32_t defaultValue) const;

  // Throws std::runtime_error "Unable to write to <path>" when the file cannot be written.
  void WriteString(const std::string &section, const std::string &key, const std::string &value);
  void WriteInteger(const std::string &section, const std::string &key, std::int32_t value);

  const std::string &FileName() const { return Path; }

private:
  std::string Path;
};

} // namespace orvane
