/*
 * Builds, measures, lays out and draws one table row: image, title, optional detail, accessory,
 * editing controls and a delete button that slides in from the right. The setters store state and
 * ask for a layout or a redraw; layoutSubviews then turns that state into frames. editing_,
 * editingControls_, slide_ and indexInset_ are shared by the frame methods, so a change to one of
 * them moves several parts at once. contentFrame decides what is left for the text, and both
 * layoutSubviews and fittingHeightForWidth start from it. Those two must keep the same text
 * arithmetic, or a row's measured height no longer suits its wrapped text.
 */
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {

namespace {

// Serves as the height of the built-in glyphs too, which are square.
constexpr double kAccessoryWidth = 20;
constexpr double kGapBeforeAccessory = 8;
// While editing: the room the left control takes, the reorder control's width (a whole
// finger's), and the delete button's padding either side of its title.
constexpr double kEditingIndent = 38;
constexpr double kEditingControlSize = 22;
constexpr double kReorderWidth = 44;
constexpr double kDeletePadding = 15;
constexpr double kDeleteFontSize = 17;

// The red minus or green plus on the left of a row while its table edits.
class EditingControlGlyph : public View {
 public:
  static std::shared_ptr<EditingControlGlyph> create() {
    auto view = make<EditingControlGlyph>();
    view->setOpaque(false);
    view->setUserInteractionEnabled(false);
    return view;
  }
  std::string className() const override { return "TableViewCellEditControl"; }
  void setStyle(TableViewCellEditingStyle style) {
    style_ = style;
    // layoutSubviews keeps one glyph and hands it the current style on every pass, so a switch
    // between delete and insert has to cause a redraw.
    setNeedsDisplay();
  }
  void drawRect(GraphicsContext& context, Rect) override {
    const Rect b = bounds();
    // The circle is centred in whatever frame the glyph gets: in one 38 wide and 44 high it spans
    // 8 to 30 across and 11 to 33 down.
    const Rect circle = RectMake(b.midX() - kEditingControlSize / 2, b.midY() - kEditingControlSize / 2,
                                 kEditingControlSize, kEditingControlSize);
    const bool insert = style_ == TableViewCellEditingStyle::Insert;
    context.setFillColor(insert ? *Color::colorWithRedGreenBlueAlpha(0.2, 0.78, 0.35, 1)
                                : *Color::colorWithRedGreenBlueAlpha(1, 0.23, 0.19, 1));
    context.fillEllipseInRect(circle);
    context.setFillColor(*Color::whiteColor());
    context.fillRect(RectMake(b.midX() - 6, b.midY() - 1, 12, 2));
    // The horizontal bar drawn above is already the minus; insert adds an upright bar of the same
    // size to make a plus.
    if (insert) context.fillRect(RectMake(b.midX() - 1, b.midY() - 6, 2, 12));
  }

 private:
  friend class View;
  TableViewCellEditingStyle style_ = TableViewCellEditingStyle::Delete;
};

// Three grey bars: where a finger grabs a row to move it.
class ReorderGlyph : public View {
 public:
  static std::shared_ptr<ReorderGlyph> create() {
    auto view = make<ReorderGlyph>();
    view->setOpaque(false);
    view->setUserInteractionEnabled(false);
    return view;
  }
  std::string className() const override { return "TableViewCellReorderControl"; }
  void drawRect(GraphicsContext& context, Rect) override {
    const Rect b = bounds();
    context.setFillColor(*Color::colorWithWhiteAlpha(0.67, 1));
    // Bars 2 high at a pitch of 5: in a row 44 high their tops are at 16, 21 and 26.
    for (int i = -1; i <= 1; ++i) context.fillRect(RectMake(b.midX() - 9, b.midY() + i * 5 - 1, 18, 2));
  }

 private:
  friend class View;
};
// Between a value-style title and its detail.
constexpr double kGapBesideDetail = 8;

// The accessories the cell draws itself: a chevron, a check mark, an info circle.
class AccessoryGlyph : public View {
 public:
  static std::shared_ptr<AccessoryGlyph> create(TableViewCellAccessoryType type) {
    auto view = make<AccessoryGlyph>();
    view->type_ = type;
    view->setOpaque(false);
    // The size must be set here, because contentFrame and layoutSubviews take an accessory's size
    // from its own frame.
    view->setFrame(RectMake(0, 0, kAccessoryWidth, kAccessoryWidth));
    return view;
  }
  std::string className() const override { return "TableViewCellAccessory"; }
  void drawRect(GraphicsContext& context, Rect) override {
    const Rect b = bounds();
    context.setLineWidth(2);
    context.setLineCap(LineCap::Round);
    context.setLineJoin(LineJoin::Round);
    // Points are offsets from the bounds. In the 20 by 20 box the chevron runs (8, 4), (14, 10),
    // (8, 16). The chevron has a fixed grey, while the check mark and the info circle follow the
    // tint.
    switch (type_) {
      case TableViewCellAccessoryType::DisclosureIndicator:
        context.setStrokeColor(*Color::colorWithWhiteAlpha(0.77, 1));
        context.beginPath();
        context.moveToPoint({b.midX() - 2, b.midY() - 6});
        context.addLineToPoint({b.midX() + 4, b.midY()});
        context.addLineToPoint({b.midX() - 2, b.midY() + 6});
        context.strokePath();
        break;
      case TableViewCellAccessoryType::Checkmark:
        context.setStrokeColor(*tintColor());
        context.beginPath();
        context.moveToPoint({b.minX() + 3, b.midY()});
        context.addLineToPoint({b.midX() - 1, b.midY() + 5});
        context.addLineToPoint({b.maxX() - 3, b.midY() - 6});
        context.strokePath();
        break;
      case TableViewCellAccessoryType::DetailButton:
      case TableViewCellAccessoryType::DetailDisclosureButton:
        context.setStrokeColor(*tintColor());
        context.setLineWidth(1.5);
        context.strokeEllipseInRect(RectInset(b, 1, 1));
        context.setFillColor(*tintColor());
        context.fillRect(RectMake(b.midX() - 1, b.midY() - 2, 2, 7));
        context.fillEllipseInRect(RectMake(b.midX() - 1.25, b.midY() - 6, 2.5, 2.5));
        break;
      case TableViewCellAccessoryType::None:
        break;
    }
  }

 private:
  friend class View;
  TableViewCellAccessoryType type_ = TableViewCellAccessoryType::None;
};

// The width the title gets of the text's width: all of it, but in the value styles the
// room left of the detail when the title may wrap.
double TitleWidthBesideDetail(TableViewCellStyle style, const Label& title, const Label* detail, double width) {
  const bool valueStyle = style == TableViewCellStyle::Value1 || style == TableViewCellStyle::Value2;
  if (!valueStyle || title.numberOfLines() == 1 || !detail || detail->text().empty()) return width;
  const double detailWidth = std::min(detail->sizeThatFits({width, 10000}).width, width);
  return std::max(0.0, width - detailWidth - kGapBesideDetail);
}

}  // namespace

std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style, const std::string& reuseIdentifier) {
  std::shared_ptr<TableViewCell> cell(new TableViewCell());
  // The style must be stored before initialize runs, which reads it to decide whether to make a
  // detail label.
  cell->style_ = style;
  cell->reuseIdentifier_ = reuseIdentifier;
  cell->initialize();
  return cell;
}

