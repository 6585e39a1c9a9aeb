/*
 * Checks which picture, article text and download label belong to an object or place. The first
 * fixture feeds ObjectImages one hand-made tile and a progress value through hooks, so article
 * searches and labels need no real map data or network. The second writes a bundle of tiny
 * pictures and compares results mostly by pointer, which works because the image cache returns the
 * same object for the same name and tint. Settings and application services are shared by the
 * program, so the first fixture resets them before and after each test. The last test reads the
 * pixels of real flags.
 */
#include "app/shell/VexilAppDelegate+ObjectImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/datasets/DataManagement.h"
#include "app/search/PDBPlace.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIImage+Extras.h"
#include "base/Color.h"
#include "data/DataProvider.h"
#include "data/Director.h"
#include "data/MapData.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "tests/app/datasets/NullDataManagementShell.h"
#include "tests/app/search/SmallPlacesTree.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TestSchema.h"

namespace {

using testsupport::MapObjectPtr;

// The article is an aux value, unlike the name: its tag can be present while its bytes are not,
// and they are then loaded separately.
constexpr uint16_t kNameKey = 1, kArticleKey = 2;

// One schema is made for the whole run and shared by the points, the tile and the data management.
// An object's tags are understood only while the data management holds the schema they were made
// with.
MetadataSet* Schema() {
  static MetadataSet* schema = testsupport::MakeSchema(
      "object-images-test", {{kNameKey, "name", kKeyTypeString}, {kArticleKey, "wiki_text", kKeyTypeAux}});
  return schema;
}

// A point of interest at the position with a name and, when given, an article.
MapObjectPtr Poi(Vec2Ci at, const std::string& name, const std::optional<std::string>& article,
                 const data_source_t* source = nullptr) {
  std::vector<std::pair<uint16_t, std::string>> tags = {{kNameKey, name}};
  if (article) tags.emplace_back(kArticleKey, *article);
  MapObjectPtr object = testsupport::TaggedObject(0, Schema(), tags);
  // Objects of type 0 are laid out as poi_t, which is what makes this cast valid. Another type
  // passed to TaggedObject above would need another cast.
  static_cast<poi_t*>(object.get())->pt = at;
  if (source) object->features->ds = source->id;
  return object;
}

class ObjectImagesTest : public testing::Test {
 protected:
  ObjectImagesTest() {
    SettingsManager::resetSharedManager();
    app = testsupport::RecordingAppServices::install();
    data.setOsmMetadata(Schema());
    ObjectImages::Hooks hooks;
    hooks.groupProgress = [this](const std::string& group) {
      progressAsked.push_back(group);
      return progress;
    };
    // The position is ignored, so each search gets the same tile. The hook reads the member when
    // called, which is why it can be set up before the tile is made.
    hooks.articleTileAt = [this](Vec2Ci) { return RefPtr<MapData>(tile); };
    images = std::make_unique<ObjectImages>(data, std::move(hooks));
    tile = new VectorMapData(tile_descriptor_t{14, 0, 0}, Schema(), kObjectListPerObject);
  }
  ~ObjectImagesTest() override {
    // The images go while the services and settings they were working with are still in place.
    images.reset();
    testsupport::RecordingAppServices::uninstall();
    SettingsManager::resetSharedManager();
  }

  // The tile takes over the bare pointer, so the smart pointer has to release it or the object
  // would be freed twice.
  void Add(MapObjectPtr object) { ASSERT_TRUE(tile->AddObject(object.release())); }

