// Whether the application runs on a tablet, as the device reports its user-interface
// idiom (the launcher's --device).
//
// Thread safety: meant for the main thread, as the platform's device object is.
#pragma once

bool IsPadDevice();
