#!/usr/bin/env python3
"""Every picture and localization key the application's code asks for by a literal name is
in the built bundle: a missing picture is an empty slot on screen, a missing key shows
the raw key. The check reads the C++ of app/ as text and finds the names it asks for:

- localization keys: the literal arguments of LocalizedString and of the localized
  message calls (presentLocalized..., PresentLocalizedMessage), and every literal shaped
  like a key ("Import.Error", "Settings.CoordUnit.DD"), which the screens hand to their
  rows, tables and choices to be localized there;
- pictures: the literal arguments of ui::Image::named and cacheImageNamedTint, and every
  literal named like the bundle's pictures ("marker-...", "info-...", "overlay-...");
- names built from a fixed part of a listed set (FAMILIES below): the code lists the
  parts, the check builds every name.

A literal joined to another text with "+" is a fragment, not a name. A constant
(kName = "literal") handed to a lookup counts as its literal. Names that are no lookup
although they look like one (a saved-state key, an internal group's name) stand in the
allow-list, each with its reason; an entry nothing in the code uses any more fails too, so
the list stays short and true.

    CheckBundleNames.py --root SOURCE --bundle BUILT_BUNDLE --allow LIST
                        [--add-source PATH=TEXT ...]

--add-source adds a file to the scanned code for a run (the check's own tests use it to
prove that a missing name fails). Exit status 0 when every name is found, 1 otherwise.
"""
import argparse
import os
import re
import sys

# ---- What counts as asking for a name.

# Calls whose literal arguments are localization keys.
KEY_CALLS = re.compile(r"\b(LocalizedString|presentLocalized\w*|PresentLocalizedMessage)\s*\(")
# Calls whose literal arguments are picture names.
IMAGE_CALLS = re.compile(r"\b(?:ui::)?(?:Image::named|cacheImageNamedTint)\s*\(")
# A literal shaped like a localization key: "Word.Word", "Word.Word.word".
KEY_SHAPE = re.compile(r"^[A-Z][A-Za-z0-9]*(\.[A-Za-z0-9_]+)+$")
# Dotted names that are files, not keys.
FILE_SUFFIXES = {"ttf", "otf", "udb", "json", "png", "html", "strings", "gz", "gdb", "tdb", "mcts", "zip", "gpx",
                 "csv", "xml", "txt", "js", "plist", "db"}
# A literal named like the bundle's interface pictures.
IMAGE_SHAPE = re.compile(r"^(marker|info|overlay|bar|map|route-sign|cell-accessory|edit|activity|export)"
                         r"-[a-z0-9-]*[a-z0-9]$")
# A name handed to a lookup, as opposed to a ready text ("Are you sure?"), which a
# lookup shows as it is.
NAME = re.compile(r"^[A-Za-z][A-Za-z0-9._-]*$")
# A named constant holding a literal: `kName = "x"`, `kName[] = "x"`.
CONSTANT = re.compile(r"\b(k[A-Z]\w*)\s*(?:\[\s*\])?\s*=\s*\"((?:[^\"\\\n]|\\.)*)\"")

# Names built from a fixed part and a listed set: where the code lists the parts (file,
# the literals matching `part`), the names it builds from each (the part in {}).
FAMILIES = [
    {"what": "the favourites' titles by kind", "file": "app/objects/favorites/FavoritesViewController.cpp",
     "part": r"^Favorites\.(All|My[A-Za-z]+)$", "names": ["{}.Title", "{}.ChooserTitle"], "kind": "key"},
    {"what": "the help manual's sections", "file": "app/shell/HelpViewController.cpp",
     "part": r"^HelpManual\.(?!Title$|Footer$)[A-Za-z]+$", "names": ["{}.Title"], "kind": "key"},
    {"what": "the route signs, in lists and in the large form", "file": "app/routing/RouteHelper.cpp",
     "part": r"^route-sign-[a-z-]+$", "names": ["{}", "{}-big"], "kind": "image"},
]


def literals(text):
    """(start, end, value) of every string literal outside comments and character
    literals; end is past the closing quote."""
    found = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            i = text.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif text[i] == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif text[i] == '"':
            if i > 0 and text[i - 1] == "R":  # R"delimiter( ... )delimiter"
                close = text.find("(", i)
                delimiter = ")" + text[i + 1:close] + '"'
                end = text.find(delimiter, close)
                end = n if end < 0 else end + len(delimiter)
                found.append((i, end, text[close + 1:end - len(delimiter)]))
                i = end
                continue
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            found.append((i, j + 1, text[i + 1:j]))
            i = j + 1
        else:
            i += 1
    return found


_cache = {}


def literals_cache(text):
    if id(text) not in _cache:
        _cache[id(text)] = (text, literals(text))
    return _cache[id(text)][1]


def joined(text, start, end):
    """Whether the text at [start, end) is joined to something with "+"."""
    return text[:start].rstrip().endswith("+") or text[end:].lstrip().startswith("+")


def paren_depths(text, open_paren):
    """The end of the call's argument list whose "(" is at open_paren, and a function
    giving the parenthesis depth of a position inside it (1: a whole argument)."""
    spans = {s: e for s, e, _ in literals_cache(text)}
    marks = []  # (position, depth after it)
    depth, i = 0, open_paren
    while i < len(text):
        if i in spans:
            i = spans[i]
            continue
        if text[i] == "(":
            depth += 1
            marks.append((i, depth))
        elif text[i] == ")":
            depth -= 1
            marks.append((i, depth))
            if depth == 0:
                break
        i += 1

    def depth_at(position):
        current = 0
        for mark, after in marks:
            if mark >= position:
                break
            current = after
        return current

    return i, depth_at


