// Conversions between platform colours and the shared Color record.
#pragma once

#include <memory>

#include "base/Color.h"
#include "platform/ui/Color.h"

// The platform colour with the record's four channels; its validity flag is not consulted.
std::shared_ptr<const ui::Color> colorWithColor4f(const Color& color);
// The colour's red, green, blue and alpha as a valid record (a grey gives its level on
// all three channels).
Color Color4f(const ui::Color& color);
