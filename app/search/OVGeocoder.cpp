/*
 * Passes geocoding requests to a backend and writes the addresses it finds into queued pins and
 * listings. A request goes from Forward through Submit to the backend and ends in Finish; its done
 * flag settles the race between answer and time-out, and runningRequest_ tells whose request the
 * backend holds. A queued object goes from internalReverseGeocodeObject through LookUp to
 * AnswerForObject, which unqueues it and schedules fetchAddresses for the next one. lookingUp_
 * marks the objects on that path, so each way out of it must erase the mark.
 */
#include "app/search/OVGeocoder.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPin.h"
#include "app/search/MQGeocoder.h"
#include "app/settings/AppServices.h"
#include "base/WorldCoordinates.h"
#include "data/MapObjects.h"
#include "platform/dispatch/Queue.h"

namespace {

// Returns a reference so that sharedGeocoder and the test hook work on the same slot.
std::shared_ptr<OVGeocoder>& SharedSlot() {
  static std::shared_ptr<OVGeocoder> geocoder;
  return geocoder;
}

// Puts a space only between parts that have text: "Springfield", "" and "62701" give "Springfield
// 62701".
void AppendJoined(std::string* line, const std::string& part) {
  if (part.empty()) return;
  if (!line->empty()) *line += ' ';
  *line += part;
}

// A missing or non-text value becomes an empty string, which the formatting leaves out.
std::string Field(const ns::Value& info, const char* key) {
  const std::string* text = info[key].asString();
  return text ? *text : std::string();
}

// Expects a result whose loc() is not NaN, which Begin checks first; that guarantees that both
// "lat" and "lng" are numbers. postalAddress is set even when all its parts are empty, so readers
// must check the formatted text as well.
Placemark PlacemarkFromResult(const MQGeocodeResult& result) {
  Placemark placemark;
  const ns::Value& latLng = result.info()["latLng"];
  placemark.coordinate = {latLng["lat"].doubleValue(), latLng["lng"].doubleValue()};
  GeocoderPostalAddress address;
  address.street = Field(result.info(), "street");
  address.city = Field(result.info(), "adminArea5");
  address.state = Field(result.info(), "adminArea3");
  address.postalCode = Field(result.info(), "postalCode");
  address.country = Field(result.info(), "adminArea1");
  placemark.postalAddress = std::move(address);
  return placemark;
}

}  // namespace

std::string FormatPostalAddressMailing(const GeocoderPostalAddress& address) {
  std::string locality;
  AppendJoined(&locality, address.city);
  AppendJoined(&locality, address.state);
  AppendJoined(&locality, address.postalCode);
  std::string text;
  for (const std::string* line :
       std::initializer_list<const std::string*>{&address.street, &locality, &address.country}) {
    if (line->empty()) continue;
    if (!text.empty()) text += '\n';
    text += *line;
  }
  return text;
}

// ---- The web client backend

std::function<void(std::shared_ptr<MQGeocodeResultSet>)> MQGeocoderBackend::Begin(GeocodeHandler handler) {
  // Runs while the arguments of the client call are evaluated, so the backend is already busy when
  // the request goes out.
  busy_ = true;
  uint64_t generation = ++generation_;
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, generation, handler = std::move(handler)](std::shared_ptr<MQGeocodeResultSet> set) {
    // alive must be tested first: once the backend is gone, this is dangling and generation_ must
    // not be read.
    if (alive.expired() || generation != generation_) return;  // cancelled, or the backend is gone
    // Cleared before the handler is called, so that the handler can start another request at once.
    busy_ = false;
    std::vector<Placemark> placemarks;
    if (set) {
      for (const std::shared_ptr<MQGeocodeResult>& result : set->results()) {
        if (!std::isnan(result->loc().x)) placemarks.push_back(PlacemarkFromResult(*result));
      }
    }
    // A null set, an empty set and one without usable positions all end here, so a success carries
    // at least one placemark.
    if (placemarks.empty()) return handler({}, GeocodeError::kNoResult);
    handler(std::move(placemarks), std::nullopt);
  };
}

