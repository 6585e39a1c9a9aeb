# Install-time part of the install rules (packaging/CMakeLists.txt sets the ORVANTA_*
# variables): writes the desktop entry for the program's installed path into its place
# and brings the desktop's caches up to date where they are kept.

if(IS_ABSOLUTE "${ORVANTA_BINDIR}")
  set(ORVANTA_PROGRAM_PATH "${ORVANTA_BINDIR}/orvanta")
else()
  set(ORVANTA_PROGRAM_PATH "${CMAKE_INSTALL_PREFIX}/${ORVANTA_BINDIR}/orvanta")
endif()
if(IS_ABSOLUTE "${ORVANTA_DATADIR}")
  set(datadir "${ORVANTA_DATADIR}")
else()
  set(datadir "${CMAKE_INSTALL_PREFIX}/${ORVANTA_DATADIR}")
endif()

# Exec is a command line: a path with a character it gives a meaning to is quoted, with
# '"', '`', '$' and '\' escaped, and then every '\' doubled once more as in any value.
set(ORVANTA_PROGRAM "${ORVANTA_PROGRAM_PATH}")
if(ORVANTA_PROGRAM_PATH MATCHES "[^A-Za-z0-9/._+-]")
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" quoted "${ORVANTA_PROGRAM_PATH}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(ORVANTA_PROGRAM "\"${quoted}\"")
endif()
string(REPLACE "\\" "\\\\" ORVANTA_PROGRAM_PATH "${ORVANTA_PROGRAM_PATH}")

# Written straight into its place, as file(INSTALL) would put it (DESTDIR first).
set(entry "${datadir}/applications/orvanta.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
configure_file("${ORVANTA_ENTRY_TEMPLATE}" "$ENV{DESTDIR}${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")

# A staged install (DESTDIR) leaves the caches to whoever installs the staged files.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
# The link registration is read from the applications folder's MIME cache.
find_program(ORVANTA_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(ORVANTA_UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${ORVANTA_UPDATE_DESKTOP_DATABASE}" -q "${datadir}/applications")
endif()
# An icon cache that exists hides every icon it does not list; none is made where none is.
find_program(ORVANTA_UPDATE_ICON_CACHE gtk-update-icon-cache)
if(ORVANTA_UPDATE_ICON_CACHE AND EXISTS "${datadir}/icons/hicolor/icon-theme.cache")
  execute_process(COMMAND "${ORVANTA_UPDATE_ICON_CACHE}" -q -t -f "${datadir}/icons/hicolor")
endif()
