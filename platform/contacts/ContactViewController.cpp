/*
 * Fills a two-section table from one contact: a single name row, then a row for each postal
 * address. The contact is set at creation, and its formatted name becomes the title once the view
 * loads. Row counts, heights and cells are all computed from the contact on demand, and a tap on
 * an address is passed to the delegate. The height and the cell text of an address come from the
 * same formatter call and must stay in step.
 */
#include "platform/contacts/ContactViewController.h"

#include <algorithm>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace contacts {

namespace {
constexpr double kNameRowHeight = 88;
constexpr double kAddressLineHeight = 20;
// Added once per address row, whatever its number of lines.
constexpr double kAddressRowPadding = 28;
}  // namespace

std::shared_ptr<ContactViewController> ContactViewController::viewControllerForContact(
    std::shared_ptr<const Contact> contact) {
  auto controller = make<ContactViewController>();
  controller->contact_ = std::move(contact);
  return controller;
}

void ContactViewController::viewDidLoad() {
  ui::TableViewController::viewDidLoad();
  if (contact_) setTitle(ContactFormatter::stringFromContact(*contact_, ContactFormatterStyle::FullName).value_or(""));
}

// Without a contact both sections are empty, so cellForRowAtIndexPath is not asked for a row and
// can use the contact unchecked.
int64_t ContactViewController::numberOfRowsInSection(ui::TableView*, int64_t section) {
  if (!contact_) return 0;
  return section == 0 ? 1 : int64_t(contact_->postalAddresses.size());
}

double ContactViewController::heightForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (indexPath.section == 0 || !contact_) return kNameRowHeight;
  std::string text = PostalAddressFormatter::stringFromPostalAddress(
      contact_->postalAddresses[size_t(indexPath.row)].value, PostalAddressFormatterStyle::MailingAddress);
  // One line for the label and one more than the number of line breaks for the address. An address
  // of three lines has two breaks, so the row counts 4 lines and is 28 + 4 * 20 = 108 points high.
  size_t lines = 2 + size_t(std::count(text.begin(), text.end(), '\n'));
  return kAddressRowPadding + kAddressLineHeight * double(lines);
}

std::shared_ptr<ui::TableViewCell> ContactViewController::cellForRowAtIndexPath(ui::TableView* table,
                                                                                ui::IndexPath indexPath) {
  if (indexPath.section == 0) {
    auto cell = table->dequeueReusableCellWithIdentifier("ContactName");
    if (!cell) cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, "ContactName");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(
        ContactFormatter::stringFromContact(*contact_, ContactFormatterStyle::FullName).value_or(""));
    // With neither a given nor a family name the formatter may already have put the organization
    // in the first label, so it is not repeated below.
    bool named = !contact_->givenName.empty() || !contact_->familyName.empty();
    cell->detailTextLabel()->setText(named ? contact_->organizationName : "");
    std::shared_ptr<ui::Image> photo;
    if (!contact_->thumbnailImageData.empty()) photo = ui::Image::imageWithData(contact_->thumbnailImageData);
    // Set even when null, because a reused cell may still hold another picture.
    cell->imageView()->setImage(photo);
    return cell;
  }
  auto cell = table->dequeueReusableCellWithIdentifier("ContactAddress");
  if (!cell) cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, "ContactAddress");
  const LabeledPostalAddress& address = contact_->postalAddresses[size_t(indexPath.row)];
  cell->textLabel()->setFont(ui::Font::systemFontOfSize(13));
  cell->textLabel()->setText(address.label.empty() ? "address" : address.label);
  // Zero lifts the limit on lines, which an address with line breaks needs.
  cell->detailTextLabel()->setNumberOfLines(0);
  cell->detailTextLabel()->setFont(ui::Font::systemFontOfSize(17));
  cell->detailTextLabel()->setTextColor(ui::Color::blackColor());
  cell->detailTextLabel()->setText(
      PostalAddressFormatter::stringFromPostalAddress(address.value, PostalAddressFormatterStyle::MailingAddress));
  return cell;
}

void ContactViewController::didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  // Comes before the checks, so that no tapped row stays selected, whether or not anything is
  // reported.
  table->deselectRowAtIndexPath(indexPath, true);
  if (indexPath.section != 1 || !contact_) return;
  ContactProperty property{contact_, "postalAddresses", contact_->postalAddresses[size_t(indexPath.row)].value};
  // The delegate is held weakly; the locked pointer keeps it alive for the length of the call.
  if (auto d = delegate()) d->contactViewControllerShouldPerformDefaultActionForContactProperty(this, property);
}

}  // namespace contacts
