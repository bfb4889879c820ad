#pragma once

#include "logger/LoggerConfig.h"

#include <memory>
#include <string>

namespace orvane {

// Readings written into a database that speaks InfluxDB's line protocol.
struct TInfluxConfig : TOutputConfigOf<TInfluxConfig> {
  std::string Url;      // http://HOST:PORT or https://HOST:PORT, a path before /write kept
  std::string Database; // InfluxDB 1.x and its kind: /write?db=
  std::string Org, Bucket; // InfluxDB 2.x and 3.x: /api/v2/write
  std::string User, PasswordFile; // a login, both or neither
  std::string TokenFile;
  std::string CaFile; // for https, the authority that signed the server's certificate
  std::string Measurement = "orvane";
  bool Gzip = true;
  int Batch = 5000; // readings in one request, at most

  bool Secure() const { return Url.starts_with("https://"); }
  bool operator==(const TInfluxConfig &) const = default;
  TSecretFile SecretFile() const override {
    return TokenFile.empty() ? TSecretFile{"password_file", PasswordFile} : TSecretFile{"token_file", TokenFile};
  }
};

class IOutputSection;
std::unique_ptr<IOutputSection> NewInfluxSection();

} // namespace orvane
