/*
 * Checks ParseLoggerConfig, which turns configuration text into a TLoggerConfig and reports what
 * is wrong as problems, each with a line number and a message. Files and ports are looked up
 * through a TConfigEnvironment that FakeMachine fills from maps, so the outcome does not depend on
 * the machine that runs the tests. Good texts are checked field by field; bad ones are compared by
 * the line, wording and order of their reports. Many bad texts are Base plus a few lines, so their
 * expected line numbers count on from Base's seven lines, and a change to Base shifts them.
 */
#include "logger/LoggerConfig.h"
#include "logger/outputs/http/HttpConfig.h"
#include "logger/outputs/influx/InfluxConfig.h"
#include "logger/outputs/mqtt/MqttConfig.h"

#include <gtest/gtest.h>

#include <map>

namespace orvane {
namespace {

// Files and ports as a test says they are: readable unless named here.
TConfigEnvironment FakeMachine(std::map<std::string, std::string> unreadable = {},
                               std::map<std::string, std::string> devices = {}) {
  // The three callbacks capture the maps by value because they are called after FakeMachine has
  // returned, when its parameters are gone.
  TConfigEnvironment environment;
  // An empty string stands for "nothing is wrong", so a map entry with an empty reason would count
  // as readable.
  environment.UnreadableReason = [unreadable](const std::string &path) {
    const auto found = unreadable.find(path);
    return found == unreadable.end() ? std::string() : found->second;
  };
  // Unlike UnreadableReason, this puts the path before the reason: for /secret it gives "/secret:
  // Permission denied", which is the tail of the messages expected for password_file and
  // token_file.
  environment.PrivateFileProblem = [unreadable](const std::string &path) {
    const auto found = unreadable.find(path);
    return found == unreadable.end() ? std::string() : path + ": " + found->second;
  };
  // The map is asked first, so even a device path can be made to stand for another device. Only an
  // unmapped name falls through to the rule below, where a path names itself.
  environment.DeviceOf = [devices](const std::string &port) {
    const auto found = devices.find(port);
    if (found != devices.end())
      return found->second;
    return port.find('/') != std::string::npos ? port : std::string(); // an unmapped COM name names no device
  };
  return environment;
}

const char *const Good = "[mqtt]\n"
                         "broker = ssl://broker.lab:8883\n"
                         "version = 5\n"
                         "client_id = greenhouse\n"
                         "user = logger\n"
                         "password_file = /etc/orvanekvx/mqtt.pass\n"
                         "ca_file = /etc/orvanekvx/ca.crt\n"
                         "topic_prefix = lab/orvane\n"
                         "discovery = off\n"
                         "\n"
                         "; where the readings are kept\n"
                         "[store]\n"
                         "folder = /var/lib/orvanekvx/readings\n"
                         "[meter par-1]\n"
                         "port = COM3\n"
                         "unit.daily = MJ/m²\n"
                         "daily = 00:05\n"
                         "sample = 60\n"
                         "30min = on\n"
                         "unit.sample = W/m²\n"
                         "label.site = bay \"2\"\n"
                         "[meter soil]\n"
                         "port = /dev/serial/by-id/usb-FTDI_A1-if00-port0\n"
                         "daily = 23:59\n";

TEST(LoggerConfig, ReadsEverySettingOfACompleteFile) {
  std::vector<TConfigProblem> problems;
  const TLoggerConfig config = ParseLoggerConfig(Good, FakeMachine(), problems);
  // The streamed part is evaluated only when the assertion fails, so front() is reached only if
  // there is a problem to show.
  ASSERT_TRUE(problems.empty()) << problems.front().Line << ": " << problems.front().What;
  // This must be an ASSERT, since the code below indexes Outputs and dereferences the MQTT
  // settings.
  ASSERT_EQ(config.Outputs.size(), 1u);
  EXPECT_EQ(config.Outputs[0].Name, "mqtt");
  const TMqttConfig &mqtt = *config.Output<TMqttConfig>();
  EXPECT_EQ(mqtt.Broker, "ssl://broker.lab:8883");
  EXPECT_EQ(mqtt.Version, 5);
  EXPECT_EQ(mqtt.ClientId, "greenhouse");
  EXPECT_EQ(mqtt.User, "logger");
  EXPECT_EQ(mqtt.PasswordFile, "/etc/orvanekvx/mqtt.pass");
  EXPECT_EQ(mqtt.CaFile, "/etc/orvanekvx/ca.crt");
  EXPECT_EQ(mqtt.TopicPrefix, "lab/orvane");
  EXPECT_FALSE(mqtt.Discovery);
  EXPECT_EQ(config.StoreFolder, "/var/lib/orvanekvx/readings");
  ASSERT_EQ(config.Meters.size(), 2u);
  const TMeterConfig &par = config.Meters[0];
  EXPECT_EQ(par.Name, "par-1");
  // Line is where the section's heading stands, which later messages about the whole meter refer
  // to.
  EXPECT_EQ(par.Line, 14);
  EXPECT_EQ(par.Port, "COM3");
  // The plans are expected in the order sample, 30 minutes, daily, although the file gives daily
  // first. The first number is the sample interval in seconds and the second the time of day in
  // minutes after midnight, so 00:05 becomes 5. A number that does not apply is 0, and a request
  // without a unit key has an empty unit.
  EXPECT_EQ(par.Requests, (std::vector<TRequestPlan>{
                              {rkSample, 60, 0, "W/m²"}, {rkThirtyMinAvg, 0, 0, ""}, {rkDailyTotals, 0, 5, "MJ/m²"}}));
  // The value does not begin with a quote, so the quotes around the 2 belong to the label and
  // stay.
  EXPECT_EQ(par.Labels, (TLabels{{"site", "bay \"2\""}}));
  // 23:59 is 23 * 60 + 59 = 1439, the last minute a daily time can name.
  EXPECT_EQ(config.Meters[1].Requests, (std::vector<TRequestPlan>{{rkDailyTotals, 0, 23 * 60 + 59, ""}}));
}

// The smallest good file, which each case below spoils in one way.
const std::string Base = "[mqtt]\nbroker = tcp://127.0.0.1:1883\n[store]\nfolder = /srv/readings\n[meter a]\nport = COM1\nsample = 10\n";

TEST(LoggerConfig, ThePageIsOffUnlessHttpNamesAnAddress) {
  std::vector<TConfigProblem> problems;
  // Base has no [http] section, and Output answers that with a null pointer rather than with
  // default settings.
  EXPECT_EQ(ParseLoggerConfig(Base, FakeMachine(), problems).Output<THttpConfig>(), nullptr);
  // An IPv6 address needs its brackets to set its own colons apart from the one before the port:
  // "[::1]:8443" must split into host "::1", without brackets, and port 8443.
  const struct {
    const char *listen;
    const char *host;
    int port;
  } cases[] = {{"127.0.0.1:8080", "127.0.0.1", 8080}, {"[::1]:8443", "::1", 8443}, {"0.0.0.0:80", "0.0.0.0", 80}};
  for (const auto &c : cases) {
    // The login is given as a pair because user without password_file is a problem of its own,
    // which would spoil the check for an empty list.
    const TLoggerConfig config = ParseLoggerConfig(
        Base + "[http]\nlisten = " + c.listen + "\nuser = me\npassword_file = /p\n", FakeMachine(), problems);
    // The next line dereferences the pointer, so a missing output has to end the test here.
    ASSERT_NE(config.Output<THttpConfig>(), nullptr);
    const THttpConfig &http = *config.Output<THttpConfig>();
    EXPECT_TRUE(problems.empty()) << c.listen << ": " << (problems.empty() ? "" : problems.front().What);
    EXPECT_EQ(http.Host, c.host);
    EXPECT_EQ(http.Port, c.port);
    EXPECT_EQ(http.User, "me");
    // No cert_file and key_file are given, so the page must not claim to be served over TLS.
    EXPECT_FALSE(http.Secure());
  }
}

TEST(LoggerConfig, InfluxAloneIsEnoughAndReadsEveryKey) {
  std::vector<TConfigProblem> problems;
  // There is no [mqtt] section, so this text also shows that one output of another kind is enough.
  // It uses the org and bucket form with a token; adding database would make it invalid. The
  // ca_file line has to stay, since an https url without it is a problem.
  const TLoggerConfig config = ParseLoggerConfig("[influx]\n"
                                                 "url = https://[::1]:8086/influx\n"
                                                 "org = lab\n"
                                                 "bucket = readings\n"
                                                 "token_file = /etc/orvanekvx/influx.token\n"
                                                 "ca_file = /etc/orvanekvx/ca.crt\n"
                                                 "measurement = greenhouse\n"
                                                 "gzip = off\n"
                                                 "batch = 100\n"
                                                 "[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n",
                                                 FakeMachine(), problems);
  ASSERT_TRUE(problems.empty()) << problems.front().Line << ": " << problems.front().What;
  EXPECT_EQ(config.Output<TMqttConfig>(), nullptr);
  ASSERT_NE(config.Output<TInfluxConfig>(), nullptr);
  const TInfluxConfig &influx = *config.Output<TInfluxConfig>();
  // The bracketed host and the path after the port must both survive unchanged. A path is allowed
  // here, while a query such as "?db=a" is refused in the table of problems below.
  EXPECT_EQ(influx.Url, "https://[::1]:8086/influx");
  // Secure is expected to follow from the https scheme; no other key in the section asks for it.
  EXPECT_TRUE(influx.Secure());
  EXPECT_EQ(influx.Org, "lab");
  EXPECT_EQ(influx.Bucket, "readings");
  EXPECT_EQ(influx.TokenFile, "/etc/orvanekvx/influx.token");
  EXPECT_EQ(influx.CaFile, "/etc/orvanekvx/ca.crt");
  EXPECT_EQ(influx.Measurement, "greenhouse");
  EXPECT_FALSE(influx.Gzip);
  EXPECT_EQ(influx.Batch, 100);
}

TEST(LoggerConfig, ACommentAfterABlankEndsTheValue) {
  // A ";" or "#" opens a comment only after a blank, so "bay;2" stays whole, while a value that
  // begins with one is empty. Quotes around the whole value are taken off and protect what is
  // inside. Quotes further in protect it too but are kept, as in bay "north ;2". A quote that is
  // never closed protects nothing: "unclosed ; quote is cut at the blank, and the apostrophe in
  // O'Brien does not hide the comment after it.
  const struct {
    const char *line;
    const char *label;
  } cases[] = {
      {"label.x = north   ; where it stands", "north"},
      {"label.x = north\t# where it stands", "north"},
      {"label.x = ; nothing but a comment", ""},
      {"label.x = bay;2", "bay;2"},
      {"label.x = bay#2", "bay#2"},
      {"label.x = \"north ; bay\"  ; quoted", "north ; bay"},
      {"label.x = 'a # b'", "a # b"},
      {"label.x = \"unclosed ; quote", "\"unclosed"},
      {"label.x = bay \"north ;2\"", "bay \"north ;2\""},
      {"label.x = bay \"north ;2\"  ; and a comment", "bay \"north ;2\""},
      {"label.x = O'Brien ; his", "O'Brien"},
  };
  for (const auto &c : cases) {
    std::vector<TConfigProblem> problems;
    // Base ends inside [meter a], so the appended line becomes a label of that meter.
    const TLoggerConfig config = ParseLoggerConfig(Base + c.line + "\n", FakeMachine(), problems);
    EXPECT_TRUE(problems.empty()) << c.line;
    // Indexing Meters below needs this to stop the test if the meter was dropped.
    ASSERT_EQ(config.Meters.size(), 1u);
    EXPECT_EQ(config.Meters[0].Labels, (TLabels{{"x", c.label}})) << c.line;
  }
}

// Each row expects its full list of reports, so a row also shows which follow-up messages must
// stay away. A bad port, broker or url is reported once and not again as missing, and a repeated
// meter draws only the report at its heading. A bad request value is different: "sample = 0"
// counts as no request, so the meter is then also said to ask for nothing.
TEST(LoggerConfig, ReportsEachProblemAtItsLine) {
  const struct {
    // This is a std::string because one row holds a NUL character. A plain literal would end there
    // when converted, so the row joins it in with std::string(1, '\0'). The message shows the NUL
    // as "?", while the 0x7F in the next row is expected unchanged.
    std::string text;
    std::vector<std::pair<int, std::string>> expected;
  } cases[] = {
      {Base + "colour = red\n", {{8, "unknown key \"colour\" in [meter a]: the keys are port, sample, 30min, daily, unit.REQUEST and label.NAME"}}},
      {Base + "[meter b]\nport = COM2\nsample = 0\n", {{10, "sample wants a number of seconds from 1 to 86400, not \"0\""}, {8, "[meter b] asks for nothing: give sample = SECONDS, 30min = on or daily = HH:MM"}}},
      {Base + "[meter b]\nport = COM2\nsample = 10s\n", {{10, "sample wants a number of seconds from 1 to 86400, not \"10s\""}, {8, "[meter b] asks for nothing: give sample = SECONDS, 30min = on or daily = HH:MM"}}},
      {Base + "[meter b]\nport = COM2\ndaily = 24:00\n30min = maybe\n", {{10, "daily wants a time of day as HH:MM, 00:00 to 23:59, not \"24:00\""}, {11, "30min wants on or off, not \"maybe\""}, {8, "[meter b] asks for nothing: give sample = SECONDS, 30min = on or daily = HH:MM"}}},
      {Base + "[meter b]\nport = com1\nsample = 5\n", {{9, "meter \"b\" and meter \"a\" (line 6) are on one port, COM1"}}},
      {Base + "[meter b]\nport = COMX\nsample = 5\n", {{9, "port wants a COM name such as COM3 or a device path, not \"COMX\""}}},
      {Base + "[meter b]\nsample = 5\n", {{8, "[meter b] has no port"}}},
      {Base + "[meter a]\nport = COM2\n", {{8, "meter \"a\" is defined twice (first at line 5)"}}},
      {Base + "[meter A-1]\nport = COM2\nsample = 5\n[meter a_1]\nport = COM3\nsample = 5\n", {{11, "meter \"a_1\" and meter \"A-1\" (line 8) would share topics and Home Assistant ids: give names that differ in more than \"-\" and \"_\""}}},
      {Base + "unit.daily = kWh\n", {{8, "unit.daily is given, but [meter a] does not ask for daily"}}},
      {Base + "unit.sample = \n", {{8, "unit.sample wants the unit its values are in, such as W/m² or °C, at most 32 bytes"}}},
      {Base + "unit.hourly = kWh\n", {{8, "unknown key \"unit.hourly\" in [meter a]: the keys are port, sample, 30min, daily, unit.REQUEST and label.NAME"}}},
      {Base + "[meter a b]\n", {{8, "the meter name \"a b\" may hold only letters, digits, \"-\" and \"_\", at most 64 of them"}}},
      {Base + "sample = 20\n", {{8, "\"sample\" is given twice (first at line 7)"}}},
      {Base + "[serial]\nspeed = 9600\n", {{8, "unknown section [serial]: sections are [mqtt], [influx], [http], [store] and [meter NAME]"}}},
      {Base + "[http]\nlisten = localhost\n", {{9, "listen wants HOST:PORT, such as 127.0.0.1:8080, not \"localhost\""}}},
      {Base + "[http]\nlisten = 1.2.3.4.5:8080\n", {{9, "listen wants an address, such as 127.0.0.1 or [::1], not the name \"1.2.3.4.5\""}}},
      {Base + "[http]\nlisten = localhost:8080\n", {{9, "listen wants an address, such as 127.0.0.1 or [::1], not the name \"localhost\""}}},
      {Base + "[http]\nlisten = 127.0.0.1:80800\n", {{9, "listen wants HOST:PORT, such as 127.0.0.1:8080, not \"127.0.0.1:80800\""}}},
      {Base + "[http]\nlisten = 127.0.0.1:8080\nuser = admin\n", {{10, "user and password_file go together"}}},
      {Base + "[http]\nlisten = 127.0.0.1:8080\ncert_file = /etc/page.crt\n", {{10, "cert_file and key_file go together"}}},
      {Base + "[http]\nlisten = 127.0.0.1:8080\ndocument_root = /\n", {{10, "unknown key \"document_root\" in [http]: the keys are listen, streams, cert_file, key_file, user and password_file"}}},
      {Base + "[http]\nlisten = 127.0.0.1:8080\nstreams = 0\n", {{10, "streams wants how many event streams to serve at once, 1 to 1000, not \"0\""}}},
      {Base + "just words\n", {{8, "\"just words\" is neither a [section] nor a key = value line"}}},
      {Base + "[meter b] ; the old one [2]\nport = COM2\nsample = 5\n[meter c] spare\n", {{11, "\"[meter c] spare\" is no section: a section's name ends at its \"]\", and only a comment may follow"}}},
      {"[mqtt]\nbroker = tcp://x:1883\ntopic_prefix = lab" + std::string(1, '\0') + "x\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{3, "topic_prefix wants a topic without +, # or a leading or trailing /, not \"lab?x\""}}},
      {"[mqtt]\nbroker = tcp://x:1883\ntopic_prefix = lab\x7fx\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{3, "topic_prefix wants a topic without +, # or a leading or trailing /, not \"lab\x7fx\""}}},
      {"top = 1\n" + Base, {{1, "\"top\" stands before any section"}}},
      {"[mqtt]\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{1, "[mqtt] names no broker: give broker = tcp://HOST:1883 or ssl://HOST:8883"}}},
      {"[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{1, "there is no output: give [mqtt], [influx] or [http], where the readings go"}}},
      {"[mqtt]\nbroker = http://x:80\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{2, "broker wants tcp://HOST:PORT or ssl://HOST:PORT, not \"http://x:80\""}}},
      {"[mqtt]\nbroker = tcp://x:70000\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{2, "broker wants tcp://HOST:PORT or ssl://HOST:PORT, not \"tcp://x:70000\""}}},
      {"[mqtt]\nbroker = ssl://x:8883\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{2, "an ssl:// broker needs ca_file, the certificate authority that signed its certificate"}}},
      {"[mqtt]\nbroker = tcp://x:1883\nversion = 3\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{3, "version wants 3.1.1 or 5, not \"3\""}}},
      {"[mqtt]\nbroker = tcp://x:1883\nversion = 4\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{3, "version wants 3.1.1 or 5, not \"4\""}}},
      {"[mqtt]\nbroker = tcp://x:1883\npassword_file = /p\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{3, "password_file needs user"}}},
      {"[mqtt]\nbroker = tcp://x:1883\nuser = u\npassword_file = /secret\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{4, "password_file: /secret: Permission denied"}}},
      {"[mqtt]\nbroker = ssl://x:8883\nca_file = /missing.crt\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{3, "ca_file: cannot read /missing.crt: No such file or directory"}}},
      {"[mqtt]\nbroker = tcp://x:1883\ntopic_prefix = a/#\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{3, "topic_prefix wants a topic without +, # or a leading or trailing /, not \"a/#\""}}},
      {"[mqtt]\nbroker = tcp://x:1883\n[meter a]\nport = COM1\nsample = 1\n", {{1, "there is no [store] section: it names the folder where readings are kept"}}},
      {"[mqtt]\nbroker = tcp://x:1883\n[store]\nfolder = /srv\n", {{1, "there is no [meter NAME] section: the logger has nothing to read"}}},
      {"[influx]\nurl = http://db:8086\ndatabase = lab\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\nlabel.kind = soil\n", {{6, "[meter a] has the label kind, which [influx] writes as a tag of its own: give it another name"}}},
      {"[influx]\ndatabase = lab\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{1, "[influx] names no url: give url = http://HOST:8086"}}},
      {"[influx]\nurl = udp://db:8089\ndatabase = lab\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{2, "url wants http://HOST:PORT or https://HOST:PORT, not \"udp://db:8089\""}}},
      {"[influx]\nurl = http://db:8086/x?db=a\ndatabase = lab\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{2, "url wants http://HOST:PORT or https://HOST:PORT, not \"http://db:8086/x?db=a\""}}},
      {"[influx]\nurl = http://db:8086\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{1, "[influx] wants either database (InfluxDB 1.x) or org and bucket (2.x and 3.x)"}}},
      {"[influx]\nurl = http://db:8086\ndatabase = lab\nbucket = b\norg = o\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{1, "[influx] wants either database (InfluxDB 1.x) or org and bucket (2.x and 3.x)"}}},
      {"[influx]\nurl = http://db:8086\nbucket = b\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{3, "bucket needs org"}}},
      {"[influx]\nurl = http://db:8086\ndatabase = lab\nuser = u\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{4, "user and password_file go together"}}},
      {"[influx]\nurl = http://db:8086\norg = o\nbucket = b\ntoken_file = /secret\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{5, "token_file: /secret: Permission denied"}}},
      {"[influx]\nurl = http://db:8086\ndatabase = lab\nuser = u\npassword_file = /p\ntoken_file = /t\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{6, "token_file and user are two logins: give one"}}},
      {"[influx]\nurl = https://db:8086\ndatabase = lab\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{2, "an https:// url needs ca_file, the certificate authority that signed the server's certificate"}}},
      {"[influx]\nurl = http://db:8086\ndatabase = lab\nca_file = /ca.crt\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{4, "ca_file needs an https:// url"}}},
      {"[influx]\nurl = http://db:8086\ndatabase = lab\nbatch = 0\nmeasurement = a b\ngzip = maybe\nprecision = s\n[store]\nfolder = /srv\n[meter a]\nport = COM1\nsample = 1\n", {{4, "batch wants how many readings to write in one request, 1 to 100000, not \"0\""}, {5, "measurement may hold only letters, digits, \"-\" and \"_\", at most 64 of them"}, {6, "gzip wants on or off, not \"maybe\""}, {7, "unknown key \"precision\" in [influx]: the keys are url, database, org, bucket, user, password_file, token_file, ca_file, measurement, gzip and batch"}}},
  };
  // One machine serves every row, with two unreadable files and no known devices. DeviceOf
  // therefore gives an empty string for each COM name, so the clash of "com1" with "COM1" has to
  // be found by comparing names without regard to case. Two empty devices must not count as the
  // same port, or the row with COM1, COM2 and COM3 would report a clash it does not expect.
  const auto machine = FakeMachine({{"/secret", "Permission denied"}, {"/missing.crt", "No such file or directory"}});
  for (const auto &c : cases) {
    // A fresh list for each row keeps the reports of one text out of the next comparison.
    std::vector<TConfigProblem> problems;
    // The returned configuration is dropped on purpose: for a bad text only the reports are
    // checked.
    ParseLoggerConfig(c.text, machine, problems);
    // The problems are copied into pairs because pairs can be compared and printed by the test
    // library, so one check covers count, order, lines and wording.
    std::vector<std::pair<int, std::string>> got;
    for (const auto &p : problems)
      got.emplace_back(p.Line, p.What);
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(LoggerConfig, TwoNamesOfOneDeviceAreOnePort) {
  const std::string text = Base + "[meter b]\nport = /dev/serial/by-id/usb-x\nsample = 5\n";
  std::vector<TConfigProblem> problems;
  // Both names map to /dev/ttyUSB0. The by-id path contains a slash and would otherwise stand for
  // itself, so its map entry is what makes the two ports one.
  ParseLoggerConfig(text, FakeMachine({}, {{"COM1", "/dev/ttyUSB0"}, {"/dev/serial/by-id/usb-x", "/dev/ttyUSB0"}}),
                    problems);
  // A second report would be a failure as well, and an empty list must not be indexed below.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Line, 9);
  EXPECT_EQ(problems[0].What, "meter \"b\" and meter \"a\" (line 6) are on one port, /dev/ttyUSB0");
}

} // namespace
} // namespace orvane
