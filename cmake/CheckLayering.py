#!/usr/bin/env python3
"""The layering check: holds every file of every target to cmake/Layers.txt.

The build writes what it knows of its targets (type, folder, sources, links) into a
manifest at configure time; this script reads it, scans the quoted includes of the files
in each target's folder and reports every include or link that goes against the layers.
It also holds each library to its own declarations: a function or a class member that a
header of one library declares is defined by that library, never by another one above
it (which would make the lower library's header promise what only a higher one keeps).

Exit status 0 when all is well, 1 with one line per fault otherwise.

--add-include FILE=HEADER, --add-link TARGET=LIBRARY and --add-definition FILE=NAME
pretend a file has one more include, a target one more link or a file one more
definition of the function NAME ("Class::member" or "name", namespaces spelt out): the
check's own tests prove with them that it fails.

--scan-cache FILE keeps what each file's text was read to include, declare and define,
under a digest of the text: a run that finds a file's text unchanged takes that from the
file instead of reading the text again (most of a run's time). The check's own tests run
it over the same tree a dozen times.
"""

import argparse
import hashlib
import os
import pickle
import re
import sys
import tempfile
from collections import defaultdict

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# What a file's text says at namespace scope, once comments, literals and preprocessor
# lines are gone.
STRIP_RE = re.compile(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^\s*#(?:[^\n]*\\\n)*[^\n]*',
                      re.DOTALL | re.MULTILINE)
NAMESPACE_RE = re.compile(r'^(?:inline\s+)?namespace\s*([\w:]*)\s*$')
CLASS_RE = re.compile(r'^(?:template\s*<.*>\s*)?(?:class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\s*\([^)]*\)\s*)?(\w+)\b(?!\s*<)')
# The name a function's declaration or definition gives before its parameters.
FUNCTION_RE = re.compile(r'((?:\w+\s*::\s*)*(?:~\s*\w+|operator\s*(?:\(\s*\)|[^\s(]+)|\w+))\s*\(')
NOT_FUNCTION_WORDS = {"using", "typedef", "friend", "return", "static_assert", "enum", "extern", "template",
                      "decltype", "sizeof", "alignof", "noexcept", "requires", "operator"}


def scan_declarations(text):
    """What the text of a file declares and defines at namespace scope:
    (classes it declares with a body, functions it declares, functions it defines), each a
    set of names qualified by their namespaces ("ui::View", "ns::log"). Definitions of
    names local to the file (anonymous namespaces, static functions) are left out."""
    text = STRIP_RE.sub(lambda m: '""' if m.group(0).startswith(("\"", "R")) else " ", text)
    classes, declared, defined = set(), set(), set()
    stack = []  # per open brace: the namespace it opens, or None for any other block
    statement = []
    for piece in re.split(r"([{};])", text):
        if piece not in ("{", "}", ";"):
            if all(entry is not None for entry in stack):
                statement.append(piece)
            continue
        at_namespace_scope = all(entry is not None for entry in stack)
        words = " ".join("".join(statement).split())
        statement = []
        if piece == "}":
            if stack:
                stack.pop()
            continue
        if not at_namespace_scope:
            if piece == "{":
                stack.append(None)
            continue
        namespaces = [entry for entry in stack if entry]
        local = any(entry == "" for entry in stack)
        if piece == "{":
            opened = NAMESPACE_RE.match(words)
            if opened:
                stack.append(opened.group(1) or "")
                continue
            stack.append(None)
            declared_class = CLASS_RE.match(words)
            if declared_class and "(" not in words.split(declared_class.group(1), 1)[0]:
                classes.add("::".join(namespaces + [declared_class.group(1)]))
                continue
            name = function_name(words)
            if name and not local and not re.match(r"(?:static|inline\s+static)\b", words):
                defined.add("::".join(namespaces + [name]))
        else:
            name = function_name(words)
            if name and "::" not in name:
                declared.add("::".join(namespaces + [name]))
    return classes, declared, defined


