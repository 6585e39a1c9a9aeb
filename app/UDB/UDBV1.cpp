/*
 * Loads a folder's object database into a tree below one root and writes it back, with the bulk
 * data of a route's or track's segments moved separately on request. Loading parses the whole
 * file, creates and links the objects, rebuilds route control points and hangs parentless objects
 * under the root. Both kinds of save serialise in memory and then go through one replace step that
 * leaves the old file alone until the new one is ready. The public loads, saves and deletes take a
 * lock that is not recursive, so a thread already holding lock() must not call them.
 */
#include "app/UDB/UDBV1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <unordered_map>

#include "app/UDB/RecordReader.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/UDBV1Writer.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"

namespace {

// The mode matters only when the flags create a file. A signal that interrupts the open makes it
// start again, so a negative result is a real failure with its reason in errno.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int CloseRetrying(int fd) {
  int result;
  do {
    result = ::close(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// False leaves the bytes unusable: untouched when the open failed, partial when a read failed or
// the size limit was passed. An empty file succeeds with no bytes.
bool ReadWhole(const std::string& path, std::string* bytes) {
  int fd = OpenRetrying(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bytes->clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ok = false;
    if (count <= 0) break;
    bytes->append(buffer, size_t(count));
    if (bytes->size() > size_t(INT_MAX)) {
      ok = false;  // larger than any record the parser takes
      break;
    }
  }
  CloseRetrying(fd);
  return ok;
}

// A write may take fewer bytes than asked, so the next one continues at the offset reached. A
// result of zero counts as failure, which keeps the loop from spinning without progress.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += size_t(count);
  }
  return true;
}

// Rebuilds a version-1 route's control points from its segment ends, then points the
// segment ends at the control points the route now holds (an end naming a pin the route
// does not keep would outlive it).
void RebuildControlPoints(UserRoute* route) {
  const auto& segments = route->segments();
  if (segments.empty()) return;
  size_t current = 0;
  UserRouteSegment* segment = route->segmentAt(0);
  if (!segment->startPoint) return;
  route->AddControlPoint(segment->startPoint);
  // Segments A-B and B-C give A before the loop, B from the second segment's start, then C from
  // the last end. A next segment without a start point ends the walk at the current end.
  while (segment->endPoint) {
    if (current + 1 < segments.size() && route->segmentAt(current + 1)->startPoint) {
      ++current;
      segment = route->segmentAt(current);
      route->AddControlPoint(segment->startPoint);
    } else {
      route->AddControlPoint(segment->endPoint);
      break;
    }
  }
  const auto& points = route->controlPoints();
  // A single point is how the writer stores a one-point route: one segment with a start and no
  // end. That segment only carried the point, so it goes.
  if (points.size() == 1) {
    while (!route->segments().empty()) route->RemoveSegmentAt(route->segments().size() - 1);
  }
  // With three points, segment 0 gets points 0 and 1 and segment 1 gets 1 and 2; a segment 2 would
  // start at point 2 and have no end.
  for (size_t i = 0; i < route->segments().size(); ++i) {
    route->segmentAt(i)->startPoint = i < points.size() ? points[i].get() : nullptr;
    route->segmentAt(i)->endPoint = i + 1 < points.size() ? points[i + 1].get() : nullptr;
  }
}

}  // namespace

// Returns a reference to one function shared by all stores, so an assignment changes every later
// replace until it is set back.
std::function<int(const char*, const char*)>& UDBV1::renameForTesting() {
  static std::function<int(const char*, const char*)> rename = [](const char* from, const char* to) {
    return ::rename(from, to);
  };
  return rename;
}

std::shared_ptr<UDBV1> UDBV1::userdbWithPath(const std::string& folder) { return std::make_shared<UDBV1>(folder); }

UDBV1::UDBV1(const std::string& folder) : root_(new UserGroup), path_(folder) {
  root_->name = "<root>";
  load();
}

// Built from the current folder at each call: after setPath, later loads and saves use the new
// folder, and no file is moved.
std::string UDBV1::userdbPath() const { return (std::filesystem::path(path_) / "udb.udb").string(); }

std::string UDBV1::auxdbPathForObject(const UserObject* object) const {
  return (std::filesystem::path(path_) / (object->uuid.ToString() + ".auxdb")).string();
}

