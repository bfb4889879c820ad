#pragma once

#include "logger/Log.h"
#include "logger/Delivery.h"
#include "logger/outputs/influx/InfluxConfig.h"
#include "logger/ReadingOutput.h"
#include "logger/outputs/influx/HttpPoster.h"

#include <QObject>
#include <QTimer>

#include <optional>
#include <string>

namespace orvane {

// Writes every stored reading into a database that speaks InfluxDB's line
// protocol (InfluxDB 1.x, 2.x and 3.x, and others that take its /write or
// /api/v2/write): a point per reading, many in one request, carried by the
// delivery part under the store's mark "influx". A point is keyed by its
// meter, request, kind, labels and the time it was requested, so a reading
// sent again after a restart overwrites itself with the same data: at least
// once becomes once in the database.
//
// A server that cannot be reached, or answers with a server error, is tried
// every second; one that refuses (a login, a database that is not there) is
// tried with a pause doubling up to a minute. Each trouble is logged once,
// and its end.
class TInfluxOutput : public QObject, public IReadingOutput {
  Q_OBJECT
public:
  static constexpr const char *MarkName = "influx";

  // The secret is the password of user, or the token.
  TInfluxOutput(const TInfluxConfig &influx, std::string secret, TReadingStore &store, TLog log,
                QObject *parent = nullptr);
  // Throws with the reason when it cannot write at all.
  void Start() override;
  bool Connected() const { return !Trouble; }
  std::size_t Backlog() const { return Stream.Backlog(); }
  // Told whenever the connection or the backlog changes.
  std::function<void(bool connected, std::size_t backlog)> OnState;

  void SetMeters(const TMeterList &meters) override { Stream.SetMeters(meters); }
  void ReadingStored(const std::string &meter) override { Stream.ReadingStored(meter); }
  void StatusChanged(const std::string &, TMeterStatus) override {}
  void MeterNamed(const std::string &, TMeterKind) override {}
  void Stop(std::function<void()> done) override;

  static constexpr int StopWaitMs = 2000; // for the answer to a request under way

private:
  enum class TTrouble { Unreachable, ServerError, Login, NotThere, Refused };
  std::optional<TDelivery::TTicket> Send(std::vector<TOutgoing> &&batch);
  void Answered(TDelivery::TTicket ticket, std::size_t readings, const THttpPoster::TAnswer &answer);
  void Failed(TTrouble trouble, const std::string &text);
  void ReportState();
  void Stopped();

  const TInfluxConfig Influx;
  const std::string Secret;
  TLog Log;
  THttpPoster Poster;
  TDelivery Stream;
  std::string Host, BasePath;
  int Port = 0;
  bool UseGzip;
  TDelivery::TTicket LastTicket = 0;
  std::optional<TTrouble> Trouble;
  bool Written = false; // since the start or the last trouble
  int RetrySeconds = 1;
  QTimer Retry;
  std::function<void()> OnStopped;
  QTimer StopWait;
};

} // namespace orvane
