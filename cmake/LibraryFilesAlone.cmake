# Library files that the test builds compile alone rather than in a batch with their
# neighbours: each shares a file-scope name (a helper in an unnamed namespace, a static
# function or constant) with another file of its library.
set(ORVANTA_LIBRARY_FILES_ALONE
  ${PROJECT_SOURCE_DIR}/app/Import/GPXImporter.cpp
  ${PROJECT_SOURCE_DIR}/app/UDB/OVWebServices.cpp
  ${PROJECT_SOURCE_DIR}/app/UDB/SyncManager.cpp
  ${PROJECT_SOURCE_DIR}/app/base/GridCoordInputParsers.cpp
  ${PROJECT_SOURCE_DIR}/app/guides/screens/UserArticlesViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/maponly/MapOnlyScene.cpp
  ${PROJECT_SOURCE_DIR}/app/mapscreen/CoreMapViewController+Movable.cpp
  ${PROJECT_SOURCE_DIR}/app/mapscreen/CoreMapViewController+Selection.cpp
  ${PROJECT_SOURCE_DIR}/app/mapscreen/DisplayCache.cpp
  ${PROJECT_SOURCE_DIR}/app/mapscreen/OverlayLayout.cpp
  ${PROJECT_SOURCE_DIR}/app/objects/screens/PinDetailViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/objects/screens/RouteOptionsViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/objects/screens/TrackDetailViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/objects/screens/TrackSegmentDetailViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/routing/RoutePlayView.cpp
  ${PROJECT_SOURCE_DIR}/app/routing/TrackRecorder.cpp
  ${PROJECT_SOURCE_DIR}/app/search/screens/NearbyResultsManager.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/GPSSettingsViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/LanguageSettingsViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/SettingsViewController.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/VexilAppDelegate+Hooks.cpp
  ${PROJECT_SOURCE_DIR}/app/shell/VexilAppDelegate+Lifecycle.cpp
  ${PROJECT_SOURCE_DIR}/app/toolkit/ActionTableViewController.cpp
  ${PROJECT_SOURCE_DIR}/platform/ns/Locale.cpp
  ${PROJECT_SOURCE_DIR}/platform/ns/Log.cpp
  ${PROJECT_SOURCE_DIR}/platform/ui/LayoutSolver.cpp
  ${PROJECT_SOURCE_DIR}/platform/window/InputMapper.cpp
  ${PROJECT_SOURCE_DIR}/tools/osm2mcts/Converter.cpp
)
