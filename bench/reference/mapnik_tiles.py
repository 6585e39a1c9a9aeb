#!/usr/bin/python3
"""The reference renderer of map_tile_render_bench: mapnik draws the Monaco tiles from the
same OpenStreetMap extract the sample maps are built from, with the closest mapnik style we
can write for the standard style (osm_standard.xml beside this script).

  mapnik_tiles.py --osm EXTRACT.osm.pbf --work DIR [--icons DIR] [--repeat N] z/x/y ...
      prints one line "z/x/y milliseconds" per tile and round, after a warm-up round.
  mapnik_tiles.py --osm EXTRACT.osm.pbf --work DIR [--icons DIR] --serve
      reads lines of tiles "z/x/y ..." from its input and draws each line's tiles once,
      printing "z/x/y milliseconds" per tile and then "end": a caller takes turns with it.
  mapnik_tiles.py --write-style STYLE.txtpb > osm_standard.xml
      writes the mapnik style from the standard style's source.

Tiles are on the application's grid: y counts from the south. Needs python3-mapnik and
python3-pyosmium (`scripts/setup bench`). The extract is split once into GeoJSON files in
Web Mercator metres, one per data source of the sample maps, in DIR; the timing covers
mapnik's map set-up for the tile's box and its drawing into a 256-pixel image.
"""
import argparse
import json
import math
import os
import re
import sys
import time

HALF_WORLD = 20037508.342789244
MERCATOR = ("+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 +units=m "
            "+nadgrids=@null +wktext +no_defs +over")
SOURCES = ["osm_place", "osm_poi", "osm_address", "osm_water", "osm_landuse", "osm_building",
           "osm_street", "osm_railway", "osm_admin", "osm_way"]

# --- splitting the extract, the way the sample maps' converter classifies objects -----------


def classify_point(tags):
    if "place" in tags:
        return "osm_place"
    feature_keys = ("amenity", "shop", "tourism", "leisure", "historic", "office", "craft", "healthcare",
                    "man_made", "natural", "railway", "highway", "public_transport")
    if "addr:housenumber" in tags and not any(k in tags for k in feature_keys):
        return "osm_address"
    return "osm_poi"


def classify_way(tags):
    natural, waterway = tags.get("natural"), tags.get("waterway")
    if natural == "coastline":
        return "osm_water"
    if natural in ("water", "bay", "strait", "wetland") or "water" in tags or \
            tags.get("landuse") in ("reservoir", "basin"):
        return "osm_water"
    if waterway:
        return "osm_water"
    if "building" in tags or "building:part" in tags:
        return "osm_building"
    if "highway" in tags:
        return "osm_street"
    if "railway" in tags:
        return "osm_railway"
    if "boundary" in tags:
        return "osm_admin"
    if "landuse" in tags or "leisure" in tags or natural:
        return "osm_landuse"
    return "osm_way"


def is_area_way(tags):
    area = tags.get("area")
    if area == "no":
        return False
    if area == "yes":
        return True
    if any(k in tags for k in ("building", "building:part", "landuse", "amenity", "shop", "tourism", "water",
                               "place", "historic")):
        return True
    if "natural" in tags:
        return tags["natural"] not in ("coastline", "cliff", "ridge", "arete", "tree_row", "valley")
    if "leisure" in tags:
        return tags["leisure"] not in ("track", "slipway")
    if "man_made" in tags:
        return tags["man_made"] not in ("pier", "breakwater", "groyne", "cutline", "embankment", "pipeline")
    if "aeroway" in tags:
        return tags["aeroway"] not in ("runway", "taxiway")
    if tags.get("waterway") in ("riverbank", "dock", "boatyard"):
        return True
    return tags.get("railway") == "platform" or tags.get("public_transport") == "platform"


def mercator(lon, lat):
    lat = max(min(lat, 85.05112878), -85.05112878)
    x = lon * HALF_WORLD / 180.0
    y = math.log(math.tan((90.0 + lat) * math.pi / 360.0)) * 6378137.0
    return [round(x, 3), round(y, 3)]


def split_extract(osm_path, work):
    import osmium

    features = {s: [] for s in SOURCES}

    class Handler(osmium.SimpleHandler):
        def node(self, n):
            if len(n.tags) == 0:
                return
            tags = {t.k: t.v for t in n.tags}
            features[classify_point(tags)].append(
                {"type": "Feature", "properties": tags,
                 "geometry": {"type": "Point", "coordinates": mercator(n.location.lon, n.location.lat)}})

        def way(self, w):
            if len(w.tags) == 0:
                return
            tags = {t.k: t.v for t in w.tags}
            try:
                points = [mercator(nd.lon, nd.lat) for nd in w.nodes]
            except osmium.InvalidLocationError:
                return
            if len(points) < 2:
                return
            closed = len(points) >= 4 and w.nodes[0].ref == w.nodes[-1].ref
            if closed and is_area_way(tags):
                geometry = {"type": "Polygon", "coordinates": [points]}
            else:
                geometry = {"type": "LineString", "coordinates": points}
            features[classify_way(tags)].append({"type": "Feature", "properties": tags, "geometry": geometry})

    Handler().apply_file(osm_path, locations=True)
    for source, items in features.items():
        with open(os.path.join(work, source + ".geojson"), "w") as out:
            json.dump({"type": "FeatureCollection", "features": items}, out)