  // A listing of the named point at the position, as the user saved it.
  RefPtr<UserListing> Listing(Vec2Ci at, const std::string& name) {
    RefPtr<UserListing> listing = new UserListing;
    // The article text \"marker\" only gives the listing an article tag. The text the tests expect
    // comes from the namesake on the tile, so seeing \"marker\" in a result would mean that the
    // listing's own copy was used.
    MapObjectPtr object = Poi(at, name, "marker");
    listing->SetMapObject(object.get());
    listing->location = at;
    return listing;
  }

  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<testsupport::RecordingAppServices> app;
  // The order of the members counts: the data management keeps using the shell it is given, so the
  // shell is declared first and destroyed after it.
  testsupport::NullDataManagementShell shell;
  DataManagement data{shell};
  double progress = 0;
  std::vector<std::string> progressAsked;
  RefPtr<VectorMapData> tile;
  std::unique_ptr<ObjectImages> images;
};

// The first listing is 1000 and 200 units off the eastern point, about 1020 in all, and some
// 898000 from the western one. The second is about 510 from the western point. The differently
// named point must not enter the choice.
TEST_F(ObjectImagesTest, TheArticleOfTwoPlacesOfOneNameIsTheNearestOnes) {
  Add(Poi({1000, 1000}, "Springfield", "Springfield in the west"));
  Add(Poi({900000, 1000}, "Springfield", "Springfield in the east"));
  Add(Poi({890000, 1000}, "Shelbyville", "Shelbyville"));
  EXPECT_EQ(images->wikiTextForListing(Listing({899000, 1200}, "Springfield").get()), "Springfield in the east");
  EXPECT_EQ(images->wikiTextForListing(Listing({1500, 900}, "Springfield").get()), "Springfield in the west");
}

// The sources are searched one after another. The first has only a namesake without an article, so
// the search goes on to the later source, where the point one unit away wins over the one at 10,
// 10.
TEST_F(ObjectImagesTest, ASourceWhoseNamesakeHasNoArticleLeavesTheArticleToTheNext) {
  director_init();
  const data_source_t* later = find_or_register_ds("object-images-test-poi", 0);
  ASSERT_TRUE(later);
  Add(Poi({10, 10}, "Old Mill", std::nullopt));
  Add(Poi({5000, 5000}, "Old Mill", "The mill's story", later));
  Add(Poi({10, 10}, "Old Mill", "never reached", later));  // farther from the listing
  EXPECT_EQ(images->wikiTextForListing(Listing({5000, 5001}, "Old Mill").get()), "The mill's story");

  // No point of that name, no listing at all and a listing without an article tag each give no
  // text instead of an empty one.
  EXPECT_EQ(images->wikiTextForListing(Listing({10, 10}, "No Such Place").get()), std::nullopt);
  EXPECT_EQ(images->wikiTextForListing(nullptr), std::nullopt);
  // The tile does hold an article for this name, but the listing's own tags decide first: without
  // an article tag there, nothing is searched.
  RefPtr<UserListing> withoutArticleTag = new UserListing;
  MapObjectPtr plain = Poi({10, 10}, "Old Mill", std::nullopt);
  withoutArticleTag->SetMapObject(plain.get());
  EXPECT_EQ(images->wikiTextForListing(withoutArticleTag.get()), std::nullopt);
  EXPECT_FALSE(images->isWikiObject(withoutArticleTag.get()));
  EXPECT_TRUE(images->isWikiObject(Listing({10, 10}, "Old Mill").get()));
  data.setOsmMetadata(nullptr);  // tags of another schema
  EXPECT_FALSE(images->isWikiObject(Listing({10, 10}, "Old Mill").get()));
}

// A provider whose aux file holds the article bytes the tile left out.
class AuxProvider : public DataProvider {
 public:
  // Fills in the article of each object in the tile's first list and counts the calls. With no
  // bytes set it still reports success, which stands for an aux file that was read but lacks the
  // article.
  bool LoadAux(VectorMapData& data) override {
    ++loads;
    for (uint32_t i = 0; i < data.lists[0]->count; ++i) {
      feature_set_t* features = data.lists[0]->objects[i]->features;
      for (uint8_t t = 0; t < features->count; ++t) {
        if (features->tags[t].key != kArticleKey || !bytes) continue;
        feature_aux_t* aux = features->tags[t].value.aux;
        // The tag only borrows the text. The tests set string literals, which last for the whole
        // run.
        aux->data = const_cast<char*>(bytes);
        aux->size = uint32_t(std::strlen(bytes));
      }
    }
    return true;
  }
  int loads = 0;
  const char* bytes = nullptr;
};

TEST_F(ObjectImagesTest, ArticleBytesMissingFromTheTileComeFromItsAuxFile) {
  RefPtr<AuxProvider> provider = new AuxProvider;
  tile->provider = provider;
  MapObjectPtr mill = Poi({10, 10}, "Old Mill", "placeholder");
  for (uint8_t t = 0; t < mill->features->count; ++t) {
    // Only the bytes are taken away and the tag stays, so the point still counts as one with an
    // article. This has to happen before the tile takes over the object.
    if (mill->features->tags[t].key == kArticleKey) mill->features->tags[t].value.aux->data = nullptr;
  }
  Add(std::move(mill));
  RefPtr<UserListing> listing = Listing({10, 10}, "Old Mill");

  // A load that brings nothing is not remembered: the next call loads again and then finds the
  // text.
  EXPECT_EQ(images->wikiTextForListing(listing.get()), std::nullopt);  // the aux file lacks it too
  EXPECT_EQ(provider->loads, 1);
  provider->bytes = "Ground here since 1820";
  EXPECT_EQ(images->wikiTextForListing(listing.get()), "Ground here since 1820");
  EXPECT_EQ(provider->loads, 2);
  // The bytes are now in the tile's own tag, so this call answers from there and the count of
  // loads stays at two.
  EXPECT_EQ(images->wikiTextForListing(listing.get()), "Ground here since 1820");
  EXPECT_EQ(provider->loads, 2);
}

TEST_F(ObjectImagesTest, PlaceImagesAndKeys) {
  std::shared_ptr<WorldPDBPlace> world = placestest::SmallPlacesTree();
  // These pointers lead into the tree and stay valid only as long as the shared pointer above is
  // held.
  const PDBNonLeafPlace* europe = &world->nonLeafChildren[0];
  const PDBNonLeafPlace* denmark = &europe->nonLeafChildren[0];
  const PDBNonLeafPlace* zealand = &denmark->nonLeafChildren[0];
  const PDBPlace* koge = zealand->child(1);

  EXPECT_EQ(object_images::PlaceImageName(world.get()), "info-dest");
  EXPECT_EQ(object_images::PlaceImageName(europe), "ceu");
  EXPECT_EQ(object_images::PlaceImageName(denmark), "dk");
  // Regions and cities have no picture of their own and take that of their country. The continent
  // and the world each have one.
  EXPECT_EQ(object_images::PlaceImageName(zealand), "dk");
  EXPECT_EQ(object_images::PlaceImageName(koge), "dk");
  EXPECT_EQ(object_images::PlaceImageName(nullptr), std::nullopt);

  // The key is the path of identifiers from the continent down to the place. The world adds none:
  // 3 is the continent, 17 the country, 205 the region and 1002 the city.
  EXPECT_EQ(ObjectImages::mapCacheKeyForPDB(koge), "[3,17,205,1002]");
  EXPECT_EQ(ObjectImages::networkGroupKeyForPDB(denmark), "PD_[3,17]");
  EXPECT_EQ(ObjectImages::networkGroupKeyForMapCacheKey("[3]"), "PD_[3]");

  // Several modes share a picture, such as 1, 8 and 9 for the bicycle. Mode 5 has none of its own
  // and gets the general route marker.
  const std::pair<int32_t, const char*> modes[] = {
      {0, "marker-transport-drive-fastest"},
      {1, "marker-transport-bicycle"},
      {8, "marker-transport-bicycle"},
      {9, "marker-transport-bicycle"},
      {2, "marker-transport-walk"},
      {7, "marker-transport-walk"},
      {3, "marker-transport-line"},
      {64, "marker-transport-drive-shortest"},
      {5, "marker-route"},
  };
  for (const auto& [mode, name] : modes) EXPECT_EQ(object_images::TransportImageName(mode), name) << mode;
}

TEST_F(ObjectImagesTest, CacheStatusLabels) {
  std::shared_ptr<WorldPDBPlace> world = placestest::SmallPlacesTree();
  const PDBNonLeafPlace* europe = &world->nonLeafChildren[0];
  const PDBNonLeafPlace* denmark = &europe->nonLeafChildren[0];
  const PDBPlace* zealand = denmark->child(0);
  SettingsManager& settings = *SettingsManager::sharedManager();

  // Nothing saved: a continent has no label, anything else is not downloaded.
  EXPECT_EQ(images->cacheStatusLabelForPDB(europe), std::nullopt);
  EXPECT_EQ(images->cacheStatusLabelForPDB(denmark), "Not downloaded");
  EXPECT_EQ(images->cacheStatusForPDB(world.get()), 0);

  // Saving options for the country is enough to make it wait for download. Its region has nothing
  // saved itself, so its own status stays 0, while the recursive question looks up the parents and
  // finds the country's 1.
  settings.setMapCacheOptionsForKey(ns::Value::Array{ns::Value("standard")}, ObjectImages::mapCacheKeyForPDB(denmark));
  EXPECT_EQ(images->cacheStatusForPDB(denmark), 1);
  EXPECT_EQ(images->cacheStatusForPDB(zealand), 0);
  EXPECT_EQ(images->cacheStatusRecursiveForPDB(zealand), 1);
  EXPECT_EQ(images->cacheStatusLabelForPDB(zealand), "Not downloaded");

  struct Case {
    bool wifi;
    double progress;
    const char* label;
  };
  // Missing Wi-Fi comes before progress: the first case is already half done and still says that
  // it waits. With Wi-Fi, zero progress means not started, and 0.425 is shown with one decimal as
  // 42.5%.
  const Case cases[] = {
      {false, 0.5, "Waiting for Wi-Fi"},
      {true, 0, "Waiting to download"},
      {true, 0.425, "Downloading 42.5%"},
  };
  for (const Case& c : cases) {
    app->wifi = c.wifi;
    progress = c.progress;
    EXPECT_EQ(images->cacheStatusLabelForPDB(denmark), c.label);
    // The region shows its country's state, with the progress of its own download group.
    progressAsked.clear();
    EXPECT_EQ(images->cacheStatusLabelRecursiveForPDB(zealand), c.label);
    if (c.wifi) {
      EXPECT_EQ(progressAsked, std::vector<std::string>{"PD_[3,17,205]"});
    }
  }

  // Wi-Fi and a progress of 0.425 are still set from the last case. Status 2 must win over both.
  settings.setMapCacheStatusForKey(2, ObjectImages::mapCacheKeyForPDB(denmark));
  EXPECT_EQ(images->cacheStatusLabelForPDB(denmark), "Downloaded");
  EXPECT_EQ(images->cacheStatusLabelRecursiveForPDB(zealand), "Downloaded");
}

// The bundle of the icon tests: a small square for each image they look for.
std::string WriteIconBundle(const testsupport::TempDir& dir) {
  // Four bytes a pixel, all alike. The pictures are 8 by 8, smaller than the sizes asked for
  // later, so scaling can be seen in the result's size.
  const std::vector<uint8_t> pixels(8 * 8 * 4, 0x80);
  for (const char* name : {"info-group", "marker-track", "marker-transport-walk", "route-sign-left-big", "dk",
                           "warning", "info-wayline", "info-segment", "route-sign-default", "info-dest", "xx"}) {
    ui::Image::imageWithRGBA(8, 8, pixels.data())->writePNG((dir.path() / (std::string(name) + ".png")).string());
  }
  return dir.path().string();
}

// Makes the expected picture through the same tint cache the code under test uses, so equal
// pointers mean the same name and the same colour.
std::shared_ptr<ui::Image> TintedAs(const char* name, const char* colorText) {
  Color color;
  color.Parse(colorText, colorText + std::strlen(colorText));
  return cacheImageNamedTint(name, *ui::Color::colorWithRedGreenBlueAlpha(color.r, color.g, color.b, color.a));
}

// The members are built in this order for a reason: the bundle is written before the sandbox
// serves it, the pin's picture is loaded from that sandbox, and the images come last because their
// hook hands out the pin's picture.
class ObjectIconsTest : public testing::Test {
 protected:
  testsupport::TempDir bundle;
  testsupport::TemporarySandbox sandbox{WriteIconBundle(bundle)};
  testsupport::NullDataManagementShell shell;
  DataManagement data{shell};
  std::shared_ptr<ui::Image> pinImage = ui::Image::named("info-segment");
  ObjectImages images{data, PinHooks()};

