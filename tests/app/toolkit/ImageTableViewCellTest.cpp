/*
 * Tests a family of table cells by laying them out at given sizes and comparing frames: an icon
 * column beside the title, a check box column that pushes it to the right, a type label that
 * shares the subtitle's line, and a small extra icon beside the title. The tests build cells
 * directly, without a table, set their contents, and then run the layout, which places the views
 * and also updates things such as the separator inset and the labels' visibility. Later tests ask
 * fittingHeightForWidth first and lay the cell out at that height. Frames are meaningful only
 * after a layout, so each change of content is followed by another one.
 */
#include "app/toolkit/ImageTableViewCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextLayout.h"
#include "tests/app/toolkit/ToolkitTestSupport.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TextFit.h"

namespace {

// Fills an opaque image of one colour, four bytes to the pixel. The cast comes first so that the
// product is computed as size_t and not as int.
std::shared_ptr<ui::Image> SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
  return ui::Image::imageWithRGBA(width, height, rgba.data());
}

template <typename Cell>
void LayOut(Cell& cell, double width, double height) {
  // The frame must be set first, as the layout reads it. Calling layoutSubviews directly runs the
  // layout even if none is pending.
  cell.setFrame(ui::RectMake(0, 0, width, height));
  cell.layoutSubviews();
}

// Each row of the table is one combination of icon, flags and sizes, tried on a fresh cell with
// the frames it must produce.
TEST(ImageTableViewCellTest, IconColumnLayoutTable) {
  struct Case {
    const char* name;
    int iconWidth, iconHeight;  // 0: no image
    bool hideIcon, forceIndent, topAligned;
    double imageWidth, rowHeight;
    ui::Rect icon;  // expected when there is a shown icon
    ui::ViewContentMode mode;
    // The two usually agree, but a forced indent without an icon moves the title to 54 and the
    // separator only to 16.
    double titleX, separatorLeft;
  };
  const ui::Rect none{};
  // With a 52-point column, the title starts at 52 + 2 = 54. A 30-point icon sits at (52 - 30) / 2
  // = 11 and (60 - 30) / 2 = 15, and for 31 points the halves 10.5 and 14.5 are cut to 10 and 14.
  // An icon too wide or too tall gets the whole column and is scaled. Top alignment uses the side
  // gap of 16 as the top gap, where centring would give 40. A column of width 0 wins over the
  // forced indent.
  const Case cases[] = {
      {"no icon", 0, 0, false, false, false, 52, 60, none, ui::ViewContentMode::Center, 10, 10},
      {"force indent", 0, 0, false, true, false, 52, 60, none, ui::ViewContentMode::Center, 54, 16},
      {"small icon centred", 30, 30, false, false, false, 52, 60, ui::RectMake(11, 15, 30, 30),
       ui::ViewContentMode::Center, 54, 54},
      {"odd gap truncates", 31, 31, false, false, false, 52, 60, ui::RectMake(10, 14, 31, 31),
       ui::ViewContentMode::Center, 54, 54},
      {"wide icon fitted", 60, 40, false, false, false, 52, 60, ui::RectMake(0, 0, 52, 60),
       ui::ViewContentMode::ScaleAspectFit, 54, 54},
      {"tall icon fitted", 20, 70, false, false, false, 52, 60, ui::RectMake(0, 0, 52, 60),
       ui::ViewContentMode::ScaleAspectFit, 54, 54},
      {"top aligned", 20, 20, false, false, true, 52, 100, ui::RectMake(16, 16, 20, 20), ui::ViewContentMode::Center,
       54, 54},
      {"hidden icon", 30, 30, true, false, false, 52, 60, none, ui::ViewContentMode::Center, 10, 10},
      {"no column", 30, 30, false, true, false, 0, 60, none, ui::ViewContentMode::Center, 10, 10},
      {"wider column", 30, 30, false, false, false, 70, 60, ui::RectMake(20, 15, 30, 30), ui::ViewContentMode::Center,
       72, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = ImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, "id");
    // Defaults are checked before the case changes them, which works because the cell is new.
    EXPECT_FALSE(cell->forceIndent());
    EXPECT_FALSE(cell->topAlignedImage());
    EXPECT_EQ(cell->imageWidth(), 52);
    EXPECT_EQ(cell->textGap(), 2);
    cell->textLabel()->setText("Harbour museum");
    cell->detailTextLabel()->setText("Open until six");
    if (c.iconWidth) cell->imageView()->setImage(SolidImage(c.iconWidth, c.iconHeight, 200, 0, 0));
    cell->imageView()->setHidden(c.hideIcon);
    cell->setForceIndent(c.forceIndent);
    cell->setTopAlignedImage(c.topAligned);
    cell->setImageWidth(c.imageWidth);
    LayOut(*cell, 320, c.rowHeight);

    const double contentWidth = cell->contentView()->bounds().width();
    EXPECT_NEAR(cell->textLabel()->frame().origin.x, c.titleX, 1e-9);
    // However long the text, the title must end at least 5 points before the content's right edge.
    EXPECT_LE(cell->textLabel()->frame().maxX(), contentWidth - 5);
    EXPECT_EQ(cell->separatorInset().left, c.separatorLeft);
    // At 10 the title has no icon column beside it, and the detail's position is not checked.
    if (c.titleX != 10) {
      // The subtitle style lays the detail out like the title.
      EXPECT_NEAR(cell->detailTextLabel()->frame().origin.x, c.titleX, 1e-9);
    }
    // The empty rectangle marks cases without a shown icon, whose image view frame does not
    // matter.
    if (c.icon != none) {
      EXPECT_EQ(cell->imageView()->frame(), c.icon);
      EXPECT_EQ(cell->imageView()->contentMode(), c.mode);
    }
  }
}