// Layout, height measuring, the editing control's frame and the starting separator inset all read
// this, so a change here keeps them in step.
double TableViewCell::defaultMargin() { return DeviceOptions::current().idiom == UserInterfaceIdiom::Tablet ? 20 : 16; }

void TableViewCell::initialize() {
  View::initialize();
  const CellLook& look = Appearance::shared().forView(*this).tableViewCell;
  setBackgroundColor(look.backgroundColor ? look.backgroundColor : Color::whiteColor());
  if (look.tintColor) setTintColor(look.tintColor);
  // Comes before the content view is made, because that view takes its first size from bounds().
  setFrame(RectMake(0, 0, 320, 44));
  contentView_ = View::create(bounds());
  // Grows with the cell, so that constraints inside it can size the cell when it is fitted.
  contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  addSubview(contentView_);
  imageView_ = ImageView::create();
  textLabel_ = Label::create();
  textLabel_->setFont(Font::systemFontOfSize(17));
  contentView_->addSubview(imageView_);
  contentView_->addSubview(textLabel_);
  // detailTextLabel_ stays null in the Default style. The Subtitle and value branches of
  // layoutSubviews use it without a check and rely on it being made here.
  if (style_ != TableViewCellStyle::Default) {
    detailTextLabel_ = Label::create();
    detailTextLabel_->setFont(Font::systemFontOfSize(12));
    detailTextLabel_->setTextColor(Color::colorWithWhiteAlpha(0.56, 1));
    contentView_->addSubview(detailTextLabel_);
  }
  separatorInset_ = {0, defaultMargin(), 0, 0};
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  accessoryType_ = type;
  // The old glyph has to leave the cell before the field is overwritten: updateAccessory looks at
  // the views the fields hold now, so a replaced one would stay on screen.
  if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
  builtInAccessory_ = type != TableViewCellAccessoryType::None ? AccessoryGlyph::create(type) : nullptr;
  updateAccessory();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  // Same order as in setAccessoryType: the old view is detached while the field still holds it.
  // Passing the current view again is fine, since updateAccessory adds it back. The new view
  // should come with its size set, as layout keeps it.
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  updateAccessory();
}

