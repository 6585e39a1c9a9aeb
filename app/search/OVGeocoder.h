// The one gateway to the geocoding service, and the worker of the reverse-geocoding queue.
//
// Forward geocoding (free text or a postal address) and reverse geocoding (a position) go
// to a backend that takes one request at a time: while it is busy a request is offered
// again every second. A request that has no answer kRequestTimeout seconds after it was
// first made (a busy or silent service) is given up: its handler hears kTimedOut and a
// late answer is dropped.
//
// The queue is the user database's group of objects needing an address, so it survives
// restarts. Pins and point listings in it are looked up one at a time while the network
// is up; an answer at an unchanged position takes the object out of the queue, and the
// next object follows a second later. An object whose request timed out stays queued
// until the next fetchAddresses. Only one request per object runs at a time, however
// often it is queued or found at the head of the queue.
//
// Main thread only: every operation, retry and handler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "platform/loc/Location.h"

class UserObject;
class UserGroup;
class MQGeocodeResultSet;

// A postal address in its parts, as contacts keep them and the service answers them.
struct GeocoderPostalAddress {
  std::string street;
  std::string city;
  std::string state;
  std::string postalCode;
  std::string country;
};

// The address as one text in mailing style: the street, then city, state and postal code
// on one line, then the country; empty parts and lines are left out.
std::string FormatPostalAddressMailing(const GeocoderPostalAddress& address);

struct Placemark {
  loc::Coordinate coordinate;
  std::optional<GeocoderPostalAddress> postalAddress;
};

enum class GeocodeError : int32_t {
  kNoResult = 1,  // the service found nothing, failed, or no service is configured
  kTimedOut = 2,  // no answer within the request time-out
};

using GeocodeHandler = std::function<void(std::vector<Placemark> placemarks, std::optional<GeocodeError> error)>;

// What the gateway needs of a geocoding service. It takes one request at a time and calls
// each handler once on the main queue, unless the request is cancelled.
class GeocoderBackend {
 public:
  virtual ~GeocoderBackend() = default;

  virtual bool isGeocoding() const = 0;
  virtual void geocodeAddressString(const std::string& text, GeocodeHandler handler) = 0;
  virtual void geocodePostalAddress(const GeocoderPostalAddress& address, GeocodeHandler handler) = 0;
  virtual void reverseGeocodeLocation(const loc::Location& location, GeocodeHandler handler) = 0;
  // Drops the running request: its handler is never called and the service is free.
  virtual void cancelGeocode() = 0;
};

// The backend over the geocoding web client ("MapQuestKey"; without a key every request
// answers kNoResult at once).
class MQGeocoderBackend : public GeocoderBackend {
 public:
  bool isGeocoding() const override { return busy_; }
  void geocodeAddressString(const std::string& text, GeocodeHandler handler) override;
  void geocodePostalAddress(const GeocoderPostalAddress& address, GeocodeHandler handler) override;
  void reverseGeocodeLocation(const loc::Location& location, GeocodeHandler handler) override;
  void cancelGeocode() override;

 private:
  // Marks the service busy and gives the handler that ends the request.
  std::function<void(std::shared_ptr<MQGeocodeResultSet>)> Begin(GeocodeHandler handler);

  bool busy_ = false;
  uint64_t generation_ = 0;  // moves on with each request and cancel; stale answers are dropped
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class OVGeocoder : public std::enable_shared_from_this<OVGeocoder> {
 public:
  static constexpr double kRequestTimeout = 30;
  static constexpr double kBusyRetryDelay = 1;
  static constexpr double kNextObjectDelay = 1;

  // The one instance, over the web client, made on first use.
  static std::shared_ptr<OVGeocoder> sharedGeocoder();
  // Test hook: replaces the shared instance (null: made anew on next use).
  static void setSharedGeocoderForTesting(std::shared_ptr<OVGeocoder> geocoder);

  explicit OVGeocoder(std::shared_ptr<GeocoderBackend> backend, double requestTimeout = kRequestTimeout);
  OVGeocoder(const OVGeocoder&) = delete;
  OVGeocoder& operator=(const OVGeocoder&) = delete;

  void geocodeAddressStringHandler(const std::string& text, GeocodeHandler handler);
  void geocodePostalAddressHandler(const GeocoderPostalAddress& address, GeocodeHandler handler);
  void reverseGeocodeLocationCompletionHandler(const loc::Location& location, GeocodeHandler handler);

  // Queues a pin (not a movable point or track marker) or a point listing and starts
  // looking it up; with invalidate its address is cleared first, without it an object
  // that has an address is left alone. An object already queued is left alone.
  void reverseGeocodeObjectInvalidateCurrentAddress(UserObject* object, bool invalidate);
  // Works on the first object of the queue.
  void fetchAddresses();
  void reverseGeocodeUnqueueObject(UserObject* object);
  void internalReverseGeocodeObject(RefPtr<UserObject> object);

  // Whether a lookup of the object is under way.
  bool isLookingUp(const UserObject* object) const { return lookingUp_.count(object) != 0; }

 private:
  struct Request;

  void Forward(std::function<void(GeocoderBackend&, GeocodeHandler)> send, GeocodeHandler handler);
  void Submit(std::shared_ptr<Request> request);
  void Finish(const std::shared_ptr<Request>& request, std::vector<Placemark> placemarks,
              std::optional<GeocodeError> error);
  // One lookup of an object already marked as under way; ends the mark when it stops.
  void LookUp(RefPtr<UserObject> object);
  void AnswerForObject(RefPtr<UserObject> object, Vec2Ci asked, std::vector<Placemark> placemarks,
                       std::optional<GeocodeError> error);
  static UserGroup* Queue();
  static bool IsQueued(const UserObject* object);

  std::shared_ptr<GeocoderBackend> service_;
  double requestTimeout_;
  uint64_t nextRequestId_ = 1;
  uint64_t runningRequest_ = 0;  // the request the service holds; 0 for none
  // Objects with a lookup under way, each holding a reference until its lookup stops.
  std::map<const UserObject*, RefPtr<UserObject>> lookingUp_;
};
