# The page: the meters, their readings and days, /metrics and an event stream.
orvane_logger_output(Http
  CORE HttpSection.cpp HttpRoutes.cpp PageState.cpp
  OUTPUT HttpOutput.cpp HttpServer.cpp page/page.qrc
  NEEDS civetweb::civetweb)
