# Files compiled alone rather than in a batch with their neighbours (see
# orvanta_compile_in_batches): each shares a file-scope name (a helper in an unnamed
# namespace, a static function or constant, a test fixture) with another file of its
# library or test program, or includes headers that define common words as macros (Xlib's
# None and Status), which would reach the files after it.
set(ORVANTA_FILES_ALONE
  ${PROJECT_SOURCE_DIR}/app/Import/GPXImporter.cpp
  ${PROJECT_SOURCE_DIR}/app/UDB/OVWebServices.cpp
  ${PROJECT_SOURCE_DIR}/app/UDB/SyncManager.cpp
  ${PROJECT_SOURCE_DIR}/app/mapscreen/CoreMapViewController+Movable.cpp
  ${PROJECT_SOURCE_DIR}/app/mapscreen/CoreMapViewController+Selection.cpp
  ${PROJECT_SOURCE_DIR}/app/mapscreen/DisplayCache.cpp
  ${PROJECT_SOURCE_DIR}/app/mapscreen/OverlayLayout.cpp
  ${PROJECT_SOURCE_DIR}/app/search/screens/NearbyResultsManager.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/GPSSettingsViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/LanguageSettingsViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/SettingsViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/VexilAppDelegate+Hooks.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/VexilAppDelegate+Lifecycle.cpp
  ${PROJECT_SOURCE_DIR}/platform/window/DisplayLoss.cpp
  ${PROJECT_SOURCE_DIR}/tests/app/UDB/UDBHelperTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/app/UDB/UserObjectTreeTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/app/search/ResultsManagerTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/app/shell/MapModeTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/app/shell/ObjectsOnMapTest.cpp
)
