// A detail screen of a pin with nothing of its own, standing in for the pin's screen
// where a test needs one that opens the group chooser.
#pragma once

#include <memory>

#include "app/UDB/UserObject.h"
#include "app/objects/screens/DetailViewController.h"

class StandInPinScreen : public DetailViewController {
 public:
  static std::shared_ptr<StandInPinScreen> create() { return make<StandInPinScreen>(); }
  UserObject* object() const override { return pin_.get(); }

 protected:
  void setObjectInternal(UserObject* object) override { pin_ = RefPtr<UserObject>(object); }

 private:
  RefPtr<UserObject> pin_;
};
