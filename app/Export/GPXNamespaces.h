// The published namespaces of the GPX documents this system writes.
#pragma once

namespace gpx {

inline constexpr char kGPX11Namespace[] = "http://www.topografix.com/GPX/1/1";
inline constexpr char kGPX11SchemaLocation[] =
    "http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd";
inline constexpr char kXMLSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char kTrackPointExtensionV2Namespace[] = "http://www.garmin.com/xmlschemas/TrackPointExtension/v2";

}  // namespace gpx
