# MQTT: readings, statuses and Home Assistant's discovery, to a broker.
orvane_logger_output(Mqtt
  CORE MqttSection.cpp MqttTopics.cpp HomeAssistant.cpp
  OUTPUT MqttOutput.cpp MqttConnection.cpp BrokerProblem.cpp TlsProbe.cpp
  NEEDS eclipse-paho-mqtt-c::paho-mqtt3as OpenSSL::SSL)