  ObjectImages::Hooks PinHooks() {
    ObjectImages::Hooks hooks;
    hooks.imageForPin = [this](UserPin*) { return pinImage; };
    return hooks;
  }
};

TEST_F(ObjectIconsTest, IconsByKind) {
  EXPECT_EQ(images.imageForObject(nullptr), nullptr);
  RefPtr<UserGroup> group = new UserGroup;
  EXPECT_EQ(images.imageForObject(group.get()), ui::Image::named("info-group"));
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1, 1}, "pin");
  EXPECT_EQ(images.imageForObject(pin.get()), pinImage);

  // A track without colour takes the default tint; a route without segments its own mode.
  RefPtr<UserTrack> track = new UserTrack;
  // Two missing pictures would compare equal as null, so the expected one is first shown to exist.
  ASSERT_TRUE(TintedAs("marker-track", "#001aff"));
  EXPECT_EQ(images.imageForObject(track.get()), TintedAs("marker-track", "#001aff"));
  RefPtr<UserRoute> route = new UserRoute;
  route->options.mode = 7;
  route->color = "#ff0000";
  EXPECT_EQ(images.imageForObject(route.get()), TintedAs("marker-transport-walk", "#ff0000"));

  RefPtr<UserRouteSegment> segment = new UserRouteSegment;
  // The instruction refers to its segment by index. Index 1 needs two entries, and the movement
  // type of the second chooses the sign.
  segment->instructions.resize(2);
  segment->instructions[1].movementType = 4;
  RefPtr<UserRouteInstruction> instruction = new UserRouteInstruction(segment.get(), 1);
  EXPECT_EQ(images.imageForObject(instruction.get()), ui::Image::named("route-sign-left-big"));
  // Size 1 scales the 8 by 8 picture to 32 by 32, here as for listings. What size 0 means depends
  // on the kind: 8 here, 16 for a place and 22 for a listing.
  EXPECT_EQ(images.imageForObjectSize(instruction.get(), 1)->size(), (ui::Size{32, 32}));
  EXPECT_EQ(images.imageForObjectSize(instruction.get(), 0)->size(), (ui::Size{8, 8}));

  std::shared_ptr<WorldPDBPlace> world = placestest::SmallPlacesTree();
  const PDBPlace* koge = world->nonLeafChildren[0].nonLeafChildren[0].nonLeafChildren[0].child(1);
  // The place is handed over together with its tree, so the object can keep alive the data its
  // pointer leads into.
  RefPtr<UserPDBPlace> place = new UserPDBPlace(PDBPlaceRef{koge, world});
  EXPECT_EQ(images.imageForObject(place.get()), ui::Image::named("dk"));
  EXPECT_EQ(images.imageForObjectSize(place.get(), 0)->size(), (ui::Size{16, 16}));

  // A listing's feature without a category image is a warning.
  RefPtr<UserListing> listing = new UserListing;
  EXPECT_EQ(images.imageForObject(listing.get()), nullptr);
  MapObjectPtr object = Poi({5, 5}, "Cafe", std::nullopt);
  listing->SetMapObject(object.get());
  EXPECT_EQ(images.imageForObject(listing.get()), ui::Image::named("warning"));
  EXPECT_EQ(images.imageForObjectSize(listing.get(), 0)->size(), (ui::Size{22, 22}));
  EXPECT_EQ(images.imageForObjectSize(listing.get(), 1)->size(), (ui::Size{32, 32}));
  // Size 2 returns the picture itself and not a scaled copy, so it can be compared by pointer.
  EXPECT_EQ(images.imageForObjectSize(listing.get(), 2), ui::Image::named("warning"));

  RefPtr<MeasureTool> tool = new MeasureTool;
  EXPECT_EQ(images.imageForObject(tool.get()), ui::Image::named("info-wayline"));
  RefPtr<UserRouteSegment> emptySegment = new UserRouteSegment;
  EXPECT_EQ(images.imageForObject(emptySegment.get()), ui::Image::named("info-segment"));
}