void MQGeocoderBackend::geocodeAddressString(const std::string& text, GeocodeHandler handler) {
  MQGeocoder::sharedManager()->geocodeAddressHandler(text, Begin(std::move(handler)));
}

void MQGeocoderBackend::geocodePostalAddress(const GeocoderPostalAddress& address, GeocodeHandler handler) {
  std::string text = FormatPostalAddressMailing(address);
  // The mailing text has line breaks but the query is one line: "1 Main St", "Springfield" and
  // "US" are sent as "1 Main St Springfield US".
  std::replace(text.begin(), text.end(), '\n', ' ');
  MQGeocoder::sharedManager()->geocodeAddressHandler(text, Begin(std::move(handler)));
}

void MQGeocoderBackend::reverseGeocodeLocation(const loc::Location& location, GeocodeHandler handler) {
  MQGeocoder::sharedManager()->reverseGeocodeLocationHandler(
      location.coordinate().latitude, location.coordinate().longitude, Begin(std::move(handler)));
}

void MQGeocoderBackend::cancelGeocode() {
  // The web request itself goes on; its answer is recognised as stale. If it was begun as
  // generation 5, this makes the current one 6 and the comparison in Begin fails.
  ++generation_;
  busy_ = false;
}

// ---- Forwarding with the busy retry and the time-out

struct OVGeocoder::Request {
  // 0 means not yet submitted; real ids start at 1.
  uint64_t id = 0;
  // Holds its own copy of the text, address or location, because it may be called seconds after
  // the caller has returned.
  std::function<void(GeocoderBackend&, GeocodeHandler)> send;
  GeocodeHandler handler;
  bool done = false;
};

std::shared_ptr<OVGeocoder> OVGeocoder::sharedGeocoder() {
  std::shared_ptr<OVGeocoder>& slot = SharedSlot();
  if (!slot) slot = std::make_shared<OVGeocoder>(std::make_shared<MQGeocoderBackend>());
  return slot;
}

void OVGeocoder::setSharedGeocoderForTesting(std::shared_ptr<OVGeocoder> geocoder) {
  SharedSlot() = std::move(geocoder);
}

OVGeocoder::OVGeocoder(std::shared_ptr<GeocoderBackend> backend, double requestTimeout)
    : service_(std::move(backend)), requestTimeout_(requestTimeout) {}

void OVGeocoder::geocodeAddressStringHandler(const std::string& text, GeocodeHandler handler) {
  Forward(
      [text](GeocoderBackend& service, GeocodeHandler done) { service.geocodeAddressString(text, std::move(done)); },
      std::move(handler));
}

void OVGeocoder::geocodePostalAddressHandler(const GeocoderPostalAddress& address, GeocodeHandler handler) {
  Forward([address](GeocoderBackend& service,
                    GeocodeHandler done) { service.geocodePostalAddress(address, std::move(done)); },
          std::move(handler));
}

void OVGeocoder::reverseGeocodeLocationCompletionHandler(const loc::Location& location, GeocodeHandler handler) {
  Forward([location](GeocoderBackend& service,
                     GeocodeHandler done) { service.reverseGeocodeLocation(location, std::move(done)); },
          std::move(handler));
}

// Wraps the three kinds of request in one form, so that retry and time-out are written once.
void OVGeocoder::Forward(std::function<void(GeocoderBackend&, GeocodeHandler)> send, GeocodeHandler handler) {
  auto request = std::make_shared<Request>();
  request->send = std::move(send);
  request->handler = std::move(handler);
  Submit(std::move(request));
}

