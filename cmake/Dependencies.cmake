# Every third-party library of the project, found the way Debian 12 packages it.
# scripts/setup installs them. Libraries without a usable imported target get one here,
# so folders link names, never paths.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

find_package(leveldb CONFIG REQUIRED)                        # leveldb::leveldb
find_package(Protobuf REQUIRED)                              # protobuf::libprotobuf-lite, protobuf_generate
find_package(ICU 72 REQUIRED COMPONENTS uc i18n data)        # ICU::uc ICU::i18n ICU::data
find_package(Freetype REQUIRED)                              # Freetype::Freetype
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)          # OpenGL::GLU OpenGL::EGL
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)    # PkgConfig::GLESV2
find_package(LibArchive REQUIRED)                            # LibArchive::LibArchive
find_package(LibLZMA REQUIRED)                               # LibLZMA::LibLZMA
find_package(ZLIB REQUIRED)                                  # ZLIB::ZLIB
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)  # PkgConfig::MINIZIP
find_package(LibXml2 REQUIRED)                               # LibXml2::LibXml2
find_package(PROJ 9 CONFIG REQUIRED)                         # PROJ::proj
find_package(double-conversion CONFIG REQUIRED)              # double-conversion::double-conversion
find_package(CURL REQUIRED)                                  # CURL::libcurl
find_package(PNG REQUIRED)                                   # PNG::PNG
find_package(JPEG REQUIRED)                                  # JPEG::JPEG (libjpeg-turbo)
pkg_check_modules(ESPEAK REQUIRED IMPORTED_TARGET espeak-ng) # PkgConfig::ESPEAK
# The speech engine's own audio output library; it ships no CMake or pkg-config files.
find_library(PCAUDIO_LIBRARY pcaudio REQUIRED)
find_path(PCAUDIO_INCLUDE_DIR pcaudiolib/audio.h REQUIRED)
add_library(PCAudio::PCAudio INTERFACE IMPORTED)             # PCAudio::PCAudio
target_link_libraries(PCAudio::PCAudio INTERFACE ${PCAUDIO_LIBRARY})
target_include_directories(PCAudio::PCAudio SYSTEM INTERFACE ${PCAUDIO_INCLUDE_DIR})
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft cairo-png)  # PkgConfig::CAIRO
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)                      # PkgConfig::HARFBUZZ
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)              # PkgConfig::PLIST
pkg_check_modules(GPS REQUIRED IMPORTED_TARGET libgps)                       # PkgConfig::GPS
pkg_check_modules(UCHARDET REQUIRED IMPORTED_TARGET uchardet)             # PkgConfig::UCHARDET
find_package(OpenSSL REQUIRED)                               # OpenSSL::Crypto
find_package(SDL2 CONFIG REQUIRED)                           # SDL2::SDL2 (the desktop window)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)          # PkgConfig::X11 (the window's display going away)

list(APPEND CMAKE_MODULE_PATH /usr/share/cmake/geographiclib)
find_package(litehtml CONFIG REQUIRED)                       # litehtml (links gumbo)
find_package(GeographicLib REQUIRED)
add_library(GeographicLib::GeographicLib INTERFACE IMPORTED)
target_link_libraries(GeographicLib::GeographicLib INTERFACE ${GeographicLib_LIBRARIES})
target_include_directories(GeographicLib::GeographicLib SYSTEM INTERFACE ${GeographicLib_INCLUDE_DIRS})

# Only the static Support library; its headers carry no include dirs of their own and
# must be SYSTEM to stay quiet under -Wextra. llvm-config's flags are not used: they force C++14.
find_package(LLVM 14 CONFIG REQUIRED PATHS /usr/lib/llvm-14/lib/cmake/llvm NO_DEFAULT_PATH)
add_library(llvm_support INTERFACE)
target_link_libraries(llvm_support INTERFACE LLVMSupport)
target_include_directories(llvm_support SYSTEM INTERFACE ${LLVM_INCLUDE_DIRS})

find_package(RapidJSON CONFIG REQUIRED)
add_library(rapidjson INTERFACE)
target_include_directories(rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
target_compile_definitions(rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)

# libosmium is header-only; its readers need expat (XML), zlib (PBF, gzip) and bzip2.
find_path(OSMIUM_INCLUDE_DIR osmium/version.hpp REQUIRED)
find_package(EXPAT REQUIRED)
find_package(BZip2 REQUIRED)
add_library(osmium INTERFACE)
target_include_directories(osmium SYSTEM INTERFACE ${OSMIUM_INCLUDE_DIR})
target_link_libraries(osmium INTERFACE EXPAT::EXPAT BZip2::BZip2 ZLIB::ZLIB Threads::Threads)

# Build-time tool of the bundled map styles: the SVG rasteriser (their symbols are checked in).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)                     # librsvg2-bin

find_package(GTest CONFIG REQUIRED)                          # GTest::gtest GTest::gmock
find_package(benchmark CONFIG REQUIRED)                      # benchmark::benchmark
