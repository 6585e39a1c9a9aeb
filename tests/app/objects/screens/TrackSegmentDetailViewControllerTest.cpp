// The track segment screen: its sections by the segment's samples and markers, its
// buttons, the graph row and the marker rows, and its pictures.
#include "app/objects/screens/TrackSegmentDetailViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "app/UDB/UserListing.h"
#include "app/objects/screens/GraphViewController.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Label.h"
#include "tests/app/objects/screens/TrackScreenFixture.h"
#include "tests/app/routing/TrackFixtures.h"
#include "tests/support/GoldenImage.h"

namespace {

using testsupport::TrackScreenTest;

// The colour a row shows: its own, or on tablets that of its background view.
std::shared_ptr<const ui::Color> ShownBackground(const ui::TableViewCell& cell) {
  // The tagged subview is looked for first because, where it exists, it covers the cell and the
  // cell's own colour is not what the user sees. Without one the loop falls through to the cell's
  // colour.
  for (const auto& subview : cell.subviews()) {
    if (subview->tag() == OVTableViewCell::kBackgroundViewTag) return subview->backgroundColor();
  }
  return cell.backgroundColor();
}

class TrackSegmentScreenTest : public TrackScreenTest {
 protected:
  // The cast is unchecked, so call this only after ShowSegment has put a segment screen in place.
  std::shared_ptr<TrackSegmentDetailViewController> Segment() const {
    return std::static_pointer_cast<TrackSegmentDetailViewController>(screen_);
  }
  // Takes any UserObject rather than a segment, so that a test can also hand the screen an object
  // it must refuse.
  void ShowSegment(UserObject* object) { Show(TrackSegmentDetailViewController::create(), object); }
  // Builds a track from the GPX file, names it and its first two markers, and files it under the
  // favorites. Callers must hold the returned reference while they use the plain segment pointer
  // taken from it.
  RefPtr<UserTrack> SavedWalk() {
    RefPtr<UserTrack> track =
        testsupport::TrackFromGpx(std::string(ORVANTA_SOURCE_DIR) + "/tests/app/routing/data/timed_walk.gpx", true);
    track->name = "Innrunde";
    track->InitIdentity(true);
    UserTrackSegment* segment = track->segmentAt(0);
    segment->InitIdentity(true);
    segment->auxLoaded = true;
    // Distance and duration are filled in here from the segment's own samples, before the screen
    // reads them.
    testsupport::MeasureSegment(segment);
    // The casts and indexes are unchecked: the GPX file must give the segment at least two
    // children, both pins. The marker tests rely on this order, with Start in row 0 and Finish in
    // row 1.
    static_cast<UserPin*>(segment->children()[0].get())->name = "Start";
    static_cast<UserPin*>(segment->children()[1].get())->name = "Finish";
    EXPECT_TRUE(helper().addObjectToGroup(track.get(), helper().favorites()));
    return track;
  }
};

// A segment of n samples whose altitudes and speeds are valid or not.
RefPtr<UserTrackSegment> SegmentOf(size_t samples, bool altitude, bool speed, size_t markers) {
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  segment->points = testsupport::Points(samples, 0);
  for (size_t i = 0; i < samples; ++i) {
    TrackSample& sample = segment->AppendSample();
    sample.altitude = 100 + float(i);
    // A negative vertical accuracy is what makes the altitude invalid; the altitude itself is
    // still filled in, so sample 2 reads 102 either way.
    sample.verticalAccuracy = altitude ? 4 : -1;
    // Speed has no separate accuracy here, so -1 in the value itself stands for an invalid speed.
    sample.speed = speed ? 1.5f : -1;
  }
  for (size_t i = 0; i < markers; ++i) {
    // All markers share the last point. A segment without samples has no last point, and back() on
    // an empty vector is undefined, hence the origin instead.
    RefPtr<UserPin> pin(CreateUserPin(7, segment->points.empty() ? Vec2Ci{0, 0} : segment->points.back(), ""));
    pin->name = "m" + std::to_string(i);
    segment->AppendWaypoint(pin.get());
  }
  return segment;
}

TEST_F(TrackSegmentScreenTest, SectionsFollowTheSamplesAndMarkers) {
  struct Case {
    const char* what;
    size_t samples;
    bool altitude, speed;
    size_t markers;
    Keys sections;
  };
  const char* graph = TrackSegmentDetailViewController::kGraphSection;
  const char* markers = TrackSegmentDetailViewController::kMarkersSection;
  for (const Case& c : {
           // Two samples with valid altitudes and speeds still give no graph, while the next case
           // shows three samples with altitudes alone giving one. The pair pins the smallest count
           // on both sides.
           Case{"a recording of two samples: markers but no graph", 2, true, true, 2, {markers}},
           Case{"three samples with altitudes", 3, true, false, 0, {graph}},
           Case{"three samples with speeds only", 3, false, true, 1, {graph, markers}},
           Case{"neither altitude nor speed", 30, false, false, 2, {markers}},
           Case{"nothing at all", 0, false, false, 0, {}},
       }) {
    SCOPED_TRACE(c.what);
    RefPtr<UserTrackSegment> segment = SegmentOf(c.samples, c.altitude, c.speed, c.markers);
    ShowSegment(segment.get());
    // These two sections lead in every case, even for an empty segment; the case lists only what
    // follows them.
    Keys expected{"_buttons-section", "_overview-section"};
    expected.insert(expected.end(), c.sections.begin(), c.sections.end());
    EXPECT_EQ(SectionKeys(), expected);
    EXPECT_EQ(ButtonTitles(), (Keys{"Delete", "View"}));
    // The segment's local reference ends with this pass, so the screen is detached from it first.
    screen_->setObject(nullptr);
  }
}

TEST_F(TrackSegmentScreenTest, AnObjectOfAnotherKindShowsNoSections) {
  RefPtr<UserTrack> track = testsupport::TwoRecordings();
  RefPtr<UserListing> listing = new UserListing();
  for (UserObject* object : {static_cast<UserObject*>(track.get()), static_cast<UserObject*>(listing.get())}) {
    ShowSegment(object);
    // The screen drops an object that is not a segment, so it holds null and has no sections, not
    // even the buttons.
    EXPECT_EQ(screen_->object(), nullptr);
    EXPECT_EQ(screen_->numberOfSectionsInTableView(screen_->tableView().get()), 0);
  }
}

TEST_F(TrackSegmentScreenTest, GraphRowShowsTheSegmentAndOpensFullScreen) {
  RefPtr<UserTrack> track = SavedWalk();
  UserTrackSegment* segment = track->segmentAt(0);
  ShowSegment(segment);
  auto graphCell = Cell(TrackSegmentDetailViewController::kGraphSection);
  ASSERT_TRUE(graphCell);
  EXPECT_EQ(graphCell->reuseIdentifier(), "__graphCell");
  EXPECT_EQ(Segment()->graphView()->superview().get(), graphCell->contentView().get());
  EXPECT_EQ(screen_->heightForRowAtIndexPath(screen_->tableView().get(),
                                             PathOf(TrackSegmentDetailViewController::kGraphSection)),
            200);
  EXPECT_FALSE(Segment()->graphView()->isInteractive());
  // The screen reloaded the graph over its segment when it appeared.
  EXPECT_EQ(Segment()->graphDataSource()->numSamples(), segment->samples.size());

  // A recording grows: the next reload shows the new sample.
  TrackSample& added = segment->AppendSample();
  // Points and samples run in parallel, so a new sample needs a point too; repeating the last one
  // adds no distance.
  segment->points.push_back(segment->points.back());
  added.altitude = 900;
  added.verticalAccuracy = 3;
  // The new sample is already in the list, so size - 2 is the one before it. The time moves on by
  // 10 and stays in order.
  added.time = segment->samples[segment->samples.size() - 2].time + 10;
  Segment()->reloadData(true);
  EXPECT_EQ(Segment()->graphDataSource()->numSamples(), segment->samples.size());

  Tap(TrackSegmentDetailViewController::kGraphSection);
  Settle();
  auto graph = std::dynamic_pointer_cast<GraphViewController>(Top());
  ASSERT_TRUE(graph);
  // The full screen graph shares the row's data source object rather than building its own.
  EXPECT_EQ(graph->graphView()->datasource(), Segment()->graphDataSource());
}

TEST_F(TrackSegmentScreenTest, MarkerRowsSelectOnTheMapAndShowTheActiveOne) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    bool dismiss;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, true}, Case{ui::UserInterfaceIdiom::Tablet, false}}) {
    UseDevice(c.idiom);
    RefPtr<UserTrack> track = SavedWalk();
    UserTrackSegment* segment = track->segmentAt(0);
    // The delegate outlives each pass and still holds the Finish marker of the previous one, so
    // both records are reset. Otherwise the tablet pass would compare two dismissals with the one
    // it expects.
    delegate_->active = nullptr;
    delegate_->selectDismissals.clear();
    ShowSegment(segment);
    auto start =
        std::dynamic_pointer_cast<ImageTableViewCell>(Cell(TrackSegmentDetailViewController::kMarkersSection, 0));
    ASSERT_TRUE(start);
    // Finding the name at position 0 checks only the prefix, as the row may show more text after
    // it.
    EXPECT_EQ(start->textLabel()->text().rfind("Start", 0), 0u) << start->textLabel()->text();
    EXPECT_EQ(ShownBackground(*start), ovCellBackgroundColor());

    Tap(TrackSegmentDetailViewController::kMarkersSection, 1);
    EXPECT_EQ(delegate_->calls.back(), "selectObject Finish");
    EXPECT_EQ(delegate_->selectDismissals, std::vector<bool>{c.dismiss});
    // On the phone the screen is dismissed and passes no completion; on the tablet it stays and
    // passes one, which the test must run itself because the delegate only stores it.
    ASSERT_EQ(delegate_->pendingSelect != nullptr, !c.dismiss);
    if (delegate_->pendingSelect) {
      delegate_->pendingSelect(true);
      Settle();
    }
    // The marker now active on the map stays green after the reload.
    auto finish = Cell(TrackSegmentDetailViewController::kMarkersSection, 1);
    EXPECT_EQ(ShownBackground(*finish), ovCellGreenBackgroundColor());
    EXPECT_EQ(ShownBackground(*Cell(TrackSegmentDetailViewController::kMarkersSection, 0)), ovCellBackgroundColor());
    screen_->setObject(nullptr);
  }
}

TEST_F(TrackSegmentScreenTest, Pictures) {
  struct Case {
    ui::UserInterfaceIdiom idiom;
    double scale;
    const char* golden;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, 3, "track_segment_phone"},
                        Case{ui::UserInterfaceIdiom::Tablet, 2, "track_segment_tablet"}}) {
    UseDevice(c.idiom);
    RefPtr<UserTrack> track = SavedWalk();
    ShowSegment(track->segmentAt(0));
    // Row 1 is the last marker, so the picture is taken with the list scrolled to its end.
    ScrollToBottomOf(TrackSegmentDetailViewController::kMarkersSection, 1);
    EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, c.scale,
                                               std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + c.golden + ".png"));
    screen_->setObject(nullptr);
  }
}

}  // namespace