// A country whose flag the resources lack, and its regions and cities, show the grey flag;
// a continent's picture is no flag and has no stand-in.
TEST_F(ObjectIconsTest, APlaceWithoutAFlagOfItsOwnShowsTheGreyFlag) {
  // The file must go before anything asks for this flag, as a picture already in the image cache
  // would still be found.
  std::filesystem::remove(bundle.path() / "dk.png");
  std::shared_ptr<WorldPDBPlace> world = placestest::SmallPlacesTree();
  const PDBNonLeafPlace* europe = &world->nonLeafChildren[0];
  const PDBNonLeafPlace* denmark = &europe->nonLeafChildren[0];
  const PDBNonLeafPlace* zealand = &denmark->nonLeafChildren[0];
  const std::shared_ptr<ui::Image> grey = ui::Image::named("xx");
  ASSERT_TRUE(grey);
  ASSERT_FALSE(ui::Image::named("dk"));
  const std::pair<const PDBPlace*, std::shared_ptr<ui::Image>> cases[] = {
      {world.get(), ui::Image::named("info-dest")},
      {europe, nullptr},
      {denmark, grey},
      {zealand, grey},
      {zealand->child(1), grey},
  };
  for (const auto& [place, image] : cases) EXPECT_EQ(images.imageForPDBPlace(place), image) << place->name;
  RefPtr<UserPDBPlace> city = new UserPDBPlace(PDBPlaceRef{zealand->child(1), world});
  EXPECT_EQ(images.imageForObject(city.get()), grey);
}

