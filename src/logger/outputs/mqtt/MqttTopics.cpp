#include "logger/outputs/mqtt/MqttTopics.h"

#include "meter/ReadingJson.h"

namespace orvane {

std::string TMqttTopics::Reading(const std::string &meter, TRequestKind request) const {
  return Prefix + "/" + meter + "/" + std::string(RequestName(request));
}

std::string TMqttTopics::LoggerId() const {
  std::string id = Prefix;
  for (char &c : id)
    if (c == '/')
      c = '_';
  return id;
}

std::string TMqttTopics::FirstVersionDiscovery(const std::string &meter, TRequestKind request) const {
  return DiscoveryPrefix + "/sensor/" + DeviceId(meter) + "_" + std::string(RequestName(request)) + "/config";
}

} // namespace orvane
