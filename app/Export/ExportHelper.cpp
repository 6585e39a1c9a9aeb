#include "app/Export/ExportHelper.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Export/GPXWriter.h"
#include "app/Export/PlaceGPXDataSource.h"
#include "app/Export/UDBArchiver.h"
#include "app/Import/FileType.h"
#include "app/UDB/Migrator.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/datasets/DataManager.h"
#include "app/objects/UserObjectDescription.h"
#include "base/CSV.h"
#include "base/Logging.h"
#include "base/System.h"
#include "base/UUID.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/FileManager.h"

namespace {

// A folder of its own under the temporary folder, made new for one export so that
// nothing left by an earlier, interrupted one is taken in. Removed when it goes away.
class ScratchFolder {
 public:
  ScratchFolder() {
    const std::string parent = DataManager::tempFolder();
    const std::string path = parent + "/" + UUID::Generate().ToString();
    if (ns::FileManager::createDirectoryAtPath(parent, true) && ns::FileManager::createDirectoryAtPath(path, false)) {
      path_ = path;
    }
  }
  ~ScratchFolder() {
    // A leftover in the temporary folder is never read again: each export makes a new one.
    // It is a copy of the user's data all the same, which the next launch removes.
    std::string error;
    if (!path_.empty() && !ns::FileManager::removeItemAtPath(path_, &error))
      LOG(ERROR) << "Export: cannot remove the scratch folder " << path_ << ": " << error;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

constexpr size_t kMaxFileNameBytes = 255;

// An export file that is partial, or an earlier one about to be written anew: a failure to
// remove it is logged with its reason, never thrown.
void RemoveExportFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::remove(path, error) && error)
    LOG(ERROR) << "Export: cannot remove " << path << ": " << error.message();
}

std::string Join(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

// Writes the bulk data of every route and track at or below the object into the store,
// loading through the facade what is not in memory. False when a write failed: an
// archive without a track's points is not a copy of it.
[[nodiscard]] bool SaveBulkData(UserObject* object, UDBV1* store) {
  bool written = true;
  VisitUserObjects(object, [store, &written](UserObject* item) {
    if (!IsPathKind(item->kind)) return true;
    if (item->IsAuxLoaded()) {
      written = store->saveAux(item) && written;
    } else {
      UDBHelper& helper = UDBHelper::sharedHelper();
      if (helper.loadObject(item)) written = store->saveAux(item) && written;
      helper.unloadObject(item);
    }
    return true;
  });
  if (!written) LOG(ERROR) << "Export: the points of a route or track could not be written into " << store->path();
  return written;
}

// The GPX of the objects (a group's direct children in its place) at path; the file is
// deleted when the write fails.
bool WriteGPX(const char* caller, const std::string& path, const std::string& name, time_t now,
              const std::vector<UserObject*>& objects) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    LOG(INFO) << caller << ": Error: failed to open '" << path << "' (" << std::strerror(errno) << ")";
    return false;
  }
  std::unique_ptr<PlaceGPXDataSource> source(CreatePlaceGPXDataSource(name.c_str(), now));
  for (UserObject* object : objects) source->AddObject(object);
  bool ok;
  {
    gpx::GPXWriter writer(file, true);
    ok = writer.HasTextWriter() && writer.Write(source.get()) == 0;
  }
  file.close();
  if (!ok || file.fail()) {
    RemoveExportFile(path);
    return false;
  }
  LOG(INFO) << caller << ": Info: Wrote GPX: '" << path << "'";
  return true;
}

std::vector<UserObject*> MembersOrSelf(UserObject* object) {
  std::vector<UserObject*> objects;
  if (object->kind == UK_GROUP) {
    for (const auto& child : static_cast<UserGroup*>(object)->children()) objects.push_back(child.get());
  } else {
    objects.push_back(object);
  }
  return objects;
}

}  // namespace

std::string ExportHelper::sanitizeFilename(const std::string& name) {
  const char* space = " \t\n\r\f\v";
  const size_t first = name.find_first_not_of(space);
  if (first == std::string::npos) return "";
  std::string result = name.substr(first, name.find_last_not_of(space) - first + 1);
  for (char& c : result) {
    if (c == '/' || c == ':' || c == '\\') c = '-';
  }
  return result;
}

std::optional<std::string> ExportHelper::pathForExportWithName(const std::string& name, const std::string& extension,
                                                               time_t exportDate, const std::string& dir) {
  struct tm local;
  if (!localtime_r(&exportDate, &local)) return std::nullopt;
  char stamp[32];
  if (strftime(stamp, sizeof stamp, "%Y-%m-%d %Hh%Mm%Ss", &local) == 0) return std::nullopt;
  std::string file = sanitizeFilename("[" + std::string(stamp) + "]" + name);
  // A file name holds at most 255 bytes: a long name loses its end, never half a
  // character, so that the export is still made.
  const size_t limit = kMaxFileNameBytes > extension.size() + 1 ? kMaxFileNameBytes - extension.size() - 1 : 0;
  if (file.size() > limit) {
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(file[cut]) & 0xC0) == 0x80) --cut;
    file.resize(cut);
  }
  return Join(dir, file) + "." + extension;
}

