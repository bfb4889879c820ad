/*
 * Feeds the page's state from the store and runs the server that is built on both. A stored
 * reading arrives only as a meter's name; the readings themselves are fetched from the position
 * remembered for that meter.
 */
#include "logger/HttpOutput.h"

#include <QFile>

namespace orvane {

THttpOutput::THttpOutput(const THttpConfig &http, std::string password, TReadingStore &store,
                         THttpServer::TAssets assets, QObject *parent)
    : QObject(parent), Http(http), Store(store), Server(http, std::move(password), State, store, std::move(assets)) {}

void THttpOutput::Start() { Server.Start(); }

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
  // Positions of meters no longer configured are dropped here, so one that returns later starts
  // from its newest readings again.
  Seen = std::move(seen);
}

void THttpOutput::ReadingStored(const std::string &meter) {
  const auto found = Seen.find(meter);
  if (found == Seen.end())
    return;
  // Reads until the store has no more, so one call may take several readings, and a later call for
  // one already taken finds nothing.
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

} // namespace orvane
