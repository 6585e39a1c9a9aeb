// Writes the seeds of the fuzz targets whose inputs only the project's own writers make:
// user-database entries and sync answers of the record tests' sample tree, a user-data
// archive of it (the tar without its compression), a guide store of the converter
// tests' articles, and a small places database (the search tests' world, whole and with a
// child count past its children).
//
//   fuzz_seed_writer <seeds folder> <wiki articles folder>
//
// Each seed lands in <seeds folder>/<target>/.
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Export/UDBArchiver.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UserObjectTree.h"
#include "platform/ns/Sandbox.h"
#include "tests/app/UDB/RecordTestSupport.h"
#include "tests/app/search/SyntheticWorld.h"
#include "tests/fuzz/UDBEntries.h"
#include "tools/guide_store_writer/GuideStoreWriter.h"
#include "tools/pdb_writer/PDBWriter.h"

namespace {

namespace fs = std::filesystem;

bool Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out.flush());
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample tree inside Favorites, as entries of the user-database targets.
std::string Entries(udb::RecordOptions options, uint8_t deletedId) {
  udbtest::SampleTree tree;
  RefPtr<UserGroup> favorites(new UserGroup);
  favorites->uuid = UDBHelper::kFavoritesUUID;
  favorites->name = "Favorites";
  favorites->AddChild(tree.root.get());
  std::vector<UserObject*> objects = tree.objects;
  objects.insert(objects.begin(), favorites.get());
  udbtest::MemoryStore store;
  store.Write(options, objects);
  std::string bytes;
  for (const auto& [uuid, record] : store.records) {
    fuzzsupport::UDBEntry entry;
    entry.id = uuid == UDBHelper::kFavoritesUUID ? 0 : uuid.bytes[0];
    if (entry.uuid() != uuid) continue;
    entry.record = record;
    auto aux = store.aux.find(uuid);
    if (aux != store.aux.end()) entry.aux = aux->second;
    bytes += fuzzsupport::WriteUDBEntry(entry);
  }
  if (deletedId) {
    fuzzsupport::UDBEntry deletion;
    deletion.id = deletedId;
    deletion.flags = fuzzsupport::UDBEntry::kDeleted | fuzzsupport::UDBEntry::kNoAux;
    bytes += fuzzsupport::WriteUDBEntry(deletion);
  }
  return bytes;
}

// The archive the export writes, its entries copied into a plain tar.
bool UserArchive(const fs::path& work, const fs::path& output) {
  const fs::path folder = work / "udb";
  fs::create_directories(folder);
  udbtest::SampleTree tree;
  auto store = UDBV1::userdbWithPath(folder.string());
  UserGroup* favorites = FindOrCreateChildGroup(store->root().get(), UDBHelper::kFavoritesUUID, "Favorites");
  favorites->AddChild(tree.root.get());
  if (!store->save() || !store->saveAux(tree.route.get()) || !store->saveAux(tree.track.get())) return false;
  const fs::path compressed = work / "udb.orvanta_archive";
  UDBArchiver archiver;
  if (!archiver.exportUDB(folder.string(), compressed.string())) return false;

  fs::create_directories(output.parent_path());
  struct archive* reader = archive_read_new();
  archive_read_support_filter_all(reader);
  archive_read_support_format_all(reader);
  struct archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  bool ok = archive_read_open_filename(reader, compressed.c_str(), 1 << 16) == ARCHIVE_OK &&
            archive_write_open_filename(writer, output.c_str()) == ARCHIVE_OK;
  struct archive_entry* entry;
  while (ok && archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    ok = archive_write_header(writer, entry) == ARCHIVE_OK;
    char block[1 << 14];
    la_ssize_t got;
    while (ok && (got = archive_read_data(reader, block, sizeof block)) > 0)
      ok = archive_write_data(writer, block, size_t(got)) == got;
  }
  ok = archive_write_close(writer) == ARCHIVE_OK && ok;
  archive_write_free(writer);
  archive_read_free(reader);
  return ok;
}

// A store of the articles, the index first as one record of FuzzSupport's framing.
std::string GuideStore(const fs::path& wikiFolder) {
  std::vector<guidestore::Article> articles = {{"Short", "'''Short''' article.\n== See ==\n* [[Long]]", false},
                                               {"Gzip", "A member in gzip.", true}};
  for (const char* name : {"Canton_of_Etaples", "University_of_Nevada_Reno_Arboretum"}) {
    articles.push_back({name, Read(wikiFolder / (std::string(name) + ".wikitext")), false});
  }
  std::vector<guidestore::IndexEntry> entries;
  const std::string store = guidestore::EncodeStore(articles, &entries);
  const std::string index = guidestore::EncodeIndex(entries);
  return std::string{char(index.size() & 0xFF), char(index.size() >> 8)} + index + store;
}

// The search tests' small world as the places database holds it inflated; damaged, a
// region claims one child more than it has.
std::string PlacesDatabase(bool damaged) {
  PDBWriterPlace world = placestest::SyntheticWorld();
  if (damaged) world.children[0].children[0].children[0].childCountOverride = 3;
  return SerializePlacesDatabase(world);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: fuzz_seed_writer <seeds folder> <wiki articles folder>\n", stderr);
    return 2;
  }
  const fs::path seeds = argv[1];
  const fs::path work = seeds / ".work";
  fs::remove_all(work);
  fs::create_directories(work);
  ns::Sandbox::setHome((work / "home").string());
  bool ok = Write(seeds / "udb_record_fuzzer" / "sample-modern", Entries(udb::kModernRecordOptions, 0)) &&
            Write(seeds / "udb_record_fuzzer" / "sample-v1", Entries(udb::kVersion1RecordOptions, 0)) &&
            Write(seeds / "sync_answer_fuzzer" / "sample", Entries(udb::kModernRecordOptions, 0)) &&
            Write(seeds / "sync_answer_fuzzer" / "sample-deletion", Entries(udb::kModernRecordOptions, 20)) &&
            UserArchive(work, seeds / "user_archive_fuzzer" / "sample.tar") &&
            Write(seeds / "guide_store_fuzzer" / "sample", GuideStore(argv[2])) &&
            Write(seeds / "places_db_fuzzer" / "small-world", PlacesDatabase(false)) &&
            Write(seeds / "places_db_fuzzer" / "small-world-child-count-past-end", PlacesDatabase(true));
  fs::remove_all(work);
  if (!ok) std::fputs("fuzz_seed_writer: a seed could not be written\n", stderr);
  return ok ? 0 : 1;
}
