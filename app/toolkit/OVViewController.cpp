/*
 * Makes the plain base screen through the inherited make helper.
 */
#include "app/toolkit/OVViewController.h"

std::shared_ptr<OVViewController> OVViewController::create() { return make<OVViewController>(); }
