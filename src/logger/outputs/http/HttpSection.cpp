/*
 * Fills one THttpConfig from the keys of the [http] section and reports what is wrong with them.
 * Key handles one line at a time and writes into the shared object, Check then judges the
 * combinations that no single key can show, and so has to run after the last Key. Config hands out
 * that same object as const.
 */
#include "logger/ConfigWords.h"
#include "logger/HostPort.h"
#include "logger/outputs/OutputSection.h"
#include "logger/outputs/http/HttpConfig.h"

namespace orvane {

namespace {

class THttpSection : public IOutputSection {
public:
  void Key(const TSectionKey &key) override {
    const std::string &v = key.Value;
    if (key.Is("listen")) {
      // HOST:PORT, the host as written, an IPv6 address in brackets.
      const auto address = ParseHostPort(v);
      // A host with a colon is taken as IPv6 here; without one it must pass IsIpv4, so
      // "localhost:8080" is refused. Host and Port change only when both tests pass.
      if (!address)
        key.Problem("listen wants HOST:PORT, such as 127.0.0.1:8080, not \"" + v + "\"");
      else if (address->Host.find(':') == std::string::npos && !IsIpv4(address->Host))
        key.Problem("listen wants an address, such as 127.0.0.1 or [::1], not the name \"" + address->Host + "\"");
      else {
        Http->Host = address->Host;
        Http->Port = address->Port;
      }
    } else if (key.Is("cert_file")) {
      Http->CertFile = key.ReadableFile();
    } else if (key.Is("key_file")) {
      Http->KeyFile = key.PrivateFile();
    } else if (key.Is("user")) {
      Http->User = v;
      // Basic credentials are split at their first colon, so a name with one could never match.
      if (v.empty() || v.find(':') != std::string::npos)
        key.Problem("user wants a name without \":\"");
    } else if (key.Is("password_file")) {
      Http->PasswordFile = key.PrivateFile();
    } else if (key.Is("streams")) {
      // Each stream becomes a server thread: 1000 here means 1008 threads with the 8 for other
      // requests.
      if (const auto streams = WholeNumber(v, 1, 1000))
        Http->Streams = *streams;
      else
        key.Problem("streams wants how many event streams to serve at once, 1 to 1000, not \"" + v + "\"");
    } else {
      key.Unknown("listen, streams, cert_file, key_file, user and password_file");
    }
  }

  void Check(const TSectionCheck &check, const TLoggerConfig &) override {
    // A listen line that was given but refused has had its message from Key already, so it gets no
    // second one.
    if (!Http->Enabled() && !check.Given("listen"))
      check.Problem(check.SectionLine, "[http] names no address: give listen = 127.0.0.1:8080");
    check.Together("cert_file", !Http->CertFile.empty(), "key_file", !Http->KeyFile.empty());
    check.Together("user", !Http->User.empty(), "password_file", !Http->PasswordFile.empty());
  }

  std::shared_ptr<const IOutputConfig> Config() const override { return Http; }

private:
  std::shared_ptr<THttpConfig> Http = std::make_shared<THttpConfig>();
};

} // namespace

std::unique_ptr<IOutputSection> NewHttpSection() { return std::make_unique<THttpSection>(); }

} // namespace orvane
