// Turns a contact's postal address into a pin the user can put on the map: the address
// goes to the geocoder, and the first place it finds becomes a geocoded-contact pin named
// after the contact, with the address in mailing form.
//
// Thread safety: main thread; the geocoder answers there.
#pragma once

#include <functional>
#include <memory>

#include "app/UDB/UserPin.h"
#include "platform/contacts/Contacts.h"

// done gets the new pin, or null when the geocoder failed or found nothing.
void GeocodeContactAddress(const contacts::PostalAddress& address, const contacts::Contact& contact,
                           std::function<void(RefPtr<UserPin> pin)> done);