void TableViewCell::setEditingAccessoryType(TableViewCellAccessoryType type) {
  editingAccessoryType_ = type;
  if (builtInEditingAccessory_) builtInEditingAccessory_->removeFromSuperview();
  builtInEditingAccessory_ = type != TableViewCellAccessoryType::None ? AccessoryGlyph::create(type) : nullptr;
  updateAccessory();
}

void TableViewCell::setEditingAccessoryView(std::shared_ptr<View> view) {
  if (editingAccessoryView_) editingAccessoryView_->removeFromSuperview();
  editingAccessoryView_ = std::move(view);
  updateAccessory();
}

// Picks the one accessory to show, or null for none. A custom view wins over a built-in glyph.
// While editing, the ordinary accessory stays unless an editing one is set.
View* TableViewCell::shownAccessory() const {
  if (editing_ && editingAccessorySet()) {
    return editingAccessoryView_ ? editingAccessoryView_.get() : builtInEditingAccessory_.get();
  }
  return accessoryView_ ? accessoryView_.get() : builtInAccessory_.get();
}

// Brings the subviews into line with shownAccessory: takes out the other candidates, then adds the
// chosen one if it isn't there yet. The accessory setters and setEditing end here, as each can
// change the choice.
void TableViewCell::updateAccessory() {
  View* shown = shownAccessory();
  for (View* view : {accessoryView_.get(), builtInAccessory_.get(), editingAccessoryView_.get(),
                     builtInEditingAccessory_.get()}) {
    // The parent is checked so that a view which has since been placed somewhere else isn't pulled
    // out of there.
    if (view && view != shown && view->superview().get() == this) view->removeFromSuperview();
  }
  if (shown && shown->superview().get() != this) addSubview(shown->shared_from_this());
  setNeedsLayout();
}

void TableViewCell::setShowsReorderControl(bool shows) {
  showsReorderControl_ = shows;
  setNeedsLayout();
}

// The inset is a strip kept free at the right edge: the accessory, reorder control, delete button
// and content all stop short of it. An unchanged value returns early and saves a layout pass.
void TableViewCell::setIndexInset(double inset) {
  if (inset == indexInset_) return;
  indexInset_ = inset;
  setNeedsLayout();
}

void TableViewCell::setEditingControls(EditingControls controls) {
  editingControls_ = controls;
  setNeedsLayout();
}

// The second argument is ignored. Selection changes what drawRect fills and no frame, so a redraw
// is enough.
void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

// Goes through updateAccessory because the shown accessory depends on editing_. That call also
// asks for the layout in which the editing and reorder controls come or go.
void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  updateAccessory();
}

void TableViewCell::setIndentationLevel(int64_t level) {
  indentationLevel_ = level;
  setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width) {
  indentationWidth_ = width;
  setNeedsLayout();
}