def direct_arguments(text, open_paren):
    """The literals and constant names that are whole arguments of the call (or whole
    branches of a conditional, or wrapped in std::string): not part of a longer
    expression."""
    close_paren, depth_at = paren_depths(text, open_paren)
    found = []
    for start, end, value in literals_cache(text):
        if not open_paren < start < close_paren or joined(text, start, end):
            continue
        depth = depth_at(start)
        wrapped = depth == 2 and re.search(r"std::string\s*\($", text[open_paren:start].rstrip())
        if depth == 1 or wrapped:
            found.append(("literal", value))
    for match in re.finditer(r"(?<![\w:.>])(k[A-Z]\w*)\b(?!\s*[(\[])", text[open_paren + 1:close_paren]):
        start, end = open_paren + 1 + match.start(), open_paren + 1 + match.end()
        if depth_at(start) == 1 and not joined(text, start, end):
            found.append(("constant", match.group(1)))
    return found


def scan(sources):
    """The keys and pictures the code asks for: {name: [where, ...]} for each."""
    keys, images = {}, {}
    constants = {}
    for path, text in sources.items():
        for match in CONSTANT.finditer(text):
            constants.setdefault(match.group(1), set()).add(match.group(2))

    family_parts = {}
    for family in FAMILIES:
        text = sources.get(family["file"], "")
        for _, _, value in literals_cache(text):
            if re.match(family["part"], value):
                family_parts[value] = family
                target = keys if family["kind"] == "key" else images
                for name in family["names"]:
                    target.setdefault(name.format(value), []).append(family["file"] + " (" + family["what"] + ")")

    def add(target, name, where):
        if NAME.match(name) and name not in family_parts:
            target.setdefault(name, []).append(where)

    for path, text in sources.items():
        def where(offset):
            return "%s:%d" % (path, text.count("\n", 0, offset) + 1)

        for start, end, value in literals_cache(text):
            line_start = text.rfind("\n", 0, start) + 1
            if joined(text, start, end) or text[line_start:start].lstrip().startswith("#"):
                continue
            if KEY_SHAPE.match(value) and value.rsplit(".", 1)[1].lower() not in FILE_SUFFIXES:
                add(keys, value, where(start))
            if IMAGE_SHAPE.match(value):
                add(images, value, where(start))
        for calls, target in ((KEY_CALLS, keys), (IMAGE_CALLS, images)):
            for match in calls.finditer(text):
                for kind, value in direct_arguments(text, match.end() - 1):
                    names = [value] if kind == "literal" else sorted(constants.get(value, ()))
                    for name in names:
                        add(target, name, where(match.start()))
    return keys, images


def read_sources(root, added):
    sources = {}
    for folder, _, files in os.walk(os.path.join(root, "app")):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                full = os.path.join(folder, name)
                with open(full, encoding="utf-8") as handle:
                    sources[os.path.relpath(full, root)] = handle.read()
    for item in added:
        path, _, text = item.partition("=")
        sources[path] = sources.get(path, "") + "\n" + text + "\n"
    return sources


def bundle_keys(bundle):
    with open(os.path.join(bundle, "en.lproj", "Localizable.strings"), encoding="utf-8") as handle:
        return set(re.findall(r'^\s*"((?:[^"\\]|\\.)*)"\s*=', handle.read(), re.M))


def bundle_images(bundle):
    names = set()
    for name in os.listdir(bundle):
        match = re.match(r"^(.*?)(@[23]x)?\.png$", name)
        if match:
            names.add(match.group(1))
    return names


def read_allowed(path):
    """{name: reason} of the allow-list: one "name  reason" per line, # starts a comment;
    a name ending in "*" stands for every name it begins."""
    allowed = {}
    with open(path, encoding="utf-8") as handle:
        for line in handle:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, _, reason = line.partition(" ")
            if not reason.strip():
                raise SystemExit("allow-list entry without a reason: " + name)
            allowed[name] = reason.strip()
    return allowed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--allow", required=True)
    parser.add_argument("--add-source", action="append", default=[])
    args = parser.parse_args()

    keys, images = scan(read_sources(args.root, args.add_source))
    allowed = read_allowed(args.allow)
    used = set()

    def allows(name):
        for entry in allowed:
            if name == entry or (entry.endswith("*") and name.startswith(entry[:-1])):
                used.add(entry)
                return True
        return False

    have_keys, have_images = bundle_keys(args.bundle), bundle_images(args.bundle)
    problems = []
    for name in sorted(keys):
        if name not in have_keys and not allows(name):
            problems.append('missing localization key "%s" (asked for at %s)' % (name, ", ".join(keys[name][:3])))
    for name in sorted(images):
        if name not in have_images and not allows(name):
            problems.append('missing picture "%s" (asked for at %s)' % (name, ", ".join(images[name][:3])))
    for name in sorted(set(allowed) - used):
        problems.append('allow-list entry "%s" excuses nothing missing: remove it' % name)
    for problem in problems:
        print(problem)
    print("%d localization keys and %d pictures asked for; %d problems" % (len(keys), len(images), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
