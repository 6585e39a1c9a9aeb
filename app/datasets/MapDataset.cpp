/*
 * Ties a map dataset to its tile provider and answers questions about single keys from a tile map
 * file. registeredOnManifest creates the provider, which the tile folder, the extended fragments
 * and the install step depend on; before that they give nothing or false. Key lookups go through
 * withRecord, which loads the tile map on demand, searches its records and frees it with the last
 * user. Lookups share one buffer and one use count, both guarded by pmapLock_.
 */
#include "app/datasets/MapDataset.h"

#include <cstdlib>
#include <cstring>

#include "base/FileStream.h"
#include "base/Files.h"
#include "data/MetadataSet.h"
#include "platform/ns/FileManager.h"

namespace {

constexpr size_t kHeaderSize = 8;
// A record is this header, its tiles (one byte and two 4-byte numbers each) and a closing 4-byte
// size; with 3 tiles that makes 6 + 27 + 4 = 37 bytes.
constexpr size_t kRecordHeaderSize = 6;  // key and tile count
constexpr size_t kTileSize = 9;
constexpr double kWorldMax = 4294967295.0;

// Built byte by byte, lowest first, so neither alignment nor the host's byte order matters. The
// casts keep a large top byte from overflowing int in the shift.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

bool ProviderDataset::load() {
  if (!provider_) return false;
  MetadataSet* schema = nullptr;
  // The default set serves only when neither the dataset nor its info names one; a name that is
  // not found falls back to "osm".
  if (metadata().empty() && !info().find("metadata")) {
    schema = FindMetadataSet(nullptr);
  } else {
    schema = FindMetadataSet(metadata().c_str());
    if (!schema) schema = FindMetadataSet("osm");
  }
  provider_->metadata = schema;
  return provider_->Open();
}

// There is no range check: index must be below count, and the data the record points into must
// still be loaded.
tile_descriptor_t TileMapRecord::tile(size_t index) const {
  const uint8_t* p = tiles + index * kTileSize;
  return {p[0], static_cast<int32_t>(ReadU32(p + 1)), static_cast<int32_t>(ReadU32(p + 5))};
}

bool IsTileMap(const uint8_t* data, size_t length) {
  return data && length >= kHeaderSize && std::memcmp(data, "PMAP", 4) == 0 && ReadU32(data + 4) == 1;
}

// Walks from the front because each record's length depends on its own count; the first match
// wins. The result points into data and owns nothing.
std::optional<TileMapRecord> FindTileMapRecord(const uint8_t* data, size_t length, uint32_t key) {
  if (!IsTileMap(data, length)) return std::nullopt;
  size_t offset = kHeaderSize;
  while (offset < length) {
    // Both the header and the whole record must lie inside the data before either is
    // used: a damaged file ends the search.
    if (length - offset < kRecordHeaderSize) return std::nullopt;
    const uint32_t recordKey = ReadU32(data + offset);
    const uint16_t count = ReadU16(data + offset + 4);
    const size_t recordSize = kRecordHeaderSize + kTileSize * count + 4;
    if (length - offset < recordSize) return std::nullopt;
    if (recordKey == key) {
      TileMapRecord record;
      record.key = recordKey;
      record.count = count;
      record.tiles = data + offset + kRecordHeaderSize;
      record.size = ReadU32(data + offset + kRecordHeaderSize + kTileSize * count);
      return record;
    }
    offset += recordSize;
  }
  return std::nullopt;
}

MapDataset::MapDataset() : ProviderDataset(DatasetClass::Map) {}

// Frees the tile map whatever the use count is, so no lookup may still be running.
MapDataset::~MapDataset() {
  flushPMap();
  flushCache();
}

void MapDataset::registeredOnManifest(const std::shared_ptr<DataManifest>& manifest) {
  ProviderDataset::registeredOnManifest(manifest);
  RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(localResourcePathWithExtension("mcts")));
  provider->name = name();
  if (const ns::Value* minZoom = info().find("minZoom"))
    provider->minZoom = static_cast<int32_t>(minZoom->integerValue());
  if (const ns::Value* maxZoom = info().find("maxZoom"))
    provider->maxZoom = static_cast<int32_t>(maxZoom->integerValue());
  if (hasTag("overlay")) provider->overlay = 1;
  provider_ = provider;
  setProvider(provider);
}

std::string MapDataset::localTileFolder() const { return provider_ ? provider_->tileFolder : std::string(); }

std::string MapDataset::localTilePath(const std::string& filename) const { return localTileFolder() + "/" + filename; }

std::string MapDataset::localPMap() const { return localResourcePathWithExtension("pmap.gz"); }

