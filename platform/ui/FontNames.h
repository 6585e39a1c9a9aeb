// Fonts asked for by PostScript name. Only DejaVu Sans is installed, so the name of a bold
// face ("HelveticaNeue-Bold", "DejaVuSans-Bold", any name ending in "-Bold") gives DejaVu
// Sans Bold and every other name DejaVu Sans.
//
// Thread safety: any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Font.h"

namespace ui {

std::shared_ptr<const Font> fontWithNameSize(const std::string& name, double pointSize);

}  // namespace ui