bool UDBV1::load() {
  std::lock_guard<std::mutex> guard(lock_);
  root_->Clear();
  std::string bytes;
  udb::proto::UserDB database;
  readable_ = true;
  if (!ReadWhole(userdbPath(), &bytes) || !database.ParseFromString(bytes)) {
    std::error_code error;
    // A missing file is readable; one that exists but failed, or whose existence cannot be
    // determined, is not. Both return false, so only this flag tells them apart.
    readable_ = !std::filesystem::exists(userdbPath(), error) && !error;
    return false;
  }
  const udb::proto::ObjectDB& lists = database.objects();
  udb::RecordReader reader;
  // All objects are created before the first is linked, so a record can refer to one in any list,
  // whatever the order.
  for (const auto& record : lists.groups()) reader.CreateGroup(record);
  for (const auto& record : lists.dests()) reader.CreateDest(record);
  for (const auto& record : lists.listings()) reader.CreateListing(record);
  for (const auto& record : lists.pins()) reader.CreatePin(record);
  for (const auto& record : lists.routes()) reader.CreateRoute(record);
  for (const auto& record : lists.tracks()) reader.CreateTrack(record);
  for (const auto& record : lists.route_segments()) reader.CreateRouteSegment(record);
  for (const auto& record : lists.track_segments()) reader.CreateTrackSegment(record);
  for (const auto& record : lists.groups()) reader.LinkGroup(record);
  for (const auto& record : lists.dests()) reader.LinkDest(record);
  for (const auto& record : lists.listings()) reader.LinkListing(record);
  for (const auto& record : lists.pins()) reader.LinkPin(record);
  for (const auto& record : lists.routes()) reader.LinkRoute(record);
  for (const auto& record : lists.tracks()) reader.LinkTrack(record);
  for (const auto& record : lists.route_segments()) reader.LinkRouteSegment(record);
  for (const auto& record : lists.track_segments()) reader.LinkTrackSegment(record);
  // Segment ends are read with the segments, after the routes: rebuild once all are in.
  for (const auto& record : lists.routes()) {
    if (!record.has_base()) continue;
    std::optional<UUID> uuid = udb::ReadRecordUUID(record.base().object().uuid());
    auto it = uuid ? reader.registry.find(*uuid) : reader.registry.end();
    // The registry mixes all kinds under their uuids, so the kind is checked before the cast.
    if (it != reader.registry.end() && it->second->kind == UK_ROUTE) {
      auto* route = static_cast<UserRoute*>(it->second.get());
      if (route->controlPoints().empty()) RebuildControlPoints(route);
    }
  }
  for (const auto& [uuid, object] : reader.registry) {
    if (object->parents().empty()) root_->AddChild(object.get());
  }
  return true;
}

// Callers hold the lock, since the temporary name is fixed for each path. It lies beside the
// target, so the rename stays within one folder and swaps the file in one step. Syncing comes
// before the rename, so the final name never refers to contents that failed to reach storage; any
// failure removes the temporary file.
bool UDBV1::WriteReplacing(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + "~";
  int fd = OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (ok) {
    int synced;
    do {
      synced = ::fsync(fd);
    } while (synced != 0 && errno == EINTR);
    ok = synced == 0;
  }
  if (CloseRetrying(fd) != 0) ok = false;
  if (ok && renameForTesting()(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// The writer changes segment ends while it runs and restores them, so no other thread may use the
// tree meanwhile.
bool UDBV1::save() {
  std::lock_guard<std::mutex> guard(lock_);
  std::ostringstream stream;
  udb::UDBV1Writer writer(stream);
  if (!writer.write(root_.get())) return false;
  return WriteReplacing(userdbPath(), stream.str());
}

bool UDBV1::loadAux(UserObject* object) {
  if (!object || !IsPathKind(object->kind)) return false;
  std::lock_guard<std::mutex> guard(lock_);
  object->UnloadAux();
  std::string bytes;
  udb::proto::ObjectAuxDB database;
  if (!ReadWhole(auxdbPathForObject(object), &bytes) || !database.ParseFromString(bytes)) return false;
  // The maps point into the parsed database, which must outlive them. For a repeated uuid the
  // first record wins.
  std::unordered_map<UUID, const udb::proto::UserRouteSegmentAux*> routeRecords;
  std::unordered_map<UUID, const udb::proto::UserTrackSegmentAux*> trackRecords;
  for (const auto& record : database.route_segments()) {
    if (std::optional<UUID> uuid = udb::AuxRecordUUID(record)) routeRecords.emplace(*uuid, &record);
  }
  for (const auto& record : database.track_segments()) {
    if (std::optional<UUID> uuid = udb::AuxRecordUUID(record)) trackRecords.emplace(*uuid, &record);
  }
  for (const RefPtr<UserPathSegment>& segment : static_cast<UserPath*>(object)->segments()) {
    bool applied = false;
    if (segment->kind == UK_ROUTE_SEG) {
      auto it = routeRecords.find(segment->uuid);
      applied = it != routeRecords.end() &&
                udb::ApplyRouteSegmentAux(*it->second, static_cast<UserRouteSegment*>(segment.get()));
    } else {
      auto it = trackRecords.find(segment->uuid);
      applied = it != trackRecords.end() &&
                udb::ApplyTrackSegmentAux(*it->second, static_cast<UserTrackSegment*>(segment.get()));
    }
    // Segments handled before this one keep their data and their loaded mark.
    if (!applied) return false;
    segment->auxLoaded = true;
  }
  return true;
}

// Takes what the segments hold in memory and reads nothing from the existing aux file. Record
// order is free, because loadAux matches by uuid.
bool UDBV1::saveAux(UserObject* object) {
  if (!object || !IsPathKind(object->kind)) return false;
  std::lock_guard<std::mutex> guard(lock_);
  udb::proto::ObjectAuxDB database;
  for (const RefPtr<UserPathSegment>& segment : static_cast<UserPath*>(object)->segments()) {
    if (segment->kind == UK_ROUTE_SEG) {
      udb::WriteRouteSegmentAuxRecord(udb::kVersion1RecordOptions, database.add_route_segments(),
                                      static_cast<const UserRouteSegment&>(*segment));
    } else if (segment->kind == UK_TRACK_SEG) {
      udb::WriteTrackSegmentAuxRecord(udb::kVersion1RecordOptions, database.add_track_segments(),
                                      static_cast<const UserTrackSegment&>(*segment));
    }
  }
  std::string bytes;
  if (!database.SerializeToString(&bytes)) return false;
  return WriteReplacing(auxdbPathForObject(object), bytes);
}

// Also false when there was no aux file; the data in memory stays.
bool UDBV1::deleteAux(UserObject* object) {
  if (!object) return false;
  std::lock_guard<std::mutex> guard(lock_);
  return ::unlink(auxdbPathForObject(object).c_str()) == 0;
}
