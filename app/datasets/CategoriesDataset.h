// The categories of the nearby search and the icons of map features: a contents dataset
// whose entry carries a tree of categories ("categories", each with "name" and optional
// "tag", "type", "filter" and "subCategories") and whose content files are the icons
// ("<name>.png"). A category with a "tag" exists only while an available provider
// dataset of the active activity carries that tag; every category with sub-categories
// gets an "All" node first, and sub-categories are ordered by their localized names.
//
// Thread safety: main thread only. `load` rebuilds the tree, so node pointers handed out
// before become invalid then.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/datasets/ContentDatasets.h"
#include "base/RefCounted.h"
#include "platform/ns/Value.h"

class FeatureFilter;
class MetadataSet;
struct feature_set_t;

namespace ui {
class Image;
}

struct NearbyCategory {
  NearbyCategory();
  ~NearbyCategory();
  NearbyCategory(const NearbyCategory&) = delete;
  NearbyCategory& operator=(const NearbyCategory&) = delete;

  // "Category." and the name is its localization key.
  std::string name;
  // The feature kind accepted: 0 poi, 1 way, 2 rel, -1 any.
  int8_t type = -1;
  // The tag a provider dataset must carry for the category to exist; empty for none.
  std::string tag;
  // Null: every feature set of the kind.
  RefPtr<FeatureFilter> filter;
  std::vector<std::unique_ptr<NearbyCategory>> subCats;
  NearbyCategory* parent = nullptr;
  // The first child of every category with sub-categories; it never accepts a feature.
  bool isAll = false;
  // The icon file's base name; empty for the root.
  std::string iconName;
};

class CategoriesDataset : public ContentsDataset {
 public:
  CategoriesDataset() : ContentsDataset(DatasetClass::Categories) {}

  bool load() override;
  void flushCache() override;

  // Valid until the next load or the dataset's end.
  NearbyCategory* rootCategory() { return &rootCategory_; }
  // The node with its subtree; null when its tag leaves it out.
  std::unique_ptr<NearbyCategory> categoryWithInfoMetadata(const ns::Value& info, const MetadataSet* metadata) const;
  // The deepest category that accepts the feature set below the node, first child first,
  // never backing up; null for a null feature set or when no child accepts.
  NearbyCategory* categoryForFeatureSetInCategory(const feature_set_t* features, NearbyCategory* category) const;
  std::shared_ptr<ui::Image> categoryImageForFeatureSet(const feature_set_t* features);
  // The icon of the node or its nearest ancestor that has one, else "DefaultCategory".
  std::shared_ptr<ui::Image> categoryImageForCategory(const NearbyCategory* category);
  // "<name>.png" of the installed version; null when missing or not an image.
  std::shared_ptr<ui::Image> categoryImageForName(const std::string& name);

 private:
  // Whether an available provider dataset of the active activity carries the tag.
  bool activityOffersTag(const std::string& tag) const;

  std::map<std::string, std::shared_ptr<ui::Image>> categoryImageCache_;
  NearbyCategory rootCategory_;
};

// Makes the manifest build categories datasets.
void InstallCategoriesDatasetKind();