void OVGeocoder::Submit(std::shared_ptr<Request> request) {
  // The geocoder must be owned by a shared_ptr: otherwise this pointer is empty and the delayed
  // blocks and answers do nothing.
  std::weak_ptr<OVGeocoder> weak = weak_from_this();
  if (request->id == 0) {
    // The clock starts with the first attempt, so a service that stays busy is given up
    // as surely as one that never answers.
    request->id = nextRequestId_++;
    // Started once per request, as later attempts come with an id already set.
    dispatch::after(requestTimeout_, dispatch::mainQueue(), [weak, request] {
      std::shared_ptr<OVGeocoder> self = weak.lock();
      if (!self || request->done) return;
      // The backend is cancelled only for the request it holds. If request 7 times out while
      // waiting for request 6, request 6 carries on.
      if (self->runningRequest_ == request->id) self->service_->cancelGeocode();
      self->Finish(request, {}, GeocodeError::kTimedOut);
    });
  }
  if (service_->isGeocoding()) {
    // Waiting requests are not kept in order: whichever retries first after the backend is free
    // goes next.
    dispatch::after(kBusyRetryDelay, dispatch::mainQueue(), [weak, request] {
      std::shared_ptr<OVGeocoder> self = weak.lock();
      if (self && !request->done) self->Submit(request);
    });
    return;
  }
  // Set before sending, so that an answer given during the call finds the right id to clear.
  runningRequest_ = request->id;
  request->send(*service_, [weak, request](std::vector<Placemark> placemarks, std::optional<GeocodeError> error) {
    std::shared_ptr<OVGeocoder> self = weak.lock();
    if (!self || request->done) return;
    self->Finish(request, std::move(placemarks), error);
  });
}

void OVGeocoder::Finish(const std::shared_ptr<Request>& request, std::vector<Placemark> placemarks,
                        std::optional<GeocodeError> error) {
  // All state is settled before the handler runs, since it may submit a new request. The callbacks
  // are moved out or dropped because the time-out block keeps the request itself alive until it
  // fires, and their captures should not wait for that.
  request->done = true;
  if (runningRequest_ == request->id) runningRequest_ = 0;
  GeocodeHandler handler = std::move(request->handler);
  request->send = nullptr;
  if (handler) handler(std::move(placemarks), error);
}

// ---- The reverse-geocoding queue

UserGroup* OVGeocoder::Queue() { return UDBHelper::sharedHelper().objectsNeedingReverseGeocode(); }

// Compares by identity and scans the whole group, so the cost grows with the length of the queue.
bool OVGeocoder::IsQueued(const UserObject* object) {
  UserGroup* queue = Queue();
  if (!queue || !object) return false;
  const std::vector<RefPtr<UserObject>>& children = queue->children();
  return std::any_of(children.begin(), children.end(),
                     [object](const RefPtr<UserObject>& child) { return child.get() == object; });
}

void OVGeocoder::reverseGeocodeObjectInvalidateCurrentAddress(UserObject* object, bool invalidate) {
  // Tested before anything is cleared, so a queued object keeps its address even with invalidate.
  if (!object || IsQueued(object)) return;
  if (object->kind == UK_PIN) {
    auto* pin = static_cast<UserPin*>(object);
    if (pin->pinType == UserPin::kMovablePoint || pin->pinType == UserPin::kTrackMarker) return;
    if (invalidate) pin->address.clear();
    if (!pin->address.empty()) return;
  } else if (object->kind == UK_LISTING) {
    auto* listing = static_cast<UserListing*>(object);
    if (!listing->mapObject() || MapObjectKind(listing->mapObject()) != 0) return;
    if (invalidate) listing->address.clear();
    if (!listing->address.empty()) return;
  } else {
    return;
  }
  UserGroup* queue = Queue();
  if (!queue) return;
  // The queue only brings the lookup back at the next launch; a failed write is said by the facade.
  static_cast<void>(UDBHelper::sharedHelper().addObjectToGroup(object, queue));
  // Must follow the insertion, because an object that is not in the queue is turned away there.
  internalReverseGeocodeObject(RefPtr<UserObject>(object));
}

