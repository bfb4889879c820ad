/*
 * Holds the MQTT output's settings, which the connection, topics and discovery texts are made
 * from, and declares the maker of its configuration section.
 */
#pragma once

#include "logger/LoggerConfig.h"

#include <memory>
#include <string>

namespace orvane {

struct TMqttConfig : TOutputConfigOf<TMqttConfig> {
  std::string Broker; // tcp://host:port or ssl://host:port
  int Version = 4;    // MQTT 3.1.1 (4) or 5
  std::string ClientId = "orvane-logger"; // the logger's one connection
  std::string User;
  std::string PasswordFile;
  std::string CaFile, CertFile, KeyFile;
  std::string TopicPrefix = "orvane";
  bool Discovery = true;
  std::string DiscoveryPrefix = "homeassistant";
  int KeepAliveSeconds = 60;

  // The prefix alone decides: without it the connection hands over no TLS options, even with
  // certificate files set, and a failed connect is not probed.
  bool Secure() const { return Broker.starts_with("ssl://") || Broker.starts_with("mqtts://"); }
  bool operator==(const TMqttConfig &) const = default;
  TSecretFile SecretFile() const override { return {"password_file", PasswordFile}; }
};

class IOutputSection;
std::unique_ptr<IOutputSection> NewMqttSection();

} // namespace orvane
