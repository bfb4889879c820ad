/*
 * Reads the [influx] settings into a TInfluxConfig and reports what is wrong with them. Key takes
 * one key at a time, stores its value and judges it alone. Check then judges the settings against
 * each other and against the meters' labels, so it has to run after the last Key. Both work on the
 * one shared object that Config hands out.
 */
#include "logger/ConfigWords.h"
#include "logger/HostPort.h"
#include "logger/outputs/OutputSection.h"
#include "logger/outputs/influx/InfluxConfig.h"
#include "logger/outputs/influx/InfluxLines.h"
#include "text/AsciiText.h"

#include <algorithm>

namespace orvane {

namespace {

// http:// or https://, a host and port, and perhaps a path the server is under.
bool IsHttpUrl(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!url.starts_with(scheme))
      continue;
    const std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
    // "?" and "#" are refused because the output appends "/write?db=" or its like to this path,
    // which would then land inside a query or a fragment.
    return ParseHostPort(rest.substr(0, slash)).has_value() &&
           path.find_first_of("?# \t\"") == std::string_view::npos && IsAscii(path) && IsPrintable(path);
  }
  return false;
}

class TInfluxSection : public IOutputSection {
public:
  void Key(const TSectionKey &key) override {
    const std::string &v = key.Value;
    if (key.Is("url")) {
      // Stored even when it is wrong: Check then sees a url and goes on to its other tests, so
      // more problems are told in one go.
      Influx->Url = v;
      if (!IsHttpUrl(v))
        key.Problem("url wants http://HOST:PORT or https://HOST:PORT, not \"" + v + "\"");
    } else if (key.Is("database") || key.Is("org") || key.Is("bucket")) {
      (key.Is("database") ? Influx->Database : key.Is("org") ? Influx->Org : Influx->Bucket) = v;
      if (v.empty() || !IsAscii(v) || !IsPrintable(v))
        key.Problem(key.Key + " wants a name");
    } else if (key.Is("user")) {
      Influx->User = v;
      // HTTP Basic joins user and password with ":", so a colon in the name would move the place
      // where the password begins.
      if (v.empty() || v.find(':') != std::string::npos)
        key.Problem("user wants a name without \":\"");
    } else if (key.Is("password_file")) {
      Influx->PasswordFile = key.PrivateFile();
    } else if (key.Is("token_file")) {
      Influx->TokenFile = key.PrivateFile();
    } else if (key.Is("ca_file")) {
      Influx->CaFile = key.ReadableFile();
    } else if (key.Is("measurement")) {
      Influx->Measurement = v;
      if (!IsPlainName(v))
        key.Problem("measurement may hold only letters, digits, \"-\" and \"_\", at most 64 of them");
    } else if (key.Is("gzip")) {
      if (const auto on = key.OnOff())
        Influx->Gzip = *on;
    } else if (key.Is("batch")) {
      if (const auto readings = WholeNumber(v, 1, 100000))
        Influx->Batch = *readings;
      else
        key.Problem("batch wants how many readings to write in one request, 1 to 100000, not \"" + v + "\"");
    } else {
      key.Unknown("url, database, org, bucket, user, password_file, token_file, ca_file, measurement, gzip and batch");
    }
  }

  void Check(const TSectionCheck &check, const TLoggerConfig &whole) override {
    const TInfluxConfig &influx = *Influx;
    if (influx.Url.empty()) {
      // An empty url that was given has already been reported by Key, as IsHttpUrl fails on it.
      // Without a url the rest is not checked.
      if (!check.Given("url"))
        check.Problem(check.SectionLine, "[influx] names no url: give url = http://HOST:8086");
      return;
    }
    // Equal means both empty or both set, and exactly one is wanted: database "lab" without a
    // bucket compares false with true and passes.
    if (influx.Database.empty() == influx.Bucket.empty())
      check.Problem(check.SectionLine, "[influx] wants either database (InfluxDB 1.x) or org and bucket (2.x and 3.x)");
    if (!influx.Bucket.empty() && influx.Org.empty())
      check.Problem(check.Line("bucket"), "bucket needs org");
    if (!influx.Org.empty() && influx.Bucket.empty())
      check.Problem(check.Line("org"), "org needs bucket");
    check.Together("user", !influx.User.empty(), "password_file", !influx.PasswordFile.empty());
    // With both given, the output would send the token and leave the user out.
    if (!influx.TokenFile.empty() && !influx.User.empty())
      check.Problem(check.Line("token_file"), "token_file and user are two logins: give one");
    if (influx.Secure() && influx.CaFile.empty())
      check.Problem(check.Line("url"),
                    "an https:// url needs ca_file, the certificate authority that signed the server's certificate");
    if (!influx.CaFile.empty() && !influx.Secure())
      check.Problem(check.Line("ca_file"), "ca_file needs an https:// url");
    // Labels become tags beside these: one of those names would take their place.
    for (const auto &meter : whole.Meters)
      for (const auto &[label, value] : meter.Labels)
        for (std::string_view tag : InfluxTags)
          if (SameTextAscii(label, tag))
            check.Problem(meter.Line, "[meter " + meter.Name + "] has the label " + label +
                                          ", which [influx] writes as a tag of its own: give it another name");
  }

  // This is the object Key writes to, not a copy: a later Key call would show through the pointer.
  std::shared_ptr<const IOutputConfig> Config() const override { return Influx; }

private:
  std::shared_ptr<TInfluxConfig> Influx = std::make_shared<TInfluxConfig>();
};

} // namespace

std::unique_ptr<IOutputSection> NewInfluxSection() { return std::make_unique<TInfluxSection>(); }

} // namespace orvane