void MapDataset::fileFragments(std::vector<std::string>& fragments, const tile_descriptor_t& tile) const {
  if (!provider_) return;
  for (int part = 0; part < kMCTSPartCount; ++part) {
    if (!provider_->HasPart(part)) continue;
    fragments.push_back(pathFragmentWithFilename(name() + "/" + provider_->GetTileFileName(tile, part)));
  }
}

// retainPMap calls this with pmapLock_ held. On success the buffer belongs to pmap_ until
// flushPMap frees it.
bool MapDataset::loadPMap() {
  if (pmap_) return true;
  char* bytes = nullptr;
  size_t length = base::ReadWholeFile(&bytes, localPMap().c_str(), "rb");
  if (length == 0) return false;
  auto* data = reinterpret_cast<uint8_t*>(bytes);
  if (!IsTileMap(data, length)) {
    std::free(bytes);
    return false;
  }
  pmap_ = data;
  pmapLength_ = length;
  return true;
}

void MapDataset::flushPMap() {
  std::free(pmap_);
  pmap_ = nullptr;
  pmapLength_ = 0;
}

bool MapDataset::retainPMap() {
  std::lock_guard<std::mutex> guard(pmapLock_);
  // The count rises even when loading fails, so every retain needs its release. Only the step from
  // 0 to 1 loads: after a failure, further users get false until the count has returned to 0.
  if (pmapRefCount_++ == 0) loadPMap();
  return pmap_ != nullptr;
}

void MapDataset::releasePMap() {
  std::lock_guard<std::mutex> guard(pmapLock_);
  if (pmapRefCount_-- == 1) flushPMap();
}

bool MapDataset::isPMapLoaded() const {
  std::lock_guard<std::mutex> guard(pmapLock_);
  return pmap_ != nullptr;
}

template <class Use>
bool MapDataset::withRecord(uint32_t key, Use use) {
  if (!isAvailable()) return false;
  bool found = false;
  if (retainPMap()) {
    const uint8_t* data;
    size_t length;
    {
      // The lock covers only the copying; the raised use count keeps the buffer alive while use
      // runs, so a callback may look up another key without deadlock.
      std::lock_guard<std::mutex> guard(pmapLock_);
      data = pmap_;
      length = static_cast<size_t>(pmapLength_);
    }
    if (std::optional<TileMapRecord> record = FindTileMapRecord(data, length, key)) found = use(*record);
  }
  releasePMap();
  return found;
}

// A key without a record and a record whose size is 0 both give 0.
uint64_t MapDataset::tileSizeForKey(uint32_t key) {
  uint64_t size = 0;
  withRecord(key, [&](const TileMapRecord& record) {
    size = record.size;
    return true;
  });
  return size;
}

// The block returns true to stop. The result is false both after a stop and for a key without a
// record; a record with no tiles gives true.
bool MapDataset::enumerateTDsForKey(uint32_t key, const std::function<bool(tile_descriptor_t)>& block) {
  return withRecord(key, [&](const TileMapRecord& record) {
    for (size_t i = 0; i < record.count; ++i)
      if (block(record.tile(i))) return false;
    return true;
  });
}

void MapDataset::baseFileFragments(std::vector<std::string>& fragments) {
  ProviderDataset::baseFileFragments(fragments);
  fragments.push_back(updatePathFragmentWithExtension("mcts"));
  fragments.push_back(updatePathFragmentWithExtension("pmap.gz"));
}

// Having the files is not enough: the provider must also open the index, or the dataset counts as
// not installed.
bool MapDataset::baseFilesInstalled() {
  if (!ProviderDataset::baseFilesInstalled()) return false;
  if (!provider_) return false;
  provider_->SetIndexPath(localResourcePathWithExtension("mcts"));
  // False also when it is there from an earlier launch; the provider's open answers.
  static_cast<void>(ns::FileManager::createDirectoryAtPath(provider_->tileFolder, false));
  return provider_->Open();
}

void MapDataset::extendedFileFragments(std::vector<std::string>& fragments) {
  ProviderDataset::extendedFileFragments(fragments);
  // A dataset that is not required lists its tiles only once the user wants it.
  if (!provider_ || (kind() != kRequired && !userRequired())) return;
  // The bounds run from 0 to 4294967295 (2^32 - 1) both ways. Each tile reported adds one fragment
  // per part the provider has, so 100 tiles with 2 parts add 200.
  provider_->EnumerateTilesInBounds(
      [&](tile_descriptor_t tile) {
        fileFragments(fragments, tile);
        return false;
      },
      Bounds2Cd{{{0, 0}, {kWorldMax, kWorldMax}}});
}

bool MapDataset::isDataInstalled() const {
  // For these two files only their presence is tested; nothing is opened, unlike in
  // baseFilesInstalled.
  return ProviderDataset::isDataInstalled() && base::FileExists(localResourcePathWithExtension("mcts").c_str()) &&
         base::FileExists(localPMap().c_str());
}
