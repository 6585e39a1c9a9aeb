/*
 * Reads the current device's idiom on every call, caching nothing.
 */
#include "app/base/DeviceIdiom.h"

#include "platform/launcher/DeviceOptions.h"

bool IsPadDevice() { return ui::DeviceOptions::current().idiom == ui::UserInterfaceIdiom::Tablet; }