// Lists index icons by identity in 16 bits: a transit line's badge is one image, however
// often it is asked for, and another line's is another.
TEST_F(ObjectIconsTest, ATransitLineKeepsOneBadgeImage) {
  enum : uint16_t { kRoute = 1, kRef = 2 };
  // Made afresh: other tests of this program register their own "osm".
  RefPtr<MetadataSet> osm(testsupport::MakeSchema(
      "osm", {{kRoute, "route", kKeyTypeEnum, {"bus", "tram"}}, {kRef, "ref", kKeyTypeString}}));
  MapObjectPtr line = testsupport::TaggedObject(2, osm.get(), {{kRoute, "bus"}, {kRef, "12"}});
  // A separate object with the same tags. It must get the same badge, so the badge is found by
  // what the line is and not by the object's address.
  MapObjectPtr sameLine = testsupport::TaggedObject(2, osm.get(), {{kRoute, "bus"}, {kRef, "12"}});
  MapObjectPtr otherLine = testsupport::TaggedObject(2, osm.get(), {{kRoute, "bus"}, {kRef, "7"}});
  std::shared_ptr<ui::Image> badge = images.imageForMapObj(line.get());
  // If no badge were made at all, the comparisons for equality below would hold between nulls.
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(images.imageForMapObj(line.get()), badge);
  EXPECT_EQ(images.imageForMapObj(sameLine.get()), badge);
  EXPECT_NE(images.imageForMapObj(otherLine.get()), badge);
}

}  // namespace

