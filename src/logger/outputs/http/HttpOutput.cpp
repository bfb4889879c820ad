#include "logger/outputs/http/HttpOutput.h"

#include "logger/HostPort.h"
#include "logger/outputs/Outputs.h"

#include <QFile>

#include <filesystem>

namespace orvane {

THttpOutput::THttpOutput(const THttpConfig &http, std::string password, TReadingStore &store,
                         THttpServer::TAssets assets, TLog log, QObject *parent)
    : QObject(parent), Http(http), Store(store), Log(std::move(log)),
      Server(http, std::move(password), State, store, std::move(assets)) {}

void THttpOutput::Start() {
  Server.Start();
  Log("the page: " + std::string(Http.Secure() ? "https" : "http") + "://" + HostPortText(Http.Host, Port()) + "/");
}

void THttpOutput::SetMeters(const TMeterList &meters) {
  State.SetMeters(meters);
  std::map<std::string, TStorePosition> seen;
  for (const auto &meter : meters) {
    const auto found = Seen.find(meter->Name);
    if (found != Seen.end()) {
      seen[meter->Name] = found->second;
      continue;
    }
    // A meter new to the page: its newest readings from the store.
    seen[meter->Name] = Store.End(meter->Name);
    for (const auto &reading : Store.Latest(meter->Name, RequestsOf(*meter)))
      State.Known(meter->Name, reading);
  }
  Seen = std::move(seen);
}

void THttpOutput::ReadingStored(const std::string &meter) {
  const auto found = Seen.find(meter);
  if (found == Seen.end())
    return;
  while (auto next = Store.Next(meter, found->second)) {
    found->second = next->End;
    State.Reading(meter, next->Reading);
  }
}

void THttpOutput::Stop(std::function<void()> done) {
  Server.Stop();
  done();
}

THttpServer::TAssets THttpOutput::Assets(const std::string &chartJsFile) {
  const auto resource = [](const char *name) {
    QFile file(QString(":/page/") + name);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
  };
  return {resource("index.html"), resource("page.js"), resource("page.css"), resource("favicon.ico"), chartJsFile};
}

std::unique_ptr<IReadingOutput> MakeHttpOutput(const IOutputConfig &config, TOutputServices &services) {
  if (std::error_code error; !std::filesystem::exists(services.ChartJsFile, error))
    services.Log("the page shows no charts: the charting library is not at " + services.ChartJsFile +
                 " (on Debian: libjs-chart.js)");
  return std::make_unique<THttpOutput>(dynamic_cast<const THttpConfig &>(config), services.Secret, services.Store,
                                       THttpOutput::Assets(services.ChartJsFile), services.Log);
}

} // namespace orvane
