#pragma once

#include "logger/LoggerConfig.h"

#include <memory>
#include <string>

namespace orvane {

// The page, off unless [http] names where it listens.
struct THttpConfig : TOutputConfigOf<THttpConfig> {
  std::string Host; // as written: 127.0.0.1, ::1, 0.0.0.0
  int Port = 0;
  std::string CertFile, KeyFile; // TLS, both or neither
  std::string User, PasswordFile; // a login, both or neither
  int Streams = 16; // event streams served at once: each holds a thread of the server's
  bool Enabled() const { return Port != 0; }
  bool Secure() const { return !CertFile.empty(); }
  bool operator==(const THttpConfig &) const = default;
  TSecretFile SecretFile() const override { return {"password_file", PasswordFile}; }
};

class IOutputSection;
std::unique_ptr<IOutputSection> NewHttpSection();

} // namespace orvane
