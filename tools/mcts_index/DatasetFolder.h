// Where a dataset writer puts its output: <dir>/<name>.mcts and <dir>/<name>/.
//
// A dataset is built in the temporary folder <dir>/.<name>.partial and moved into place
// only once it is whole, so a failed or killed run leaves the dataset it replaces as it
// was. Every dataset folder these tools make carries a small marker file; a folder (or
// index) in the way without one belongs to someone else and is replaced only when forced.
//
// Moving into place: the old folder steps aside to <dir>/.<name>.old, the new folder takes
// its name, the new index replaces the old index in one rename, and the old folder goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace mcts {

// The marker file's name inside a dataset folder.
extern const char kDatasetMarker[];

// True when the path is a folder with the marker file.
bool IsToolDataset(const std::filesystem::path& folder);

class DatasetFolder {
 public:
  // tool names the writer in the marker file.
  DatasetFolder(std::string outputDir, std::string name, std::string tool);
  ~DatasetFolder();  // removes the temporary folder unless committed
  DatasetFolder(const DatasetFolder&) = delete;
  DatasetFolder& operator=(const DatasetFolder&) = delete;

  // Whether the dataset may be written: false, with a message, when something that these
  // tools did not make is in the way (unless force), or when the name is not usable.
  bool Check(bool force, std::string* error) const;

  // Makes the temporary folder with its marker (and the output folder if needed).
  bool Begin(bool force, std::string* error);

  // Where the tiles go while the dataset is being built, and where its index is written.
  const std::filesystem::path& tileFolder() const { return temp_; }
  std::filesystem::path indexPath() const { return temp_ / kPartialIndex; }

  // Moves the whole dataset into place, replacing the old one.
  bool Commit(std::string* error);

  const std::filesystem::path& finalFolder() const { return final_; }
  const std::filesystem::path& finalIndex() const { return finalIndex_; }

 private:
  static constexpr char kPartialIndex[] = "index.mcts.partial";

  std::string name_, tool_;
  std::filesystem::path dir_, final_, finalIndex_, temp_, old_;
  bool began_ = false, committed_ = false;
};

// What a dataset's files take: how many there are, their bytes and the disk space they
// are given (whole blocks).
struct DiskUse {
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t allocated = 0;

  void Add(const std::filesystem::path& file);
};

// "1.5 MB" and the like, in powers of 1024.
std::string FormatBytes(uint64_t bytes);

}  // namespace mcts
