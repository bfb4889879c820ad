// Arbitrary settings text and one write: the key reads back as written, a
// second identical write changes no byte, and no other line changes.
#include "settings/IniFile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

// What a read gives back of a written value, from the rules alone.
std::string ReadBack(std::string value) {
  value = value.substr(0, value.find_first_of("\r\n"));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!value.empty() && blank(value.front()))
    value.erase(0, 1);
  while (!value.empty() && blank(value.back()))
    value.pop_back();
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value.substr(0, 2047);
}

// Names as the file might spell them: any case, blanks around.
std::string Spelling(FuzzedDataProvider &input, std::string name) {
  for (char &c : name)
    if (input.ConsumeBool())
      c = static_cast<char>(c ^ 0x20);
  return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  FuzzedDataProvider input(bytes, size);
  static const std::array<const char *, 4> sections{"Position", "Size", "Comport", "Chart"};
  static const std::array<const char *, 5> keys{"Top", "Left", "Width", "Height", "LastPortUsed"};
  const std::string section = Spelling(input, sections[input.ConsumeIntegralInRange<std::size_t>(0, 3)]);
  const std::string key = Spelling(input, keys[input.ConsumeIntegralInRange<std::size_t>(0, 4)]);
  const std::string value = input.ConsumeRandomLengthString(64);
  const std::string text = input.ConsumeRemainingBytesAsString();

  const std::string after = orvane::IniText::Write(text, section, key, value);
  Check(orvane::IniText::Read(after, section, key) == ReadBack(value));
  Check(orvane::IniText::Write(after, section, key, value) == after);

  // What differs lies within one line of the old text (or nothing of it: an insertion).
  const auto prefix = static_cast<std::size_t>(
      std::mismatch(text.begin(), text.end(), after.begin(), after.end()).first - text.begin());
  const auto suffix = static_cast<std::size_t>(
      std::mismatch(text.rbegin(), text.rend() - static_cast<std::ptrdiff_t>(prefix), after.rbegin(),
                    after.rend() - static_cast<std::ptrdiff_t>(prefix))
          .first -
      text.rbegin());
  const std::string changed = text.substr(prefix, text.size() - prefix - suffix);
  Check(changed.find('\n') == std::string::npos);
  return 0;
}
