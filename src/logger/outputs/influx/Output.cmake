# InfluxDB's line protocol over HTTP(S): a point per reading.
orvane_logger_output(Influx
  CORE InfluxSection.cpp InfluxLines.cpp
  OUTPUT InfluxOutput.cpp HttpPoster.cpp Gzip.cpp
  NEEDS civetweb::civetweb)