// In the Value1 style the title moves past the icon, while the detail stays where the platform
// laid it out.
TEST(ImageTableViewCellTest, OnlyTheSubtitleStyleMovesTheDetail) {
  auto cell = ImageTableViewCell::create(ui::TableViewCellStyle::Value1, "id");
  cell->textLabel()->setText("Elevation");
  cell->detailTextLabel()->setText("120 m");
  cell->imageView()->setImage(SolidImage(30, 30, 0, 0, 200));
  LayOut(*cell, 320, 60);
  const double detailX = cell->detailTextLabel()->frame().origin.x;
  EXPECT_NEAR(cell->textLabel()->frame().origin.x, 54, 1e-9);
  // Had the cell moved the detail as in the subtitle style, it would be at 54.
  EXPECT_GT(detailX, 100);  // still on the right where the platform put it
}

// The check box is 44 points wide, but the contents move by 38: the icon from 11 to 49, the title
// and detail from 54 to 92.
TEST(SelectableImageTableViewCellTest, CheckBoxColumnShiftsBy38AndParksOffscreen) {
  auto cell = SelectableImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, "id");
  cell->textLabel()->setText("Old town walk");
  cell->detailTextLabel()->setText("3 km");
  cell->imageView()->setImage(SolidImage(30, 30, 0, 150, 0));
  EXPECT_FALSE(cell->isSelectable());
  EXPECT_FALSE(cell->isSelectedForEditing());

  LayOut(*cell, 320, 60);
  auto box = cell->checkBoxView();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->superview(), cell->contentView());
  // The box exists after the first layout even though the cell is not selectable. At x -44 with a
  // width of 44, it ends exactly at the left edge, out of sight.
  EXPECT_EQ(box->frame(), ui::RectMake(-44, 0, 44, 60));
  EXPECT_EQ(box->alpha(), 0);
  EXPECT_EQ(cell->imageView()->frame(), ui::RectMake(11, 15, 30, 30));

  cell->setIsSelectable(true);
  cell->setIsSelectedForEditing(true);
  LayOut(*cell, 320, 60);
  const double contentWidth = cell->contentView()->bounds().width();
  EXPECT_EQ(box->frame(), ui::RectMake(0, 0, 44, cell->contentView()->bounds().height()));
  EXPECT_EQ(box->alpha(), 1);
  EXPECT_EQ(cell->imageView()->frame(), ui::RectMake(49, 15, 30, 30));
  EXPECT_NEAR(cell->textLabel()->frame().origin.x, 92, 1e-9);
  EXPECT_NEAR(cell->detailTextLabel()->frame().origin.x, 92, 1e-9);
  // The title has to give up width for the shift instead of running past the right margin.
  EXPECT_LE(cell->textLabel()->frame().maxX(), contentWidth - 5);

  // Switching off again keeps the subview, out of sight and transparent.
  cell->setIsSelectable(false);
  LayOut(*cell, 320, 60);
  EXPECT_EQ(box->superview(), cell->contentView());
  EXPECT_EQ(box->frame(), ui::RectMake(-44, 0, 44, 60));
  EXPECT_EQ(box->alpha(), 0);
  EXPECT_NEAR(cell->textLabel()->frame().origin.x, 54, 1e-9);
}