def function_name(words):
    """The name of the function a statement declares or defines, or None."""
    found = FUNCTION_RE.search(words)
    if not found:
        return None
    before = words[:found.start()]
    name = re.sub(r"\s+", "", found.group(1))
    first = name.split("::")[-1]
    # An initialised variable, a macro's use, a type alias or a statement that is no
    # function's: nothing is named before the parameters but a type.
    if "=" in before or "(" in before or not before.strip() and not name.count("::"):
        return None
    if set(before.split()) & NOT_FUNCTION_WORDS or first in NOT_FUNCTION_WORDS:
        return None
    return name


class Target:
    def __init__(self, name, kind, folder):
        self.name = name
        self.kind = kind
        self.folder = folder  # relative to the source root, "" for the root
        self.sources = set()  # relative paths
        self.links = []  # direct links, in order
        self.public_links = []  # what it passes on to whoever links it

    @property
    def is_library(self):
        return self.kind in LIBRARY_TYPES


def read_manifest(path):
    targets = {}
    with open(path, encoding="utf-8") as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "target":
                targets[fields[1]] = Target(fields[1], fields[2], fields[3])
            elif fields[0] == "source":
                targets[fields[1]].sources.add(fields[2])
            elif fields[0] == "link":
                targets[fields[1]].links.append(fields[2])
            elif fields[0] == "public":
                if not fields[2].startswith("$<LINK_ONLY:"):
                    targets[fields[1]].public_links.append(fields[2])
    return targets


