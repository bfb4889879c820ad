/*
 * Turns a severity into its syslog priority prefix; anything but error or warning gets "<6>".
 */
#include "logger/Log.h"

namespace orvane {

const char *JournalPrefix(TSeverity severity) {
  switch (severity) {
  case TSeverity::Error:
    return "<3>";
  case TSeverity::Warning:
    return "<4>";
  case TSeverity::Information:
    break;
  }
  return "<6>";
}

} // namespace orvane
