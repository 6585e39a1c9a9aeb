/*
 * Builds a tree of categories from the dataset's entry and uses it to pick an icon for a map
 * feature. load makes the tree through categoryWithInfoMetadata, which calls itself for
 * sub-categories and leaves out those whose tag is not on offer. For an icon, a search goes down
 * the tree to the accepting category, then a climb over the parent pointers looks for the nearest
 * image. Images found are kept in a cache that load and flushCache empty.
 */
#include "app/datasets/CategoriesDataset.h"

#include <strings.h>
#include <algorithm>

#include "app/base/Localization.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DatasetOptions.h"
#include "data/Director.h"
#include "data/Features.h"
#include "data/Filter.h"
#include "data/FilterParser.h"
#include "data/MetadataSet.h"
#include "platform/ns/String.h"
#include "platform/ui/Image.h"

namespace {

// Letter case is ignored. A missing or unknown type gives -1, which Accepts takes as any kind.
int8_t KindOfType(const std::string* type) {
  if (!type) return -1;
  if (strcasecmp(type->c_str(), "poi") == 0) return 0;
  if (strcasecmp(type->c_str(), "way") == 0) return 1;
  if (strcasecmp(type->c_str(), "rel") == 0) return 2;
  return -1;
}

std::string StringOr(const ns::Value& value, const std::string& fallback = {}) {
  const std::string* text = value.asString();
  return text ? *text : fallback;
}

bool Accepts(const NearbyCategory& category, const feature_set_t* features) {
  // The "All" node carries its parent's filter and kind and stands first among its siblings, so
  // without this test it would catch the features meant for the categories after it.
  if (category.isAll) return false;
  if (category.type != -1 && ds_kind(features->ds) != category.type) return false;
  if (!category.filter) return true;
  const feature_t* begin = features->tags;
  // With null tags the range is empty (null to null), and no count is added to a null pointer.
  return category.filter->MatchTags(begin, begin ? begin + features->count : begin);
}

}  // namespace

NearbyCategory::NearbyCategory() = default;
NearbyCategory::~NearbyCategory() = default;

bool CategoriesDataset::load() {
  // Both are emptied before the base load, so a failed load leaves an empty tree, not the previous
  // one.
  categoryImageCache_.clear();
  rootCategory_.subCats.clear();
  if (!ContentsDataset::load()) return false;
  const MetadataSet* schema = FindMetadataSet(metadata().c_str());
  const ns::Value* categories = infoForKey("categories");
  if (categories && categories->asArray()) {
    for (const ns::Value& info : *categories->asArray()) {
      if (std::unique_ptr<NearbyCategory> category = categoryWithInfoMetadata(info, schema)) {
        // categoryWithInfoMetadata returns a node without a parent, so the caller has to link it;
        // the climb for icons depends on this.
        category->parent = &rootCategory_;
        rootCategory_.subCats.push_back(std::move(category));
      }
    }
  }
  return true;
}

// The tree stays as it is, and images that callers still hold live on through their shared
// pointers.
void CategoriesDataset::flushCache() { categoryImageCache_.clear(); }

bool CategoriesDataset::activityOffersTag(const std::string& tag) const {
  std::shared_ptr<DataManifest> owner = manifest();
  std::shared_ptr<DataActivity> activity = owner ? owner->activeActivity() : nullptr;
  // Without a manifest or an active activity no tag is on offer, so tagged categories drop out of
  // the tree.
  if (!activity) return false;
  const std::vector<std::shared_ptr<Dataset>>& providers = activity->providerDatasets();
  return std::any_of(providers.begin(), providers.end(), [&](const std::shared_ptr<Dataset>& dataset) {
    return dataset->hasTag(tag) && dataset->isAvailable();
  });
}

