#pragma once

#include "logger/Log.h"
#include "meter/ReadingJson.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// A place in one meter's store: a day file and a byte offset in it, and how
// far the list of late readings has been looked at.
struct TStorePosition {
  std::string Day; // "2026-12-15"; empty: before the first day
  std::uint64_t Offset = 0;
  std::uint64_t Late = 0; // bytes of <meter>/late
  bool operator==(const TStorePosition &) const = default;
};

struct TStoredReading {
  TStampedReading Reading;
  TStorePosition End; // where the next reading begins
};

// The logger's record of every reading taken, kept before anything is
// published, and how far each output has got. Under its folder, per meter:
//   <meter>/<YYYY-MM-DD>.csv  the readings requested on that local day, in
//       order, each a line "#reading KEY REQUEST KIND TIME STATE" followed by
//       its export text, every line ending in CR LF;
//   <meter>/late  "<day> <offset> <key> <newest day> <its size>" a line for
//       each reading stored in a day's file while a later day's file was
//       there (the clock had gone back), in the order they were stored, with
//       where the newest file ended then: the walk through the days takes
//       each from here once it has passed that point, so every reading comes
//       once and in the order it was stored;
//   <meter>/<output>.mark  "<day> <offset> [<late>]": everything before it
//       reached that output; <late>, when there are late readings, is how far
//       their list was. The first version kept the MQTT output's as
//       <meter>/published.
//
// A store that cannot be written (no space, no permission, a read-only file
// system) says so once, with its cause, and once more when it takes readings
// again, with how many it could not keep meanwhile.
class TReadingStore {
public:
  explicit TReadingStore(std::string folder, TLog log = {});

  // Appends the reading and returns once it is on the disk; throws when it cannot.
  void Append(const std::string &meter, const TStampedReading &reading, const std::string &exportText);

  // How far the output has got with the meter's readings.
  TStorePosition Mark(const std::string &meter, const std::string &output) const;
  void SetMark(const std::string &meter, const std::string &output, const TStorePosition &position);
  // A mark kept under an older name becomes the output's, once: nothing is
  // sent again, nothing skipped.
  void AdoptMark(const std::string &meter, const std::string &oldName, const std::string &output);

  // The first complete reading after the position, if there is one yet:
  // every reading once, a late one as soon as it is there.
  std::optional<TStoredReading> Next(const std::string &meter, const TStorePosition &after) const;
  // Where the meter's readings end now: a later reading comes after it.
  TStorePosition End(const std::string &meter) const;
  // The newest reading of each request, looking back from the newest day
  // until each request asked for is found, at most so many days; the last
  // one taken last.
  std::vector<TStampedReading> Latest(const std::string &meter, const std::vector<TRequestKind> &wanted,
                                      int days = 31) const;
  // The days that hold readings of the meter, oldest first ("2026-12-15").
  std::vector<std::string> Days(const std::string &meter) const;
  // Every complete reading of the meter requested on the local day, in order,
  // read in one pass.
  std::vector<TStampedReading> ReadDay(const std::string &meter, const std::string &day) const;
  // Those readings' export texts one after the other, as "Save As" writes
  // each: the day file without its marker lines.
  std::string DayExportText(const std::string &meter, const std::string &day) const;

  std::string MeterFolder(const std::string &meter) const;
  const std::string &Root() const { return Folder; }

private:
  // What failed: a meter's readings or its mark, each of which must succeed again.
  void Failed(const std::string &what, const std::exception &error, bool readingLost);
  void Succeeded(const std::string &what);

  std::string Folder;
  TLog Log;
  std::map<std::string, std::string> NewestDay; // each meter's newest day file, once looked up
  // A full disk fails one file and still takes another's bytes into its last
  // block: the store is well again once everything that failed has
  // succeeded since.
  std::optional<std::string> Failing; // the line that said so
  std::set<std::string> FailingParts;
  int Lost = 0; // readings not stored since
};

// "no space left on the device, in FOLDER", or another cause in those words.
std::string StoreFaultText(const std::exception &error, const std::string &folder);

// The store's text of one reading, and the reading read back from it.
std::string StoreRecord(const TStampedReading &reading, const std::string &exportText);
std::optional<TStampedReading> ParseStoreRecord(std::string_view record);

} // namespace orvane
