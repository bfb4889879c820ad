#include "logger/outputs/OutputSection.h"

#include "logger/ConfigWords.h"
#include "text/AsciiText.h"

namespace orvane {

bool TSectionKey::Is(std::string_view name) const { return SameTextAscii(Key, name); }

void TSectionKey::Problem(std::string what) const { Problems.push_back({Line, std::move(what)}); }

void TSectionKey::Unknown(std::string_view keys) const {
  Problem("unknown key \"" + Key + "\" in [" + Section + "]: the keys are " + std::string(keys));
}

std::string TSectionKey::ReadableFile() const {
  if (const std::string why = Env.UnreadableReason(Value); !why.empty())
    Problem(Key + ": cannot read " + Value + ": " + why);
  return Value;
}

std::string TSectionKey::PrivateFile() const {
  if (const std::string why = Env.PrivateFileProblem(Value); !why.empty())
    Problem(Key + ": " + why);
  return Value;
}

std::optional<bool> TSectionKey::OnOff() const {
  const auto on = Switch(Value);
  if (!on)
    Problem(Key + " wants on or off, not \"" + Value + "\"");
  return on;
}

int TSectionCheck::Line(const std::string &key) const {
  const auto found = KeyLines.find(key);
  return found == KeyLines.end() ? SectionLine : found->second;
}

void TSectionCheck::Together(const std::string &a, bool hasA, const std::string &b, bool hasB) const {
  if (hasA != hasB)
    Problem(Line(hasA ? a : b), a + " and " + b + " go together");
}

} // namespace orvane
