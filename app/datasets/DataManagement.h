// The data side of the application delegate: which datasets the running map uses and the
// map-language key table. The delegate owns it and lends it the few things of the shell it
// needs through `DataManagementShell`.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

class Dataset;
class MetadataSet;

// What data management needs of the rest of the shell.
class DataManagementShell {
 public:
  virtual ~DataManagementShell() = default;
  // The map-language settings: tag keys such as "name:de", or "name".
  virtual std::string primaryMapLanguage() const = 0;
  virtual std::string secondaryMapLanguage() const = 0;
  // Labels changed: clear the map view's tile cache and queue and redisplay it.
  virtual void redrawMap() = 0;
};

class DataManagement {
 public:
  explicit DataManagement(DataManagementShell& shell) : shell_(shell) {}

  // The "osm" tag schema; not owned (schemas stay registered for the process).
  MetadataSet* osmMetadata() const { return osmMetadata_; }
  void setOsmMetadata(MetadataSet* metadata) { osmMetadata_ = metadata; }
  const std::shared_ptr<Dataset>& guidesDataset() const { return guidesDataset_; }
  void setGuidesDataset(std::shared_ptr<Dataset> dataset) { guidesDataset_ = std::move(dataset); }

  // Rebuilds the key table's entry for "name" from the map-language settings: the primary
  // and the secondary language, then "int_name" when either is "name:en" (else "name:en"),
  // then "name" unless either setting is "name"; keys the schema lacks are left out
  // except "name". Empty without a schema. Redraws the map.
  void activateMapLanguages();
  bool guidesInstalled() const;

 private:
  DataManagementShell& shell_;
  MetadataSet* osmMetadata_ = nullptr;
  std::shared_ptr<Dataset> guidesDataset_;
};