// Clears the passing state: selection, highlight, editing and an open delete button with its
// callback. Texts, image, accessories and indentation stay as they were, so whoever takes the cell
// next must set those.
void TableViewCell::prepareForReuse() {
  setSelected(false);
  setHighlighted(false);
  setEditing(false);
  setEditingControls({});
  slideToDelete(0, "", nullptr, false);
}

// Needs three things at once: the cell is editing, it wants the control, and the row may move.
bool TableViewCell::reorderShown() const { return editing_ && showsReorderControl_ && editingControls_.movable; }

// How far the content moves right for the editing control. A row can show the control without
// indenting, so this may be 0 while editingControlFrame is not null.
double TableViewCell::editingIndent() const {
  return editing_ && editingControls_.style != TableViewCellEditingStyle::None && editingControls_.indents
             ? kEditingIndent
             : 0;
}

// Null when no control is shown, which layoutSubviews uses as its test. The frame runs from the
// row's edge to the glyph's right edge: with a margin of 16 it is 38 + 8 = 46 wide, while the
// glyph itself starts at 8.
Rect TableViewCell::editingControlFrame() const {
  if (!editing_ || editingControls_.style == TableViewCellEditingStyle::None) return RectNull();
  return RectMake(slide_, 0, kEditingIndent + defaultMargin() / 2, bounds().height());
}

Rect TableViewCell::reorderControlFrame() const {
  if (!reorderShown()) return RectNull();
  const Rect b = bounds();
  // In a row 320 wide with no index inset the control starts at 276. slide_ is zero or negative,
  // so it moves left as the row slides open.
  return RectMake(b.width() - indexInset_ - kReorderWidth + slide_, 0, kReorderWidth, b.height());
}

// The room for image and text. In a row 320 wide with a margin of 16, at rest, it is 320 wide
// without an accessory and 320 - 16 - 20 - 8 = 276 with a glyph. With the reorder control as well,
// 44 replaces the 16 and 248 remain. Slid by -80, each of these loses 80 more. Widths stop at 0 in
// a narrow row.
Rect TableViewCell::contentFrame() const {
  const Rect b = bounds();
  const double left = editingIndent();
  // The reorder control keeps the right edge; the accessory stands just before it. A row
  // slid open gives its right end to the delete button and keeps its text in view, so the
  // finger sees which row it is about to delete.
  const double trailing = (reorderShown() ? kReorderWidth : 0) - slide_;
  const View* accessory = shownAccessory();
  const double width = b.width() - indexInset_;
  if (!accessory) return RectMake(left, 0, std::max(0.0, width - left - trailing), b.height());
  const double edge = (reorderShown() ? kReorderWidth : defaultMargin()) - slide_;
  const double accessoryWidth = accessory->frame().width();
  return RectMake(left, 0, std::max(0.0, width - edge - accessoryWidth - kGapBeforeAccessory - left), b.height());
}

// Measures with the font size slideToDelete gives the button, so both must use the same constant.
// A title 50.3 wide gives 51 + 30 = 81, and an offset of -81 then opens just enough room for it.
double TableViewCell::deleteButtonWidth(const std::string& title) {
  auto label = Label::create();
  label->setFont(Font::systemFontOfSize(kDeleteFontSize));
  label->setText(title);
  return std::ceil(label->sizeThatFits({10000, 100}).width) + 2 * kDeletePadding;
}

// Moves the row to an offset: negative values open it to the left, and positive ones count as 0,
// which closes it. The title and callback replace the earlier ones on each call. The button is
// made the first time a row opens and kept for later; closing takes it out of the cell.
void TableViewCell::slideToDelete(double offset, const std::string& title, std::function<void()> pressed,
                                  bool sliding) {
  slide_ = std::min(0.0, offset);
  sliding_ = sliding;
  deletePressed_ = std::move(pressed);
  if (slide_ < 0 && !deleteButton_) {
    deleteButton_ = Button::create(ButtonType::Custom);
    deleteButton_->setBackgroundColor(Color::colorWithRedGreenBlueAlpha(1, 0.23, 0.19, 1));
    deleteButton_->setTitleColor(Color::whiteColor(), ControlStateNormal);
    deleteButton_->titleLabel()->setFont(Font::systemFontOfSize(kDeleteFontSize));
    deleteButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&) {
      // Calls a copy, because the callback may close the row through slideToDelete, which replaces
      // deletePressed_ while it is still running.
      if (auto pressed = deletePressed_) pressed();
    });
  }
  if (deleteButton_) {
    deleteButton_->setTitle(title, ControlStateNormal);
    if (slide_ < 0) {
      addSubview(deleteButton_);
    } else {
      deleteButton_->removeFromSuperview();
    }
  }
  setNeedsLayout();
  // Lays out at once, so the frames already match the new offset when this returns.
  layoutIfNeeded();
}