# --- the style: the standard style's source turned into mapnik XML -------------------------


def parse_textproto(text):
    tokens = re.findall(r'"(?:[^"\\]|\\.)*"|[{}\[\]:,]|[^\s{}\[\]:,#"]+|#[^\n]*', text)
    tokens = [t for t in tokens if not t.startswith("#")]
    pos = 0

    def value(tok):
        if tok.startswith('"'):
            return bytes(tok[1:-1], "utf-8").decode("unicode_escape")
        try:
            return float(tok)
        except ValueError:
            return tok

    def message(end):
        nonlocal pos
        fields = {}
        while pos < len(tokens) and tokens[pos] != end:
            name = tokens[pos]
            pos += 1
            if tokens[pos] == ":":
                pos += 1
            if tokens[pos] == "{":
                pos += 1
                item = message("}")
                pos += 1
            elif tokens[pos] == "[":
                pos += 1
                item = []
                while tokens[pos] != "]":
                    if tokens[pos] != ",":
                        item.append(value(tokens[pos]))
                    pos += 1
                pos += 1
            else:
                item = value(tokens[pos])
                pos += 1
            fields.setdefault(name, []).append(item)
        return fields

    return message(None)


def one(fields, name, default=None):
    return fields.get(name, [default])[0]


def color(c, alpha=1.0):
    r, g, b = (int(round(255 * one(c, k, 0.0))) for k in ("r", "g", "b"))
    return "rgba(%d,%d,%d,%.3g)" % (r, g, b, one(c, "a", 1.0) * alpha)


def xml_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def text_attributes(text):
    font = one(text, "font", {})
    attrs = {
        "face-name": one(font, "face", "DejaVu Sans Book"),
        "size": "%g" % one(font, "size", 10.0),
        "fill": color(one(text, "fill", {})),
    }
    if "halo_fill" in text and one(text, "halo_radius", 0.0) > 0:
        attrs["halo-fill"] = color(one(text, "halo_fill"))
        attrs["halo-radius"] = "%g" % one(text, "halo_radius")
    if one(text, "placement") == "LINE":
        attrs["placement"] = "line"
        if "spacing" in text:
            attrs["spacing"] = "%g" % one(text, "spacing")
    for field in ("wrap_width", "minimum_distance", "minimum_padding"):
        if field in text:
            attrs[field.replace("_", "-")] = "%g" % one(text, field)
    if one(text, "text_case") == "UPPER":
        attrs["text-transform"] = "uppercase"
    displacement = one(one(text, "placement_options", {}), "displacement", {})
    if displacement:
        attrs["dx"] = "%g" % one(displacement, "x", 0.0)
        attrs["dy"] = "%g" % -one(displacement, "y", 0.0)
    return attrs


def symbolizer_xml(symbolizer):
    kind = one(symbolizer, "type")
    if kind == "POLYGON":
        return '<PolygonSymbolizer fill="%s"/>' % color(one(one(symbolizer, "polygon"), "fill", {}))
    if kind == "LINE":
        stroke = one(one(symbolizer, "line"), "stroke", {})
        attrs = {"stroke": color(one(stroke, "color", {})), "stroke-width": "%g" % one(stroke, "width", 1.0)}
        cap = {"ROUND": "round", "SQUARE": "square"}.get(one(stroke, "cap"))
        if cap:
            attrs["stroke-linecap"] = cap
        join = {"JOIN_ROUND": "round", "JOIN_BEVEL": "bevel"}.get(one(stroke, "join"))
        if join:
            attrs["stroke-linejoin"] = join
        if "dashes" in stroke:
            attrs["stroke-dasharray"] = ",".join("%g" % d for d in one(stroke, "dashes"))
        return "<LineSymbolizer %s/>" % " ".join('%s="%s"' % kv for kv in attrs.items())
    if kind in ("TEXT", "SHIELD"):
        shield = one(symbolizer, "shield", {})
        text = one(shield, "text", {}) if kind == "SHIELD" else one(symbolizer, "text", {})
        attrs = text_attributes(text)
        body = "[%s]" % one(text, "text_key", "name")
        tag = "TextSymbolizer"
        if kind == "SHIELD":
            # One plate per road class: the three-character one.
            tag = "ShieldSymbolizer"
            sprite = one(shield, "sprite", "")
            attrs["file"] = "shields/%s_3x1.svg" % sprite.split(".", 1)[-1].rsplit("_", 1)[0]
        return "<%s %s>%s</%s>" % (tag, " ".join('%s="%s"' % (k, xml_escape(v)) for k, v in attrs.items()),
                                   body, tag)
    return None  # point icons belong to the overlay, drawn over the tiles


