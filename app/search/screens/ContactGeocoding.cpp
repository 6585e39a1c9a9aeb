/*
 * Reduces a contact and one postal address to the fields and texts a pin needs, asks the shared
 * geocoder, and reports a pin or null through done.
 */
#include "app/search/screens/ContactGeocoding.h"

#include <cmath>
#include <string>

#include "app/search/OVGeocoder.h"
#include "base/WorldCoordinates.h"

void GeocodeContactAddress(const contacts::PostalAddress& address, const contacts::Contact& contact,
                           std::function<void(RefPtr<UserPin> pin)> done) {
  GeocoderPostalAddress asked{address.street, address.city, address.state, address.postalCode, address.country};
  // Both texts are made now because the handler may run after the caller's contact and address are
  // gone; a contact without a full name gives an empty pin name.
  std::string name =
      contacts::ContactFormatter::stringFromContact(contact, contacts::ContactFormatterStyle::FullName).value_or("");
  std::string mailing = contacts::PostalAddressFormatter::stringFromPostalAddress(
      address, contacts::PostalAddressFormatterStyle::MailingAddress);
  OVGeocoder::sharedGeocoder()->geocodePostalAddressHandler(
      asked,
      [name, mailing, done = std::move(done)](std::vector<Placemark> placemarks, std::optional<GeocodeError> error) {
        if (error || placemarks.empty()) {
          if (done) done({});
          return;
        }
        const loc::Coordinate& at = placemarks.front().coordinate;
        Vec2Cd world = LonLatToWorldCd(at.longitude, at.latitude);
        // Converting NaN to uint32_t is undefined, so such a place counts as not found; otherwise
        // the cast drops the fraction, 1000.7 becoming 1000.
        if (std::isnan(world.x) || std::isnan(world.y)) {
          if (done) done({});
          return;
        }
        RefPtr<UserPin> pin(CreateUserPin(UserPin::kGeocodedContact, {uint32_t(world.x), uint32_t(world.y)}, name));
        pin->address = mailing;
        if (done) done(pin);
      });
}