std::unique_ptr<NearbyCategory> CategoriesDataset::categoryWithInfoMetadata(const ns::Value& info,
                                                                            const MetadataSet* metadata) const {
  const std::string* tag = info["tag"].asString();
  // Tested before anything is built, so a tag that is not on offer removes the whole subtree.
  if (tag && !activityOffersTag(*tag)) return nullptr;

  auto category = std::make_unique<NearbyCategory>();
  category->name = StringOr(info["name"]);
  category->iconName = category->name;
  category->tag = tag ? *tag : std::string();
  category->type = KindOfType(info["type"].asString());
  if (const std::string* filter = info["filter"].asString())
    category->filter = ParseFeatureFilter(filter->c_str(), metadata);

  const ns::Value::Array* subEntries = info["subCategories"].asArray();
  // A missing list makes a leaf, while a list that is present but empty still gets its "All" node.
  if (!subEntries) return category;
  auto all = std::make_unique<NearbyCategory>();
  all->name = "All";
  all->filter = category->filter;
  all->type = category->type;
  all->tag = category->tag;
  all->isAll = true;
  all->iconName = "All";
  // The parent is a plain pointer to the heap node. Moving the owning unique_ptr into the tree
  // does not move the node, so the pointer stays valid.
  all->parent = category.get();
  category->subCats.push_back(std::move(all));

  std::vector<std::pair<std::string, const ns::Value*>> sorted;
  for (const ns::Value& entry : *subEntries)
    sorted.emplace_back(LocalizedString("Category." + StringOr(entry["name"])), &entry);
  // Labels are localized once, before sorting, and the stable sort keeps the entry's order for
  // equal labels.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return ns::compare(a.first, b.first) < 0; });
  for (const auto& [label, entry] : sorted) {
    if (std::unique_ptr<NearbyCategory> child = categoryWithInfoMetadata(*entry, metadata)) {
      child->parent = category.get();
      category->subCats.push_back(std::move(child));
    }
  }
  return category;
}

NearbyCategory* CategoriesDataset::categoryForFeatureSetInCategory(const feature_set_t* features,
                                                                   NearbyCategory* category) const {
  if (!features || !category) return nullptr;
  for (const std::unique_ptr<NearbyCategory>& child : category->subCats) {
    if (!Accepts(*child, features)) continue;
    NearbyCategory* deeper = categoryForFeatureSetInCategory(features, child.get());
    // The first accepting child decides. If A and B both accept and only B has an accepting child,
    // the answer is still A, as A comes first.
    return deeper ? deeper : child.get();
  }
  return nullptr;
}

std::shared_ptr<ui::Image> CategoriesDataset::categoryImageForFeatureSet(const feature_set_t* features) {
  // When nothing matches, the null category leads to the default icon.
  return categoryImageForCategory(categoryForFeatureSetInCategory(features, &rootCategory_));
}

std::shared_ptr<ui::Image> CategoriesDataset::categoryImageForCategory(const NearbyCategory* category) {
  // If "Cafe" has no image, its parent "Food" is tried next. The root's empty name is skipped, and
  // the climb ends there because the root has no parent.
  for (const NearbyCategory* node = category; node; node = node->parent) {
    if (node->iconName.empty()) continue;
    if (std::shared_ptr<ui::Image> image = categoryImageForName(node->iconName)) return image;
  }
  return categoryImageForName("DefaultCategory");
}

std::shared_ptr<ui::Image> CategoriesDataset::categoryImageForName(const std::string& name) {
  auto cached = categoryImageCache_.find(name);
  if (cached != categoryImageCache_.end()) return cached->second;
  // The name comes from the manifest and becomes a file name of the version folder.
  if (!datasets::IsSafePathComponent(name)) return nullptr;
  std::shared_ptr<ui::Image> image = ui::Image::imageWithContentsOfFile(localResourcePathWithFilename(name + ".png"));
  // A missing image is not cached, so a later call looks for the file again.
  if (image) categoryImageCache_.emplace(name, image);
  return image;
}

void InstallCategoriesDatasetKind() {
  Dataset::setFactory(DatasetClass::Categories, [] { return std::make_shared<CategoriesDataset>(); });
}
