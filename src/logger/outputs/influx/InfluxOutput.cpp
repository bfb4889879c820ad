/*
 * Turns batches of stored readings into HTTP write requests and decides from each answer what
 * happens next. Stream calls Send with a batch, Send posts it through Poster, and Answered either
 * acknowledges the ticket, reopens the stream at once with smaller batches or without gzip, or
 * goes to Failed, which closes the stream until the Retry timer opens it again. Trouble holds the
 * present failure and drives both the log and the reported state. Stop gives a request under way
 * up to StopWaitMs, and Stopped then calls the caller's callback.
 */
#include "logger/outputs/influx/InfluxOutput.h"

#include "logger/HostPort.h"
#include "logger/outputs/Outputs.h"
#include "logger/outputs/influx/InfluxLines.h"
#include "logger/outputs/influx/Gzip.h"

#include <QByteArray>

namespace orvane {

namespace {
constexpr int MaxRetrySeconds = 60;

// Names go into the query string, where a raw "&" or space would break the parameters: "my lab"
// becomes "my%20lab".
std::string Encoded(const std::string &text) {
  return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// Gives either nothing or text starting with ": ", so it can be appended to a log message as it
// is. Line ends at the back go first; a body of 512 bytes without them comes out as its first 200
// and "...".
std::string Excerpt(std::string body) {
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
    body.pop_back();
  if (body.size() > 200)
    body = body.substr(0, 200) + "...";
  return body.empty() ? "" : ": " + body;
}
} // namespace

TInfluxOutput::TInfluxOutput(const TInfluxConfig &influx, std::string secret, TReadingStore &store, TLog log,
                             QObject *parent)
    : QObject(parent), Influx(influx), Secret(std::move(secret)), Log(std::move(log)),
      Stream(store, {MarkName, "", 1, static_cast<std::size_t>(influx.Batch)},
             [this](std::vector<TOutgoing> &&batch) { return Send(std::move(batch)); }),
      UseGzip(influx.Gzip) {
  const std::string rest = Influx.Url.substr(Influx.Url.find("://") + 3);
  const std::size_t slash = rest.find('/');
  if (const auto address = ParseHostPort(rest.substr(0, slash))) {
    Host = address->Host;
    Port = address->Port;
  }
  BasePath = slash == std::string::npos ? "" : rest.substr(slash);
  while (!BasePath.empty() && BasePath.back() == '/')
    BasePath.pop_back();
  Stream.OnBacklog = [this](std::size_t) { ReportState(); };
  Retry.setSingleShot(true);
  connect(&Retry, &QTimer::timeout, this, [this] { Stream.Opened(); });
  StopWait.setSingleShot(true);
  connect(&StopWait, &QTimer::timeout, this, &TInfluxOutput::Stopped);
}

void TInfluxOutput::Start() {
#ifndef ORVANE_CIVETWEB_TLS
  if (Influx.Secure())
    throw std::runtime_error("[influx] cannot use https: this orvane-logger was built with the system's CivetWeb, "
                             "which cannot check the server's certificate; build it with CivetWeb's source (see the "
                             "README), or use http on a trusted network");
#endif
  Stream.Opened();
}

void TInfluxOutput::ReportState() {
  if (OnState)
    OnState(Connected(), Stream.Backlog());
}

std::optional<TDelivery::TTicket> TInfluxOutput::Send(std::vector<TOutgoing> &&batch) {
  std::string lines;
  for (const auto &out : batch)
    AppendInfluxPoint(lines, Influx.Measurement, out.Reading, out.Meter->Name, out.Meter->Labels);
  THttpPoster::TRequest request;
  request.Host = Host;
  request.Port = Port;
  request.Tls = Influx.Secure();
  request.CaFile = Influx.CaFile;
  request.Target = BasePath + (Influx.Database.empty()
                                   ? "/api/v2/write?org=" + Encoded(Influx.Org) + "&bucket=" + Encoded(Influx.Bucket)
                                   : "/write?db=" + Encoded(Influx.Database)) +
                   "&precision=ms";
  request.Headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  if (!Influx.TokenFile.empty())
    request.Headers.emplace_back("Authorization", "Token " + Secret);
  else if (!Influx.User.empty())
    request.Headers.emplace_back("Authorization",
                                 "Basic " + QByteArray::fromStdString(Influx.User + ":" + Secret).toBase64().toStdString());
  if (UseGzip) {
    request.Headers.emplace_back("Content-Encoding", "gzip");
    request.Body = Gzip(lines);
  } else {
    request.Body = std::move(lines);
  }
  // The ticket ties the answer to this batch: Answered gives the same number to Acknowledged.
  // Counting starts at 1.
  const TDelivery::TTicket ticket = ++LastTicket;
  const std::size_t readings = batch.size();
  Poster.Post(std::move(request), [this, ticket, readings](THttpPoster::TAnswer answer) {
    Answered(ticket, readings, answer);
  });
  return ticket;
}

void TInfluxOutput::Answered(TDelivery::TTicket ticket, std::size_t readings, const THttpPoster::TAnswer &answer) {
  const int status = answer.Status;
  if (status >= 200 && status < 300) {
    // Logged at the first success and at the first one after a trouble, so this test has to come
    // before Trouble is reset.
    if (!Written || Trouble)
      Log("writing readings to " + Influx.Url);
    Written = true;
    Trouble.reset();
    RetrySeconds = 1;
    Stream.Acknowledged(ticket);
    ReportState();
    // While stopping, the batch is acknowledged before the callback runs. Should a request be
    // under way again by now, its answer is waited for too.
    if (OnStopped && !Poster.Busy())
      Stopped();
    return;
  }
  // A failure while stopping is neither logged nor retried.
  if (OnStopped)
    return Stopped();
  // Halves the count that was sent, not the setting: 5000 refused readings lead to batches of
  // 2500, and those to 1250. A single reading cannot be split, so its 413 falls through to Refused
  // below.
  if (status == 413 && readings > 1) {
    // Smaller batches, at once; said once.
    const std::size_t smaller = std::max<std::size_t>(1, readings / 2);
    if (Stream.Batch() == static_cast<std::size_t>(Influx.Batch))
      Log.Warning(Influx.Url + " takes no request of " + std::to_string(readings) + " readings (413): fewer in each from now");
    Stream.SetBatch(smaller);
    Stream.Closed();
    Stream.Opened();
    return;
  }
  if (status == 415 && UseGzip) {
    Log.Warning(Influx.Url + " takes no gzip (415): the readings go uncompressed from now");
    // Nothing turns this back on, so this branch runs at most once for each output; a 415 to an
    // uncompressed request falls through to Refused.
    UseGzip = false;
    Stream.Closed();
    Stream.Opened();
    return;
  }
  const std::string where = Influx.Database.empty() ? "bucket " + Influx.Bucket + " in the org " + Influx.Org
                                                    : "database " + Influx.Database;
  if (status == 0)
    Failed(TTrouble::Unreachable, Influx.Url + " cannot be reached (" + answer.Error + ")");
  else if (status >= 500)
    Failed(TTrouble::ServerError, Influx.Url + " answers " + std::to_string(status) + Excerpt(answer.Body));
  else if (status == 401 || status == 403)
    Failed(TTrouble::Login, Influx.Url + " refuses the login (" + std::to_string(status) + "): check " +
                                (Influx.TokenFile.empty() ? (Influx.User.empty() ? "whether it wants user and password_file"
                                                                                 : "user and password_file")
                                                          : "token_file") +
                                Excerpt(answer.Body));
  else if (status == 404)
    Failed(TTrouble::NotThere, Influx.Url + " has no " + where + " (404)" + Excerpt(answer.Body));
  else
    Failed(TTrouble::Refused, Influx.Url + " refuses the readings (" + std::to_string(status) + ")" +
                                  Excerpt(answer.Body));
}

void TInfluxOutput::Failed(TTrouble trouble, const std::string &text) {
  // Once when it starts, not at every try.
  if (Trouble != trouble)
    Log.Warning(text + "; readings are stored and will be written when it takes them");
  Trouble = trouble;
  Stream.Closed();
  const bool away = trouble == TTrouble::Unreachable || trouble == TTrouble::ServerError;
  if (away)
    RetrySeconds = 1;
  Retry.start(RetrySeconds * 1000);
  // The pauses after refusals in a row run 1, 2, 4, 8, 16, 32 and then 60 seconds. A success, or a
  // server that is away, starts them over at 1.
  RetrySeconds = away ? 1 : std::min(RetrySeconds * 2, MaxRetrySeconds);
  ReportState();
}

void TInfluxOutput::Stop(std::function<void()> done) {
  // A timer left running could open the stream again after Finish.
  Retry.stop();
  Stream.Finish(); // nothing more is sent; the request under way may still be answered
  OnStopped = std::move(done);
  if (!Poster.Busy())
    return Stopped();
  StopWait.start(StopWaitMs);
}

void TInfluxOutput::Stopped() {
  StopWait.stop();
  Stream.Finish();
  // Both an answer and the StopWait timer can lead here; emptying OnStopped before the call makes
  // the callback run once.
  if (auto done = std::exchange(OnStopped, nullptr))
    done();
}

std::unique_ptr<IReadingOutput> MakeInfluxOutput(const IOutputConfig &config, TOutputServices &services) {
  // The cast to a reference throws std::bad_cast when the config belongs to another output.
  auto output = std::make_unique<TInfluxOutput>(dynamic_cast<const TInfluxConfig &>(config), services.Secret,
                                                services.Store, services.Log);
  output->OnState = [report = services.Report](bool connected, std::size_t backlog) { report({connected, backlog}); };
  return output;
}

} // namespace orvane
