// The icon strip: empty slots, touches and sliding, selection by image, drawing.
#include "app/toolkit/ImagePicker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using ui::RectMake;

// Makes a new 10 by 10 opaque image on each call. Two calls with one colour give equal pixels but
// different objects, which the selection test relies on.
std::shared_ptr<ui::Image> Solid(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 10 * 10; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return ui::Image::imageWithRGBA(10, 10, rgba.data());
}

// Keeps the picked images in order and checks that the picker's selection has already changed when
// the delegate is called.
struct Recorder : ImagePickerDelegate {
  std::vector<std::shared_ptr<ui::Image>> picked;
  void imagePickerPickedImage(ImagePicker& picker, const std::shared_ptr<ui::Image>& image) override {
    EXPECT_EQ(picker.selectedImage(), image);
    picked.push_back(image);
  }
};

// Four 50-point slots at (100, 100), the third empty.
struct StripFixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::create(RectMake(0, 0, 400, 400));
  // Built from the window, so it has to be declared after it.
  testsupport::TouchDriver touch{window};
  std::shared_ptr<ImagePicker> strip = ImagePicker::create(RectMake(100, 100, 200, 40));
  std::vector<std::shared_ptr<ui::Image>> images = {Solid(255, 0, 0), Solid(0, 255, 0), nullptr, Solid(0, 0, 255)};
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  StripFixture() {
    window->makeKeyAndVisible();
    window->addSubview(strip);
    strip->setImages(images);
    strip->setDelegate(recorder);
    // The haptics log is shared between tests. Clearing it last leaves only entries caused by the
    // test itself.
    ui::HapticsLog::clear();
  }
};

TEST(ImagePickerTest, EmptySlotsCannotBePickedAndSlidingPicksEachSlotOnce) {
  StripFixture f;
  EXPECT_EQ(f.strip->selectedIndex(), 0u);
  // 225 is 125 points into the strip, and 125 / 50 falls in slot index 2.
  f.touch.tap({225, 120});  // the empty third slot
  EXPECT_EQ(f.strip->selectedIndex(), 0u);
  EXPECT_TRUE(f.recorder->picked.empty());
  EXPECT_TRUE(ui::HapticsLog::entries().empty());

  // From the first slot across the strip and out beyond its right edge.
  f.touch.drag({105, 120}, {390, 120}, 30);
  // The first slot was already selected, so touching it is not reported; the empty slot is passed
  // over, and the stretch beyond the right edge does not report the last one again.
  EXPECT_EQ(f.recorder->picked, (std::vector<std::shared_ptr<ui::Image>>{f.images[1], f.images[3]}));
  EXPECT_EQ(ui::HapticsLog::entries(), (std::vector<std::string>{"selection", "selection"}));
  EXPECT_EQ(f.strip->selectedIndex(), 3u);
  // Left of the strip counts as the first slot.
  f.touch.drag({110, 120}, {20, 120}, 5);
  EXPECT_EQ(f.strip->selectedIndex(), 0u);
  EXPECT_EQ(f.recorder->picked.back(), f.images[0]);
}

// Images are matched by identity, and an image that is not in the strip clears the selection.
TEST(ImagePickerTest, SelectionByImageAndByIndex) {
  StripFixture f;
  f.strip->setSelectedImage(f.images[3]);
  EXPECT_EQ(f.strip->selectedIndex(), 3u);
  f.strip->setSelectedImage(Solid(0, 0, 255));  // equal pixels, another image
  EXPECT_EQ(f.strip->selectedIndex(), ImagePicker::kNone);
  f.strip->setSelectedImage(nullptr);  // not the empty slot
  EXPECT_EQ(f.strip->selectedIndex(), ImagePicker::kNone);
  f.strip->setSelectedIndex(1);
  EXPECT_EQ(f.strip->selectedImage(), f.images[1]);
  f.strip->setSelectedIndex(ImagePicker::kNone);
  EXPECT_EQ(f.strip->selectedImage(), nullptr);
  // An index past the end is accepted and simply has no image.
  f.strip->setSelectedIndex(9);
  EXPECT_EQ(f.strip->selectedImage(), nullptr);
}

// Slots are 50 points wide, so a 10-point icon covers x 20 to 30 and y 15 to 25 in the first. The
// sampled points stay clear of the slot edges, where the dividers could interfere.
TEST(ImagePickerTest, DrawsImagesCentredTheSelectedFillAndNothingInEmptySlots) {
  auto strip = ImagePicker::create(RectMake(0, 0, 200, 40));
  strip->setBackgroundColor(ui::Color::whiteColor());
  strip->setSelectedColor(ui::Color::colorWithRedGreenBlueAlpha(1, 1, 0, 1));
  strip->setDividerColor(ui::Color::blackColor());
  strip->setImages({Solid(255, 0, 0), Solid(0, 255, 0), nullptr, Solid(0, 0, 255)});
  strip->setSelectedIndex(1);
  auto image = ui::renderView(*strip, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgbaAt(25, 20), 0xff0000ffu);   // first icon, centred
  EXPECT_EQ(image->rgbaAt(5, 5), 0xffffffffu);     // background around it
  EXPECT_EQ(image->rgbaAt(75, 20), 0x00ff00ffu);   // second icon
  // Inside the second slot (x 50 to 100) but outside its icon (70 to 80), so the yellow fill
  // shows.
  EXPECT_EQ(image->rgbaAt(55, 5), 0xffff00ffu);    // on the selected fill
  EXPECT_EQ(image->rgbaAt(125, 20), 0xffffffffu);  // the empty slot shows nothing
  EXPECT_EQ(image->rgbaAt(175, 20), 0x0000ffffu);
}

}  // namespace