// The type label takes its width from its text and its vertical place from the detail label, and
// the detail gets what is left between the icon column and the type label.
TEST(TypeLabelTableViewCellTest, WidthFromTextMetricsAndSubtitleLineReserved) {
  auto cell = TypeLabelTableViewCell::cellWithReuseIdentifier("result");
  EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Subtitle);
  EXPECT_EQ(cell->reuseIdentifier(), "result");
  auto type = cell->typeLabel();
  EXPECT_TRUE(type->isHidden());
  EXPECT_EQ(type->textAlignment(), ui::TextAlignment::Right);
  EXPECT_EQ(*type->font(), *ui::Font::systemFontOfSize(12));

  cell->textLabel()->setText("Lighthouse");
  cell->imageView()->setImage(SolidImage(30, 30, 0, 0, 0));
  for (const char* text : {"Hotel", "Viewpoint and picnic area"}) {
    SCOPED_TRACE(text);
    type->setText(text);
    // An empty detail is replaced by a single space during layout. That keeps a line's height in
    // the detail label, from which the type label takes its own height.
    cell->detailTextLabel()->setText("");
    LayOut(*cell, 320, 60);
    const double contentWidth = cell->contentView()->bounds().width();
    const double measured = ui::sizeWithAttributes(text, {type->font(), nullptr}).width;
    EXPECT_GT(measured, 10);
    // The text's width plus 10 points, cut to a whole number: a text of 31.4 points would give a
    // label of 41.
    const double width = std::trunc(measured + 10);
    EXPECT_FALSE(type->isHidden());
    EXPECT_EQ(cell->detailTextLabel()->text(), " ");
    EXPECT_EQ(type->frame().width(), width);
    // The label ends 5 points before the content's right edge, so a longer text pushes its left
    // edge further left.
    EXPECT_EQ(type->frame().origin.x, contentWidth - width - 5);
    EXPECT_EQ(type->frame().origin.y, cell->detailTextLabel()->frame().origin.y);
    EXPECT_EQ(type->frame().height(), cell->detailTextLabel()->frame().height());
    EXPECT_GT(type->frame().height(), 0);
    // The detail starts at 54 and stops 5 points before the type label.
    EXPECT_NEAR(cell->detailTextLabel()->frame().width(), type->frame().origin.x - 54 - 5, 1e-9);
  }

  // No type text: hidden, and the detail keeps the width the layout gave it.
  type->setText("");
  cell->detailTextLabel()->setText("Cape road");
  LayOut(*cell, 320, 60);
  EXPECT_TRUE(type->isHidden());
  EXPECT_EQ(cell->detailTextLabel()->text(), "Cape road");
  // Without a type label the detail is not stretched across the row.
  EXPECT_LT(cell->detailTextLabel()->frame().width(), 200);
}