// An empty text counts as 0 high. Subtitle stacks title and detail, so their heights add up; in
// the other styles they stand side by side and the taller one decides.
double TableViewCell::textHeight(double width) const {
  const double titleHeight =
      textLabel_->text().empty()
          ? 0
          : textLabel_
                ->sizeThatFits({TitleWidthBesideDetail(style_, *textLabel_, detailTextLabel_.get(), width), 10000})
                .height;
  double detailHeight = 0;
  if (detailTextLabel_ && !detailTextLabel_->text().empty()) {
    detailHeight = detailTextLabel_->sizeThatFits({width, 10000}).height;
  }
  return style_ == TableViewCellStyle::Subtitle ? titleHeight + detailHeight : std::max(titleHeight, detailHeight);
}

// Leaves the cell at the given width as a side effect: contentFrame reads bounds(), so the width
// has to be in place before anything is measured.
double TableViewCell::fittingHeightForWidth(double width) {
  Rect f = frame();
  f.size.width = width;
  setFrame(f);
  // Constraints on the content view, or a subview that has opted out of autoresizing, mean that
  // the layout engine sizes the row; the built-in text arithmetic is then skipped.
  bool constrained = !contentView_->constraints().empty();
  for (const auto& sub : contentView_->subviews())
    constrained = constrained || !sub->translatesAutoresizingMaskIntoConstraints();
  if (constrained) {
    // 1000 across (the width is given), fitting (50) down.
    return std::ceil(systemLayoutSizeFittingSize({width, 0}, 1000, 50).height);
  }
  // The text's width as layoutSubviews gives it.
  const Rect content = contentFrame();
  const bool accessory = (accessoryView_ || builtInAccessory_) && !editing_;
  double textWidth = (accessory ? content.width() : content.width() - defaultMargin()) - defaultMargin() -
                     static_cast<double>(indentationLevel_) * indentationWidth_;
  if (auto image = imageView_->image()) textWidth -= image->size().width + 16;
  // 11 above and below the text, and at least 44 in all: text 20.3 high gives 21 + 22 = 43 and so
  // 44, while 60.2 gives 83.
  return std::max(44.0, std::ceil(textHeight(std::max(textWidth, 0.0))) + 22);
}

