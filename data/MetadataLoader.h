// The tag-file loader: reads the JSON description of one tag schema into a MetadataSet.
//
// A tag file is one JSON object:
//   {"namespace": "osm",
//    "tags": [{"name": "highway", "type": "enum", "key": 1,
//              "tags": [{"name": "motorway", "key": 1}, {"name": "trunk", "key": 2}]},
//             {"name": "construction", "type": "enum", "key": 2, "inherit": "highway"},
//             {"name": "ele", "aliases": ["elevation"], "type": "integer",
//              "subtype": "elevation", "key": 3}]}
// Tags are keys ("type": "enum", "integer" or "numeric", "string", "aux"; an optional
// "subtype": "url", "phone" or "elevation"); an enum key's "tags" are its named values,
// or it copies the values of a key named earlier with "inherit". Ids ("key", 1 to 65535)
// are either given to every tag of a file or to none, in which case tags are numbered 1,
// 2, 3 ... in file order; the same holds for the values within each tag.
//
// Problems are written to the standard output stream: a file that is not JSON gives
// "<path>(<offset>): error: <parser message>" and no set; a tag or value that cannot be
// read gives an "ERROR: " line and is left out while the rest loads.
//
// Loading keeps no state of its own and registers the set through the registry, so it may
// run on the thread that loads datasets.
#pragma once

#include <string_view>

class MetadataSet;

// The set read from the file, registered under its namespace (the registry holds it; the
// caller gets no reference of its own), or null when the file cannot be read, is not
// valid JSON or is not a tag file: nothing is registered then.
MetadataSet* LoadMetadataSet(std::string_view path);
