#include "app/settings/SettingReaders.h"

#include "app/base/DAVived.h"
#include "app/base/NameTransliteration.h"
#include "app/settings/SettingsManager.h"

void InstallSettingReaders() {
  // The shared model is looked up on every read, so a model made anew (as tests do)
  // is the one that answers.
  DAVived::setDistanceUnitReader([] { return SettingsManager::sharedManager()->distanceUnit(); });
  DAVived::setCoordDisplayModeReader([] { return SettingsManager::sharedManager()->coordDisplayMode(); });
  SetTransliterationSettingReader([] { return SettingsManager::sharedManager()->transliterate(); });
}