// The extra icon takes its room from the end of the title, and its view is kept when switched off
// so that a reused cell can show it again.
TEST(ResultTableViewCellTest, HiddenIconBesideTitleAndRemovedForReuse) {
  auto cell = ResultTableViewCell::cellWithReuseIdentifier("result");
  // Long enough to fill the row, so the title has to be shortened to meet the icon.
  cell->textLabel()->setText("Lighthouse on the northern cape of the island");
  cell->imageView()->setImage(SolidImage(30, 30, 0, 0, 0));
  LayOut(*cell, 320, 60);
  EXPECT_FALSE(cell->hasHiddenIcon());
  // No view is made until the icon is first asked for.
  EXPECT_FALSE(cell->hiddenIconView());

  cell->setHasHiddenIcon(true);
  LayOut(*cell, 320, 60);
  auto icon = cell->hiddenIconView();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->superview(), cell->contentView());
  const ui::Rect content = cell->contentView()->bounds();
  const ui::Rect f = icon->frame();
  EXPECT_EQ(f.maxX(), content.width() - 5);
  // The icon's bottom edge is at half the row's height, which puts it in the upper half, beside
  // the title.
  EXPECT_EQ(f.maxY(), content.height() / 2);
  EXPECT_NEAR(cell->textLabel()->frame().maxX(), f.origin.x, 1e-9);

  cell->setHasHiddenIcon(false);
  LayOut(*cell, 320, 60);
  // Unlike the check box, which is parked outside the edge, this view leaves its superview; the
  // cell goes on holding it.
  EXPECT_FALSE(icon->superview());
  EXPECT_EQ(cell->hiddenIconView(), icon);
  cell->setHasHiddenIcon(true);
  LayOut(*cell, 320, 60);
  // The same object returns, so switching back and forth does not pile up views.
  EXPECT_EQ(cell->hiddenIconView(), icon);
  EXPECT_EQ(icon->superview(), cell->contentView());
}

TEST(ResultTableViewCellTest, Snapshot) {
  // The cells as the application draws them, in its look.
  testsupport::ApplicationLook look;
  auto cell = ResultTableViewCell::cellWithReuseIdentifier("result");
  cell->textLabel()->setText("Lighthouse");
  cell->detailTextLabel()->setText("Cape road 4");
  cell->typeLabel()->setText("Viewpoint");
  cell->imageView()->setImage(SolidImage(30, 30, 40, 120, 200));
  // Brings the check box column into the picture along with the icon and the type label.
  cell->setIsSelectable(true);
  cell->setFrame(ui::RectMake(0, 0, 320, 60));
  cell->layoutIfNeeded();
  EXPECT_TRUE(toolkit_testing::MatchesGolden(*ui::renderView(*cell, 2), "result_cell"));
}

