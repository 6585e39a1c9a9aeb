/*
 * Builds a dataset in a hidden sibling folder and swaps it into place by renames. Begin runs
 * Check, clears leftovers and makes the temporary folder; tiles and index must then be written
 * under it before Commit moves them out. began_ and committed_ carry the state between these
 * calls: Commit refuses unless Begin got as far as making the folder, and the destructor removes
 * that folder as long as nothing was committed. DiskUse and FormatBytes stand apart and serve to
 * sum up and print file sizes.
 */
#include "tools/mcts_index/DatasetFolder.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <utility>

namespace mcts {

namespace fs = std::filesystem;

const char kDatasetMarker[] = ".mcts-dataset";

bool IsToolDataset(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec) && fs::is_regular_file(folder / kDatasetMarker, ec);
}

namespace {

// Looks at the path itself rather than a link's target, so a dangling symbolic link still counts
// as something in the way.
bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Removes a leftover of an earlier run; false, with a message, when it cannot.
bool RemoveLeftover(const fs::path& path, std::string* error) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) {
    *error = "cannot remove " + path.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

DatasetFolder::DatasetFolder(std::string outputDir, std::string name, std::string tool)
    : name_(std::move(name)), tool_(std::move(tool)), dir_(outputDir.empty() ? "." : outputDir) {
  // All four paths share one parent, which lets Commit move things by rename instead of copying.
  // With "out" and "town" they are out/town, out/town.mcts, out/.town.partial and out/.town.old.
  final_ = dir_ / name_;
  finalIndex_ = dir_ / (name_ + ".mcts");
  temp_ = dir_ / ("." + name_ + ".partial");
  old_ = dir_ / ("." + name_ + ".old");
}

DatasetFolder::~DatasetFolder() {
  if (began_ && !committed_) {
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }
}

bool DatasetFolder::Check(bool force, std::string* error) const {
  if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
    *error = "invalid dataset name '" + name_ + "'";
    return false;
  }
  // Force skips the ownership tests below but not the name test above, since a name with a slash
  // or ".." would lead outside the output folder.
  if (force) return true;
  const bool ours = IsToolDataset(final_);
  auto foreign = [&](const fs::path& path, const char* what) {
    *error = path.string() + " " + what +
             " that these tools did not make; not replacing it (give --force to replace it, or choose another "
             "--name or output folder)";
    return false;
  };
  if (Exists(final_) && !ours) return foreign(final_, "is a file or folder");
  // An index has no marker of its own, so it is judged by the folder beside it: an index without a
  // marked folder counts as foreign.
  if (Exists(finalIndex_) && !ours) return foreign(finalIndex_, "is an index");
  if (Exists(temp_) && !IsToolDataset(temp_)) return foreign(temp_, "is a file or folder");
  if (Exists(old_) && !IsToolDataset(old_)) return foreign(old_, "is a file or folder");
  return true;
}

bool DatasetFolder::Begin(bool force, std::string* error) {
  if (!Check(force, error)) return false;
  std::error_code ec;
  // create_directories also returns false when the folder already exists; ec tells that case from
  // a real failure.
  if (!fs::create_directories(dir_, ec) && ec) {
    *error = "cannot create " + dir_.string() + ": " + ec.message();
    return false;
  }
  // Left by a run that was stopped.
  if (Exists(temp_) && !RemoveLeftover(temp_, error)) return false;
  if (Exists(old_) && !RemoveLeftover(old_, error)) return false;
  if (!fs::create_directory(temp_, ec)) {
    *error = "cannot create " + temp_.string() + ": " + ec.message();
    return false;
  }
  // Set before the marker is written, so that the destructor also cleans up when that write fails.
  began_ = true;
  std::ofstream marker(temp_ / kDatasetMarker, std::ios::binary | std::ios::trunc);
  marker << "a map dataset made by " << tool_ << "\n";
  marker.close();
  if (!marker) {
    *error = "cannot write " + (temp_ / kDatasetMarker).string();
    return false;
  }
  return true;
}

bool DatasetFolder::Commit(std::string* error) {
  if (!began_ || committed_) {
    *error = "no dataset to move into place";
    return false;
  }
  std::error_code ec;
  const bool hadOld = Exists(final_);
  if (hadOld) {
    fs::rename(final_, old_, ec);
    if (ec) {
      *error = "cannot move " + final_.string() + " aside: " + ec.message();
      return false;
    }
  }
  fs::rename(temp_, final_, ec);
  if (ec) {
    *error = "cannot move the new dataset to " + final_.string() + ": " + ec.message();
    // Puts the old folder back under its name; the new one is still at temp_, where the destructor
    // removes it.
    if (hadOld) fs::rename(old_, final_, ec);
    return false;
  }
  // A folder in the index's place (only ever there when forced) cannot be renamed over.
  if (fs::is_directory(fs::symlink_status(finalIndex_, ec))) fs::remove_all(finalIndex_, ec);
  // The index travelled inside the folder, so after the rename above it is found under final_ and
  // no longer at indexPath().
  fs::rename(final_ / kPartialIndex, finalIndex_, ec);
  if (ec) {
    *error = "cannot move the new index to " + finalIndex_.string() + ": " + ec.message();
    std::error_code ignored;
    // Undoes both renames in reverse order: final_ must be vacated before the old folder can
    // return to it.
    fs::rename(final_, temp_, ignored);
    if (hadOld) fs::rename(old_, final_, ignored);
    return false;
  }
  committed_ = true;
  // A failure here does not undo the commit; what stays behind is cleared by the next Begin.
  if (hadOld) fs::remove_all(old_, ec);
  return true;
}

void DiskUse::Add(const fs::path& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return;
  ++files;
  bytes += static_cast<uint64_t>(info.st_size);
  // st_blocks counts units of 512 bytes whatever the file system's block size: a 1-byte file given
  // 8 of them adds 4096.
  allocated += static_cast<uint64_t>(info.st_blocks) * 512;
}

std::string FormatBytes(uint64_t bytes) {
  static const char* const kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  // 1536 is divided once and prints as "1.5 KB"; the limit of 4 keeps larger values in TB.
  while (value >= 1024 && unit < 4) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace mcts