namespace {

// Regression: Monaco's flag, red over white, lost its lower half on a white row. Every
// flag the bundle ships has a grey edge: drawn over white, no pixel of its border is
// white, while the middle of Monaco's white half stays white.
TEST(FlagImagesTest, EveryFlagKeepsItsShapeOnAWhiteRow) {
  // Uses the application's real resources, not the small squares of the icon tests, because the
  // drawn pixels themselves are checked.
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  for (const char* name : {"mc", "fr", "de", "gb", "us", "ar", "cl", "xx"}) {
    SCOPED_TRACE(name);
    std::shared_ptr<ui::Image> flag = ui::Image::named(name);
    ASSERT_TRUE(flag);
    const std::vector<uint8_t> pixels = flag->rgbaPixels();
    const int width = static_cast<int>(flag->pixelWidth()), height = static_cast<int>(flag->pixelHeight());
    // The pixel's darkest channel over a white row.
    auto overWhite = [&](int x, int y) {
      const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      int darkest = 255;
      // Blends the channel over white by the pixel's alpha. A fully transparent pixel gives 255
      // and counts as white, an opaque 128 stays 128, and black with alpha 128 gives 127. Taking
      // the smallest channel keeps pure red from passing as white.
      for (int c = 0; c < 3; ++c) darkest = std::min(darkest, (p[c] * p[3] + 255 * (255 - p[3])) / 255);
      return darkest;
    };
    int white = 0;
    // Corner pixels are counted in both loops, which does no harm since the sum must be zero. From
    // 250 upwards a pixel counts as white, so a nearly white edge fails too.
    for (int x = 0; x < width; ++x) white += (overWhite(x, 0) >= 250) + (overWhite(x, height - 1) >= 250);
    for (int y = 0; y < height; ++y) white += (overWhite(0, y) >= 250) + (overWhite(width - 1, y) >= 250);
    EXPECT_EQ(white, 0);
    if (std::string(name) == "mc") {
      // Three quarters down is the middle of the lower half, well away from the edge. The grey
      // border must not have darkened the white area itself.
      EXPECT_GE(overWhite(width / 2, height * 3 / 4), 250);
    }
  }
}

}  // namespace
