// The foundation library formats and transliterates by the user's settings without
// knowing the settings model: the entry point installs readers of it here at launch.
//
// Thread safety: the readers run on any thread; they read the settings model's getters,
// which may.
#pragma once

// Points DAVived's distance-unit and coordinate-display-mode readers and the name
// transliteration's reader at the shared settings model. Calling it again changes nothing.
void InstallSettingReaders();