void OVGeocoder::fetchAddresses() {
  UDBHelper& udb = UDBHelper::sharedHelper();
  while (UserGroup* queue = Queue()) {
    if (queue->children().empty()) return;
    RefPtr<UserObject> head = queue->children().front();
    // The queue itself counts as a parent, so two parents mean that at least one other group keeps
    // the object. With the queue alone the count is 1 and the object is removed.
    if (head->parents().size() >= 2 && (head->kind == UK_PIN || head->kind == UK_LISTING)) {
      // This may do nothing, when the network is down or the object is being looked up already;
      // the loop ends all the same and the object stays at the head.
      internalReverseGeocodeObject(head);
      return;
    }
    // Kept by no group besides the queue (deleted when it leaves), or of a kind that has
    // no address.
    udb.removeObjectFromGroup(head.get(), queue);
  }
}

void OVGeocoder::reverseGeocodeUnqueueObject(UserObject* object) {
  if (IsQueued(object)) UDBHelper::sharedHelper().removeObjectFromGroup(object, Queue());
}

void OVGeocoder::internalReverseGeocodeObject(RefPtr<UserObject> object) {
  if (!object || isLookingUp(object.get())) return;  // one request per object at a time
  if (!sharedAppDelegate().hasNetworkConnection() || !IsQueued(object.get())) return;
  // Marked before LookUp, which expects the mark and erases it when it stops early.
  lookingUp_[object.get()] = object;
  LookUp(std::move(object));
}

void OVGeocoder::LookUp(RefPtr<UserObject> object) {
  // Checked again because AnswerForObject also comes here for an object that moved, and by then
  // the network may be gone or the object unqueued.
  if (!sharedAppDelegate().hasNetworkConnection() || !IsQueued(object.get())) {
    lookingUp_.erase(object.get());
    return;
  }
  Vec2Ci asked = object->Location();
  Vec2Cd lonLat{double(asked.x), double(asked.y)};
  WorldToLonLatInPlace(&lonLat);
  // x holds the longitude and y the latitude, while the coordinate takes the latitude first.
  loc::Location location(loc::Coordinate{lonLat.y, lonLat.x});
  std::weak_ptr<OVGeocoder> weak = weak_from_this();
  reverseGeocodeLocationCompletionHandler(
      location, [weak, object, asked](std::vector<Placemark> placemarks, std::optional<GeocodeError> error) {
        if (std::shared_ptr<OVGeocoder> self = weak.lock()) {
          self->AnswerForObject(object, asked, std::move(placemarks), error);
        }
      });
}

void OVGeocoder::AnswerForObject(RefPtr<UserObject> object, Vec2Ci asked, std::vector<Placemark> placemarks,
                                 std::optional<GeocodeError> error) {
  if (error == GeocodeError::kTimedOut) {
    // The service may only be slow: the object waits for the next fetchAddresses.
    lookingUp_.erase(object.get());
    return;
  }
  // Without a usable address the object keeps what it had. It still goes on to the steps below and
  // leaves the queue, so a position without an address does not block the objects behind it.
  if (!error && !placemarks.empty() && placemarks.front().postalAddress) {
    std::string text = FormatPostalAddressMailing(*placemarks.front().postalAddress);
    // An object deleted meanwhile belongs to no group: writing it would bring it back.
    if (!text.empty() && !object->parents().empty()) {
      if (object->kind == UK_PIN) static_cast<UserPin*>(object.get())->address = text;
      if (object->kind == UK_LISTING) static_cast<UserListing*>(object.get())->address = text;
      UDBHelper::sharedHelper().updateObject(object.get());
    }
  }
  // Compared with the position sent, not with the placemark's, which may differ from it. The
  // object keeps its mark and its place in the queue for the new lookup.
  if (object->Location() != asked) {
    LookUp(std::move(object));  // moved while asked for: ask again for where it is now
    return;
  }
  // The mark goes before the next fetchAddresses, which would otherwise stop at this object if it
  // were queued again. The local reference keeps the object alive while it leaves the queue.
  lookingUp_.erase(object.get());
  reverseGeocodeUnqueueObject(object.get());
  std::weak_ptr<OVGeocoder> weak = weak_from_this();
  dispatch::after(kNextObjectDelay, dispatch::mainQueue(), [weak] {
    if (std::shared_ptr<OVGeocoder> self = weak.lock()) self->fetchAddresses();
  });
}