def read_layers(path):
    """[(folder prefix, rank, group)], cycle exceptions [(set of libraries, reason)]."""
    placements, cycles = [], []
    rank = 0
    with open(path, encoding="utf-8") as rules:
        for number, line in enumerate(rules, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            word, _, rest = line.partition(" ")
            if word == "layer":
                for group, side in enumerate(rest.split("|")):
                    for folder in side.split():
                        folder = folder[:-2] if folder.endswith("/*") else folder
                        placements.append((folder, rank, group))
                rank += 1
            elif word == "cycle":
                members, _, reason = rest.partition(":")
                if not reason.strip():
                    sys.exit(f"{path}:{number}: a cycle needs its reason after ':'")
                cycles.append((set(members.split()), reason.strip()))
            else:
                sys.exit(f"{path}:{number}: unknown rule '{word}'")
    return placements, cycles


def under(path, folder):
    return folder == "" or path == folder or path.startswith(folder + "/")


def place(folder, placements):
    """(rank, group, layer folder) of the deepest placement naming the folder, or None."""
    best = None
    for prefix, rank, group in placements:
        if under(folder, prefix) and (best is None or len(prefix) > len(best[2])):
            best = (rank, group, prefix)
    return best


class Checker:
    def __init__(self, targets, placements, cycles):
        self.targets = targets
        self.placements = placements
        self.cycles = cycles
        self.faults = []
        self.libraries = [t for t in targets.values() if t.is_library]

    def fault(self, text):
        self.faults.append(text)

    # ---- Who owns what

    def owner_of_header(self, header):
        """The library whose folder holds the header (the deepest one), or None."""
        folder = os.path.dirname(header)
        candidates = [lib for lib in self.libraries if under(folder, lib.folder) and lib.folder]
        if not candidates:
            return None
        deepest = max(len(lib.folder) for lib in candidates)
        candidates = [lib for lib in candidates if len(lib.folder) == deepest]
        if len(candidates) > 1:
            stem = os.path.splitext(header)[0]
            named = [lib for lib in candidates if any(os.path.splitext(s)[0] == stem for s in lib.sources)]
            candidates = named or candidates
        return candidates[0]

    def owners_of_file(self, path, files):
        owners = [t for t in self.targets.values() if path in t.sources]
        if owners:
            return owners
        folder = os.path.dirname(path)
        here = [t for t in self.targets.values() if t.folder and folder == t.folder]
        libraries = [t for t in here if t.is_library]
        if libraries:
            owner = self.owner_of_header(path)
            return [owner] if owner else libraries
        if here:
            # A header shared by some of a folder's programs (benchmarks, test programs)
            # answers to the programs that include it, not to every program beside it.
            including = [t for t in here if any(path in files.get(s, []) for s in t.sources)]
            return including or here
        owner = self.owner_of_header(path)
        return [owner] if owner else []

    def usable(self, target):
        """The libraries whose headers the target may include."""
        allowed = set(target.links)
        if not target.is_library:
            pending = list(target.links)
            while pending:
                linked = self.targets.get(pending.pop())
                if linked is None:
                    continue
                for passed in linked.public_links:
                    if passed not in allowed:
                        allowed.add(passed)
                        pending.append(passed)
        return allowed

    # ---- The checks

    def layer_of(self, target):
        placed = place(target.folder, self.placements)
        if placed is None and target.folder:
            self.fault(f"{target.folder}: target {target.name} is in a folder no layer names (cmake/Layers.txt)")
        return placed

    def compare_layers(self, what, user, used):
        """A fault when `used` sits above `user` or beside it."""
        mine, theirs = self.layer_of(user), self.layer_of(used)
        if mine is None or theirs is None:
            return
        if theirs[0] > mine[0]:
            self.fault(f"{what}: {user.name} ({mine[2]}) reaches up to {used.name} ({theirs[2]}), a higher layer")
        elif theirs[0] == mine[0] and theirs[1] != mine[1]:
            self.fault(f"{what}: {user.name} ({mine[2]}) reaches sideways to {used.name} ({theirs[2]}); "
                       "the two sit side by side and neither uses the other")

    def check_includes(self, files):
        used = defaultdict(set)
        for path in sorted(files):
            owners = self.owners_of_file(path, files)
            if not owners:
                continue
            for header in files[path]:
                library = self.owner_of_header(header)
                if library is None:
                    continue
                for owner in owners:
                    if library.name == owner.name:
                        continue
                    used[owner.name].add(library.name)
                    if library.name not in self.usable(owner):
                        self.fault(f"{path}: includes \"{header}\" of {library.name}, "
                                   f"but {owner.name} does not link {library.name}")
                    self.compare_layers(f"{path}: \"{header}\"", owner, library)
        return used

    def check_links(self, used):
        # Libraries defined at the top (stand-ins for outside packages) are not layered.
        project = {t.name for t in self.libraries if t.folder}
        for target in sorted(self.targets.values(), key=lambda t: t.name):
            for linked in target.links:
                if linked not in project:
                    continue
                self.compare_layers(f"{target.folder}/CMakeLists.txt: link", target, self.targets[linked])
                if target.is_library and linked not in used.get(target.name, set()):
                    self.fault(f"{target.folder}/CMakeLists.txt: {target.name} links {linked} "
                               "but includes none of its headers")

    def check_definitions(self, scanned):
        """A library defines only what its own headers, or none, declare."""
        class_owners, function_owners = defaultdict(set), defaultdict(set)
        for path, (classes, declared, _) in scanned.items():
            if not path.endswith((".h", ".hpp")):
                continue
            owner = self.owner_of_header(path)
            if owner is None:
                continue
            for name in classes:
                class_owners[name].add(owner.name)
            for name in declared:
                function_owners[name].add(owner.name)
        for path in sorted(scanned):
            definitions = scanned[path][2]
            if not definitions or path.endswith((".h", ".hpp")):
                continue
            owners = [t for t in self.targets.values() if path in t.sources and t.is_library]
            for owner in owners:
                for name in sorted(definitions):
                    declaring = self.declaring_libraries(name, class_owners, function_owners)
                    if declaring and owner.name not in declaring:
                        self.fault(f"{path}: {owner.name} defines {name}, which {', '.join(sorted(declaring))} "
                                   "declares; a library defines only what its own headers declare")

    @staticmethod
    def declaring_libraries(name, class_owners, function_owners):
        """The libraries whose headers declare the function: those of its outermost class
        for a member, else those of the function itself."""
        parts = name.split("::")
        for end in range(1, len(parts)):
            owners = class_owners.get("::".join(parts[:end]))
            if owners:
                return owners
        return function_owners.get(name, set())

    def check_cycles(self):
        graph = {t.name: [l for l in t.links if l in self.targets and self.targets[l].is_library]
                 for t in self.libraries if t.folder}
        for component in strongly_connected(graph):
            if len(component) < 2:
                continue
            if any(component <= allowed for allowed, _ in self.cycles):
                continue
            self.fault("libraries link in a cycle: " + ", ".join(sorted(component)) +
                       " (break it, or list it with its reason in cmake/Layers.txt)")


def strongly_connected(graph):
    """Tarjan's components of a small graph, as sets."""
    index, low, stack, on_stack, components = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in graph.get(node, []):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.add(member)
                if member == node:
                    break
            components.append(component)

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return components


def this_check():
    """A digest of this script: findings of a check that read files otherwise are not kept."""
    with open(os.path.abspath(__file__), "rb") as script:
        return hashlib.sha1(script.read()).hexdigest()


def read_scan_cache(path):
    """{relative path: (digest of the text, its includes, what it declares and defines)}
    from an earlier run of this same check; empty when there is none or it cannot be read."""
    if not path:
        return {}
    try:
        with open(path, "rb") as cache:
            check, kept = pickle.load(cache)
    except (OSError, EOFError, pickle.UnpicklingError, AttributeError, ValueError, TypeError):
        return {}
    return kept if check == this_check() and isinstance(kept, dict) else {}


def write_scan_cache(path, entries):
    """Writes the cache whole or not at all, as two runs at once may both write it."""
    if not path:
        return
    folder = os.path.dirname(os.path.abspath(path))
    try:
        with tempfile.NamedTemporaryFile("wb", dir=folder, delete=False) as out:
            pickle.dump((this_check(), entries), out)
        os.replace(out.name, path)
    except OSError:
        pass


def scan_files(root, targets, cache_path=None):
    """({relative path: [project headers it includes]}, {relative path: what it declares
    and defines}) for the files of every target's folder and of its subfolders that hold
    no target of their own; with cache_path, a file whose text is as an earlier run found
    it is taken from that run's findings."""
    top_folders = {name for name in os.listdir(root) if os.path.isdir(os.path.join(root, name))}
    folders = {t.folder for t in targets.values() if t.folder}
    paths = {path for t in targets.values() for path in t.sources}
    for folder in folders:
        for directory, subdirectories, names in os.walk(os.path.join(root, folder)):
            relative = os.path.relpath(directory, root)
            subdirectories[:] = sorted(d for d in subdirectories if f"{relative}/{d}" not in folders)
            paths.update(f"{relative}/{name}" for name in names)
    files, scanned = {}, {}
    kept, found = read_scan_cache(cache_path), {}
    for path in sorted(paths):
        if not path.endswith(SOURCE_SUFFIXES) or not os.path.isfile(os.path.join(root, path)):
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        digest = hashlib.sha1(text.encode("utf-8", errors="surrogateescape")).hexdigest()
        entry = kept.get(path)
        if not entry or entry[0] != digest:
            entry = (digest, INCLUDE_RE.findall(text), scan_declarations(text))
        found[path] = entry
        files[path] = [h for h in entry[1] if h.split("/", 1)[0] in top_folders and "/" in h]
        # Copies: the pretended definitions are added to these sets.
        scanned[path] = tuple(set(names) for names in entry[2])
    if found != kept:
        write_scan_cache(cache_path, found)
    return files, scanned


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--manifest", required=True, help="the targets the build wrote")
    parser.add_argument("--layers", required=True, help="cmake/Layers.txt")
    parser.add_argument("--add-include", action="append", default=[], metavar="FILE=HEADER")
    parser.add_argument("--add-link", action="append", default=[], metavar="TARGET=LIBRARY")
    parser.add_argument("--add-definition", action="append", default=[], metavar="FILE=NAME")
    parser.add_argument("--scan-cache", default=None, metavar="FILE")
    args = parser.parse_args()

    targets = read_manifest(args.manifest)
    placements, cycles = read_layers(args.layers)
    for extra in args.add_link:
        name, _, library = extra.partition("=")
        targets[name].links.append(library)
    files, scanned = scan_files(args.root, targets, args.scan_cache)
    for extra in args.add_include:
        path, _, header = extra.partition("=")
        files.setdefault(path, []).append(header)
    for extra in args.add_definition:
        path, _, name = extra.partition("=")
        scanned.setdefault(path, (set(), set(), set()))[2].add(name)

    checker = Checker(targets, placements, cycles)
    used = checker.check_includes(files)
    checker.check_links(used)
    checker.check_definitions(scanned)
    checker.check_cycles()
    faults = list(dict.fromkeys(checker.faults))
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} fault(s)")
        return 1
    print(f"layering: {len(files)} files of {len(targets)} targets keep to {args.layers}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