// A subtitle too long for the room beside the type label takes a second line, and the
// row asks for the height that holds it, so it reads whole; a short one keeps one line.
TEST(TypeLabelTableViewCellTest, LongSubtitleWrapsAndTheRowGrowsToHoldIt) {
  auto cell = TypeLabelTableViewCell::cellWithReuseIdentifier("result");
  cell->textLabel()->setText("Harbour Steps");
  cell->imageView()->setImage(SolidImage(30, 30, 0, 0, 0));
  cell->typeLabel()->setText("La Condamine (\u2191 41m)");
  cell->detailTextLabel()->setText("88.7 m  1 min 16 s");
  // The height with a short subtitle is the baseline that the longer one must exceed.
  const double oneLine = cell->fittingHeightForWidth(375);
  LayOut(*cell, 375, oneLine);
  EXPECT_TRUE(testsupport::TextReadsWhole(*cell, "88.7 m  1 min 16 s"));

  // Extends the first subtitle while the type label stays the same, so only the lack of room
  // beside that label forces the second line.
  const std::string whole = "88.7 m  1 min 16 s  4.2 km/h  +13 m";
  cell->detailTextLabel()->setText(whole);
  const double height = cell->fittingHeightForWidth(375);
  EXPECT_GT(height, oneLine);
  LayOut(*cell, 375, height);
  EXPECT_TRUE(testsupport::TextReadsWhole(*cell, whole));
  const ui::Rect detail = cell->detailTextLabel()->frame();
  // Even with two lines of subtitle, the type label starts level with its top.
  EXPECT_EQ(cell->typeLabel()->frame().origin.y, detail.origin.y);
  EXPECT_LE(detail.origin.y + detail.height(), cell->contentView()->bounds().height());
  // The subtitle must wrap before it reaches the type label, not run beneath it.
  EXPECT_LT(detail.origin.x + detail.width(), cell->typeLabel()->frame().origin.x);
}

// A long place beside a short subtitle, as in a favourites list in a narrow popover: the
// subtitle keeps its one line whole and the place wraps between its words, never cut
// inside one; the row grows to hold it.
TEST(TypeLabelTableViewCellTest, ALongPlaceWrapsBetweenWordsBesideAWholeSubtitle) {
  // Whether a line of the label ends inside a word: not before a space, nor after a hyphen.
  auto wordBroken = [](const ui::Label& label) {
    // Walks through the label's text alongside its laid-out lines; at is the byte position where
    // the next line should begin.
    const std::string text = label.text();
    const ui::TextLayout layout = label.layoutForBounds();
    size_t at = 0;
    for (size_t i = 0; i < layout.lines().size(); ++i) {
      const std::string& line = layout.lines()[i].text;
      // A line that differs from the text at this position, for instance one shortened with an
      // ellipsis, counts as broken.
      if (text.compare(at, line.size(), line) != 0) return true;
      at += line.size();
      // The last line has no break after it, so there is nothing more to check.
      if (i + 1 == layout.lines().size()) break;
      if (line.empty()) return true;
      // "Roquebrune-" may end a line because of its hyphen, and "Roquebrune-Cap-Martin," because a
      // space follows. "Alpes-Mari" may not, as the next character is a "t".
      if (line.back() != '-' && (at >= text.size() || text[at] != ' ')) return true;
      while (at < text.size() && text[at] == ' ') ++at;
    }
    return false;
  };
  for (const double width : {320.0, 375.0}) {
    SCOPED_TRACE(width);
    auto cell = TypeLabelTableViewCell::cellWithReuseIdentifier("result");
    cell->textLabel()->setText("Roquebrune-Cap-Martin");
    cell->imageView()->setImage(SolidImage(30, 30, 0, 0, 0));
    cell->detailTextLabel()->setText("Unknown address");
    cell->typeLabel()->setText("Roquebrune-Cap-Martin, Alpes-Maritimes (\u2191 4km)");
    // Measured at the final width and used as the row's height, so the checks below show that this
    // height is enough for the wrapped place.
    const double height = cell->fittingHeightForWidth(width);
    LayOut(*cell, width, height);
    EXPECT_TRUE(testsupport::TextReadsWhole(*cell, "Unknown address"));
    EXPECT_TRUE(testsupport::TextReadsWhole(*cell, cell->typeLabel()->text()));
    // The place gives way, not the subtitle, which must not wrap to make room for it.
    EXPECT_EQ(cell->detailTextLabel()->layoutForBounds().lines().size(), 1u);
    EXPECT_FALSE(wordBroken(*cell->typeLabel()));
    EXPECT_LE(cell->detailTextLabel()->frame().maxX(), cell->typeLabel()->frame().origin.x);
    EXPECT_LE(cell->typeLabel()->frame().maxY(), cell->contentView()->bounds().height());
  }
}

}  // namespace