// Places the outer parts first (accessory, editing control, reorder control, delete button), then
// the content view, and last the image and labels in the content view's own coordinates. Controls
// are made when first needed and kept when removed, so a row can go in and out of editing without
// building them again.
void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  const double margin = defaultMargin();
  const View* accessory = shownAccessory();
  const double trailing = reorderShown() ? kReorderWidth : margin;
  if (accessory) {
    View* view = const_cast<View*>(accessory);
    const Size size = view->frame().size;
    view->setHidden(false);
    // The accessory keeps its own size and is centred in height. In a row 320 wide, a glyph 20
    // wide with a margin of 16 starts at 284, which is 8 past the end of the content.
    view->setFrame(RectMake(b.width() - indexInset_ - trailing - size.width + slide_, std::round((b.height() - size.height) / 2),
                            size.width, size.height));
  }
  const bool control = !editingControlFrame().isNull();
  if (control && !editingControl_) editingControl_ = EditingControlGlyph::create();
  if (editingControl_) {
    if (control) {
      static_cast<EditingControlGlyph*>(editingControl_.get())->setStyle(editingControls_.style);
      editingControl_->setFrame(RectMake(slide_ + margin / 2, 0, kEditingIndent, b.height()));
      if (editingControl_->superview().get() != this) addSubview(editingControl_);
    } else {
      editingControl_->removeFromSuperview();
    }
  }
  if (reorderShown() && !reorderControl_) reorderControl_ = ReorderGlyph::create();
  if (reorderControl_) {
    if (reorderShown()) {
      reorderControl_->setFrame(reorderControlFrame());
      if (reorderControl_->superview().get() != this) addSubview(reorderControl_);
    } else {
      reorderControl_->removeFromSuperview();
    }
  }
  if (deleteButton_ && slide_ < 0) {
    // Fills exactly the strip the slide has opened: at -80 in a row 320 wide it starts at 240 and
    // is 80 wide. It goes to the front because controls added later could otherwise cover it.
    deleteButton_->setFrame(RectMake(b.width() - indexInset_ + slide_, 0, -slide_, b.height()));
    bringSubviewToFront(deleteButton_.get());
  }
  // Must come before the bounds are read, since the image and labels are placed within the new
  // size.
  contentView_->setFrame(contentFrame());
  const Rect content = contentView_->bounds();
  double x = margin + indentationLevel_ * indentationWidth_;
  if (auto image = imageView_->image()) {
    const Size size = image->size();
    imageView_->setFrame(RectMake(x, std::round((content.height() - size.height) / 2), size.width, size.height));
    x += size.width + 16;
  } else {
    // Without an image x doesn't advance, so the text starts at the margin itself.
    imageView_->setFrame(RectMake(x, 0, 0, 0));
  }
  // With an accessory, contentFrame has already kept a gap of 8, so the text may run to the
  // content's edge; without one the margin is taken off here.
  const double right = accessory ? content.width() : content.width() - margin;
  const double width = std::max(0.0, right - x);
  const Size title = textLabel_->sizeThatFits(
      {TitleWidthBesideDetail(style_, *textLabel_, detailTextLabel_.get(), width), content.height()});
  switch (style_) {
    case TableViewCellStyle::Subtitle: {
      const Size detail = detailTextLabel_->text().empty() ? Size{} : detailTextLabel_->sizeThatFits({width, 1000});
      // Centres title and detail as one block: 21 and 15 high in 44 gives a top of 4, with the
      // detail at 25. An empty detail counts as zero, which centres the title alone.
      const double top = std::round((content.height() - title.height - detail.height) / 2);
      textLabel_->setFrame(RectMake(x, top, std::min(width, title.width), title.height));
      detailTextLabel_->setFrame(RectMake(x, top + title.height, std::min(width, detail.width), detail.height));
      break;
    }
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2: {
      const Size detail = detailTextLabel_->sizeThatFits({width, content.height()});
      const double detailWidth = std::min(detail.width, width);
      detailTextLabel_->setFrame(RectMake(right - detailWidth, std::round((content.height() - detail.height) / 2),
                                          detailWidth, detail.height));
      // The detail is served first and the title gets the rest: of 260, a detail of 60 leaves 192,
      // so a title 220 wide is cut to that.
      const double titleWidth = std::max(0.0, std::min(title.width, width - detailWidth - kGapBesideDetail));
      textLabel_->setFrame(RectMake(x, std::round((content.height() - title.height) / 2), titleWidth, title.height));
      break;
    }
    case TableViewCellStyle::Default:
      // The label gets the whole width, not just its text's, unlike in the other styles.
      textLabel_->setFrame(RectMake(x, std::round((content.height() - title.height) / 2), width, title.height));
      break;
  }
}

void TableViewCell::drawRect(GraphicsContext& context, Rect) {
  const Rect b = bounds();
  if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None) {
    context.setFillColor(*Color::colorWithWhiteAlpha(0.85, 1));
    context.fillRect(b);
  }
  // Drawn after the selection fill, which would otherwise cover it. The line is half a point high
  // at the bottom edge and follows the indentation: a left inset of 16 at level 2 with a width of
  // 10 starts it at 36.
  if (showsSeparator_) {
    context.setFillColor(*Color::colorWithRedGreenBlueAlpha(0.78, 0.78, 0.8, 1));
    const double left = separatorInset_.left + indentationLevel_ * indentationWidth_;
    context.fillRect(RectMake(left, b.height() - 0.5, b.width() - left - separatorInset_.right, 0.5));
  }
}

}  // namespace ui