def write_style(txtpb):
    with open(txtpb) as f:
        proto = parse_textproto(f.read())
    group = next(g for g in proto["groups"] if one(g, "name") == "tile")
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           "<!-- Made by mapnik_tiles.py (its write-style option) from the standard style's source: the tile group,",
           "     style after style, without the sea (its polygon is made when the sample maps are built). -->",
           '<Map srs="%s" background-color="%s">' % (MERCATOR, color(one(group, "background", {})))]
    layers = []
    for style in group["styles"]:
        name, source = one(style, "name"), one(style, "source")
        if source not in SOURCES:
            continue
        base_filter = one(style, "filter")
        # The first rule whose filter passes draws the object, as in the application.
        out.append('  <Style name="%s" filter-mode="first">' % name)
        for rule in style.get("rules", []):
            symbolizers = [s for s in (symbolizer_xml(s) for s in rule.get("symbolizers", [])) if s]
            if not symbolizers:
                continue
            out.append("    <Rule>")
            low = max(one(style, "min_scale", 0.0), one(rule, "min_scale", 0.0))
            high = min(one(style, "max_scale", 1e12), one(rule, "max_scale", 1e12))
            if low > 0:
                out.append("      <MinScaleDenominator>%d</MinScaleDenominator>" % low)
            out.append("      <MaxScaleDenominator>%d</MaxScaleDenominator>" % high)
            filters = [f for f in (base_filter, one(rule, "filter")) if f]
            if one(style, "closed_only"):
                filters.append("[mapnik::geometry_type] = polygon")
            if filters:
                out.append("      <Filter>%s</Filter>" % xml_escape(" and ".join("(%s)" % f for f in filters)))
            out.extend("      " + s for s in symbolizers)
            out.append("    </Rule>")
        out.append("  </Style>")
        layers.append((name, source))
    for name, source in layers:
        out.append('  <Layer name="%s" srs="%s">' % (name, MERCATOR))
        out.append("    <StyleName>%s</StyleName>" % name)
        out.append('    <Datasource><Parameter name="type">geojson</Parameter>'
                   '<Parameter name="file">%s.geojson</Parameter></Datasource>' % source)
        out.append("  </Layer>")
    out.append("</Map>")
    return "\n".join(out) + "\n"


# --- drawing --------------------------------------------------------------------------------


def tile_box(z, x, y):
    side = 2 * HALF_WORLD / (1 << z)
    return (-HALF_WORLD + x * side, -HALF_WORLD + y * side, -HALF_WORLD + (x + 1) * side,
            -HALF_WORLD + (y + 1) * side)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--write-style", metavar="STYLE_TXTPB")
    parser.add_argument("--osm")
    parser.add_argument("--work")
    parser.add_argument("--icons", help="the standard style's icons folder (for the road plates)")
    parser.add_argument("--style", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                          "osm_standard.xml"))
    parser.add_argument("--fonts", default="/usr/share/fonts/truetype/dejavu")
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--save", action="store_true", help="write each tile's picture into the work folder")
    parser.add_argument("--serve", action="store_true", help="draw the tiles of each line read, once")
    parser.add_argument("tiles", nargs="*")
    args = parser.parse_args()
    if args.write_style:
        sys.stdout.write(write_style(args.write_style))
        return 0
    if not args.osm or not args.work:
        parser.error("--osm and --work are needed to draw")
    import mapnik

    os.makedirs(args.work, exist_ok=True)
    stamp = os.path.join(args.work, "split.done")
    if not os.path.exists(stamp) or os.path.getmtime(stamp) < os.path.getmtime(args.osm):
        split_extract(args.osm, args.work)
        open(stamp, "w").close()
    if args.icons:
        plates = os.path.join(args.work, "shields")
        if not os.path.exists(plates):
            os.symlink(os.path.join(os.path.abspath(args.icons), "shields"), plates)
    mapnik.register_fonts(args.fonts)
    m = mapnik.Map(256, 256)
    with open(args.style) as f:
        mapnik.load_map_from_string(m, f.read(), False, os.path.abspath(args.work) + "/")
    image = mapnik.Image(256, 256)

    def draw(t):
        z, x, y = (int(v) for v in t.split("/"))
        start = time.perf_counter()
        m.zoom_to_box(mapnik.Box2d(*tile_box(z, x, y)))
        mapnik.render(m, image)
        ms = (time.perf_counter() - start) * 1000
        print("%s %.4f" % (t, ms), flush=True)
        if args.save:
            image.save(os.path.join(args.work, t.replace("/", "_") + ".png"), "png")

    if args.serve:
        for line in sys.stdin:
            for t in line.split():
                draw(t)
            print("end", flush=True)
        return 0
    for t in args.tiles:  # warm-up: the datasources build their indexes on first use
        z, x, y = (int(v) for v in t.split("/"))
        m.zoom_to_box(mapnik.Box2d(*tile_box(z, x, y)))
        mapnik.render(m, image)
    for _ in range(args.repeat):
        for t in args.tiles:
            draw(t)
    return 0


if __name__ == "__main__":
    sys.exit(main())
