// The application class that the entry point hands to the launcher: the platform's
// application object, with nothing of its own.
#pragma once

#include "platform/ui/Application.h"

class VexilApplication : public ui::Application {};