void ExportHelper::exportPins(const UserGroup* group, base::CSVWriter* writer) {
  for (const auto& child : group->children()) {
    if (child->kind != UK_PIN) continue;
    const auto* pin = static_cast<const UserPin*>(child.get());
    Vec2Cd world{static_cast<double>(pin->location.x), static_cast<double>(pin->location.y)};
    writer->WriteField(DAVived::stringForCoordFormatIsSrcLatLon(world, 1, false).value_or(""));
    writer->WriteField(pin->name);
    writer->WriteField(pin->notes);
    writer->WriteField(pin->icon);
    writer->WriteField(pin->color);
    writer->WriteField(pin->address);
    writer->EndRow();
  }
}

std::optional<std::string> ExportHelper::exportCSV(const std::string& dir) {
  time_t now = time(nullptr);
  if (now == static_cast<time_t>(-1)) return std::nullopt;
  std::optional<std::string> path = pathForExportWithName("Pins Export", ExtensionForFileType(kFileTypeCSV), now, dir);
  if (!path) return std::nullopt;
  std::ofstream file(*path, std::ios::binary | std::ios::trunc);
  if (!file) return std::nullopt;
  base::CSVWriter writer(file);
  for (const char* field : {"Location", "Name", "Notes", "Icon", "Color", "Address"}) writer.WriteField(field);
  writer.EndRow();
  exportPins(UDBHelper::sharedHelper().favorites(), &writer);
  file.close();
  if (file.fail()) {
    RemoveExportFile(*path);
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> ExportHelper::exportGPX(const std::string& dir) {
  time_t now = time(nullptr);
  if (now == static_cast<time_t>(-1)) return std::nullopt;
  std::optional<std::string> path = pathForExportWithName("Export", ExtensionForFileType(kFileTypeGPX), now, dir);
  if (!path) return std::nullopt;
  std::vector<UserObject*> objects;
  for (const auto& child : UDBHelper::sharedHelper().favorites()->children()) objects.push_back(child.get());
  if (!WriteGPX("+[ExportHelper exportGPX:]", *path, "Export", now, objects)) return std::nullopt;
  return path;
}

std::optional<std::string> ExportHelper::exportOVArchive(const std::string& dir) {
  std::optional<std::string> path =
      pathForExportWithName("Export", ExtensionForFileType(kFileTypeOVArchive), time(nullptr), dir);
  if (!path) return std::nullopt;
  return exportOVArchiveToPath(*path);
}

std::optional<std::string> ExportHelper::exportOVArchiveToPath(const std::string& path) {
  ScratchFolder folder;
  if (!folder.ok()) return std::nullopt;
  std::shared_ptr<UDBV1> store = UDBV1::userdbWithPath(folder.path());
  RefPtr<UserGroup> root = UDBHelper::sharedHelper().udbRoot();
  store->setRoot(root.get());
  if (!store->save() || !SaveBulkData(root.get(), store.get())) return std::nullopt;
  return exportOVArchive(store.get(), path);
}

void ExportHelper::installMigrationArchiveWriter() {
  Migrator::services().exportArchive = [](const std::string& path) { return exportOVArchiveToPath(path).has_value(); };
}

int64_t ExportHelper::compressionLevelForMemory(uint64_t bytes) {
  const uint64_t mebibytes = bytes / 1048576;
  if (mebibytes < 480) return 2;
  if (mebibytes < 960) return 4;
  return 6;
}

std::optional<std::string> ExportHelper::exportOVArchive(UDBV1* store, const std::string& path) {
  std::lock_guard<std::mutex> hold(store->lock());
  UDBArchiver archiver;
  archiver.setCompressionLevel(compressionLevelForMemory(base::PhysicalMemorySize()));
  if (!archiver.exportUDB(store->path(), path)) return std::nullopt;
  return path;
}

std::optional<std::string> ExportHelper::exportUDBWithPath(const std::string& folder, const std::string& path) {
  UDBArchiver archiver;
  archiver.setCompressionLevel(2);
  if (!archiver.exportUDB(folder, path)) return std::nullopt;
  return path;
}

namespace {

// The live store as of this moment, in a scratch folder of its own: the live store keeps
// writing while it is open, and files copied mid-write do not make a store; a snapshot
// written out does. Null when it could not be taken.
std::shared_ptr<ScratchFolder> RecoverySnapshot() {
  auto folder = std::make_shared<ScratchFolder>();
  if (!folder->ok()) return nullptr;
  const std::string copy = Join(folder->path(), "UDB2");
  udb::UDBV2* live = UDBHelper::isSharedHelperLoaded() ? UDBHelper::sharedHelper().udb() : nullptr;
  std::unique_ptr<udb::UDBV2> opened;
  if (!live || !live->IsOpen()) {
    // Opened here, the store is held by this process alone for the copy.
    opened = std::make_unique<udb::UDBV2>();
    if (!opened->Open(DataManager::udbFolder())) return nullptr;
    live = opened.get();
  }
  if (!live->CopySnapshotTo(copy)) return nullptr;
  return folder;
}

// The archive is written beside its place and moved there whole: a process that ends
// while it compresses leaves the previous archive, not a cut one.
std::optional<std::string> ArchiveRecovery(const ScratchFolder& folder, const std::string& path) {
  const std::string part = path + ".part";
  RemoveExportFile(part);
  if (!ExportHelper::exportUDBWithPath(Join(folder.path(), "UDB2"), part)) {
    RemoveExportFile(part);
    return std::nullopt;
  }
  std::error_code error;
  std::filesystem::rename(part, path, error);
  if (error) {
    LOG(ERROR) << "Export: cannot move the recovery archive in place: " << error.message();
    RemoveExportFile(part);
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::optional<std::string> ExportHelper::exportUDBRecovery() {
  const std::string path = Join(DataManager::userDocumentsFolder(), "Recovery.udb");
  std::shared_ptr<ScratchFolder> folder = RecoverySnapshot();
  if (!folder) return std::nullopt;
  return ArchiveRecovery(*folder, path);
}

void ExportHelper::exportUDBRecoveryInBackground(std::function<void(std::optional<std::string>)> completion) {
  const std::string path = Join(DataManager::userDocumentsFolder(), "Recovery.udb");
  // The snapshot is the store's own work and takes the store for a moment; compressing
  // it takes long in a big home and needs nothing but the files, so it runs off the main
  // thread and the launch goes on meanwhile.
  std::shared_ptr<ScratchFolder> folder = RecoverySnapshot();
  if (!folder) {
    completion(std::nullopt);
    return;
  }
  dispatch::async(dispatch::globalQueue(dispatch::Priority::Background),
                  [folder = std::move(folder), path, completion = std::move(completion)]() mutable {
                    std::optional<std::string> written = ArchiveRecovery(*folder, path);
                    folder.reset();
                    dispatch::async(dispatch::mainQueue(), [written, completion = std::move(completion)] {
                      completion(written);
                    });
                  });
}

std::optional<std::string> ExportHelper::exportData(int type) {
  const std::string dir = DataManager::tempFolder();
  switch (type) {
    case kFileTypeOVArchive:
      return exportOVArchive(dir);
    case kFileTypeGPX:
      return exportGPX(dir);
    case kFileTypeCSV:
      return exportCSV(dir);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> ExportHelper::exportObject(UserObject* object, int format) {
  if (!object) return std::nullopt;
  time_t now = time(nullptr);
  if (now == static_cast<time_t>(-1)) return std::nullopt;
  UDBHelper& helper = UDBHelper::sharedHelper();
  const std::vector<UserObject*> loaded = MembersOrSelf(object);
  for (UserObject* item : loaded) helper.loadObject(item);

  std::optional<std::string> result;
  TextBuffer name;
  DescribeUserObject(object, &name, nullptr, 0);
  const char* extension = ExtensionForFileType(format);
  const std::string dir = DataManager::tempFolder();
  std::optional<std::string> path;
  if (extension && (format == kFileTypeOVArchive || format == kFileTypeGPX) &&
      ns::FileManager::createDirectoryAtPath(dir, true)) {
    path = pathForExportWithName(std::string(name.str()), extension, now, dir);
  }
  if (path && format == kFileTypeOVArchive) {
    ScratchFolder folder;
    if (folder.ok()) {
      std::shared_ptr<UDBV1> store = UDBV1::userdbWithPath(folder.path());
      UserGroup* favorites = FindOrCreateChildGroup(store->root().get(), UDBHelper::kFavoritesUUID, "Favorites");
      favorites->AddChild(object);
      // The group's direct children also stand in the favourites on their own.
      if (object->kind == UK_GROUP) {
        for (UserObject* child : loaded) favorites->AddChild(child);
      }
      if (SaveBulkData(object, store.get()) && store->save()) result = exportOVArchive(store.get(), *path);
      // Releasing the store's groups takes them out of the live objects' parent lists.
    }
  } else if (path && format == kFileTypeGPX) {
    if (WriteGPX("+[ExportHelper exportObject:format:]", *path, std::string(name.str()), now, loaded)) result = path;
  }
  for (UserObject* item : loaded) helper.unloadObject(item);
  return result;
}
