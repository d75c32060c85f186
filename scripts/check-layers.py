#!/usr/bin/env python3
"""Fails when a library of a lower layer links one of a higher layer.

Reads the link lists of the CMake targets of the given build trees (default:
build/native and build/win, those that exist) with `cmake --graphviz`, and
each target's source folder with the CMake file API. A library's layer comes
from its folder (or its name, for the header-only wire library); a library may
link libraries of its own or a lower layer, directly or through others.
Executables (programs, tests, tools) join the layers and may link anything,
and so may libraries of folders without a layer (stand-ins, test support).

  check-layers.py [build-dir...]
"""
import json
import os
import re
import subprocess
import sys
import tempfile

# Lowest first. Folder prefixes (relative to the source tree) or target names.
LAYERS = [
    # The client: wire headers, base, network client, core managers, the
    # application objects, the dialog toolkit and the dialogs.
    ("client wire", ["name:kestro_wire"]),
    ("client base", ["client/common/base"]),
    ("client network", ["client/common/netlib"]),
    ("client core", ["client/core"]),
    ("client application", ["client/app"]),
    ("client dialog toolkit", ["client/common/mylib"]),
    ("client dialogs", ["client/gui"]),
    # The server: the framework below the relay server.
    ("server framework", ["server/base"]),
    ("relay server", ["server/halvern"]),
]
# Layers of one program; a library of one never links one of the other.
FAMILIES = {"client": range(0, 7), "server": range(7, 9)}

LIBRARY_SHAPES = {"octagon", "doubleoctagon", "tripleoctagon", "pentagon", "hexagon"}


def layer_of(name, folder):
    for index, (_, keys) in enumerate(LAYERS):
        for key in keys:
            if key.startswith("name:"):
                if name == key[5:]:
                    return index
            elif folder is not None and (folder == key or folder.startswith(key + "/")):
                return index
    return None


def family_of(index):
    for family, indexes in FAMILIES.items():
        if index in indexes:
            return family
    return None


def configure(build, scratch):
    """Writes the file API query, reconfigures the tree and returns
    (targets: name -> (shape, folder), edges: name -> set of names)."""
    query = os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "a").close()
    dot = os.path.join(scratch, "links.dot")
    result = subprocess.run(["cmake", "--graphviz=" + dot, build], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit("check-layers: cmake failed in %s:\n%s" % (build, result.stderr))

    nodes, shapes, edges = {}, {}, {}
    with open(dot) as f:
        for line in f:
            m = re.match(r'\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"\s*,\s*shape\s*=\s*(\w+)', line)
            if m:
                nodes[m.group(1)] = m.group(2)
                shapes[m.group(2)] = m.group(3)
                continue
            m = re.match(r'\s*"(node\d+)"\s*->\s*"(node\d+)"', line)
            if m:
                edges.setdefault(m.group(1), set()).add(m.group(2))
    links = {nodes[a]: {nodes[b] for b in bs} for a, bs in edges.items()}

    folders = {}
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = sorted(n for n in os.listdir(reply) if n.startswith("index-"))[-1]
    with open(os.path.join(reply, index)) as f:
        codemodel = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel)) as f:
        model = json.load(f)
    source_root = model["paths"]["source"]
    for configuration in model["configurations"]:
        for target in configuration["targets"]:
            with open(os.path.join(reply, target["jsonFile"])) as f:
                folder = json.load(f)["paths"]["source"]
            if os.path.isabs(folder):
                folder = os.path.relpath(folder, source_root)
            folders[target["name"]] = folder.replace(os.sep, "/")
    return {n: (shapes[n], folders.get(n)) for n in shapes}, links


def check(build):
    with tempfile.TemporaryDirectory() as scratch:
        targets, links = configure(build, scratch)
    faults = []
    for name, (shape, folder) in sorted(targets.items()):
        own = layer_of(name, folder)
        if own is None or shape not in LIBRARY_SHAPES:
            continue
        # Every library reached through the link lists, with the path to it.
        seen = {name: [name]}
        todo = [name]
        while todo:
            current = todo.pop()
            for dep in sorted(links.get(current, ())):
                if dep in seen:
                    continue
                seen[dep] = seen[current] + [dep]
                todo.append(dep)
        for dep, path in sorted(seen.items()):
            other = layer_of(dep, targets.get(dep, (None, None))[1])
            if other is None or other == own:
                continue
            if other > own or family_of(other) != family_of(own):
                faults.append("%s (%s) links %s (%s): %s" % (name, LAYERS[own][0], dep, LAYERS[other][0],
                                                              " -> ".join(path)))
    return faults


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    builds = argv[1:]
    if not builds:
        base = os.environ.get("KESTRO_BUILD_ROOT", os.path.join(root, "build"))
        builds = [os.path.join(base, t) for t in ("native", "win")
                  if os.path.exists(os.path.join(base, t, "CMakeCache.txt"))]
    if not builds:
        sys.exit("check-layers: no configured build tree")
    faults = []
    for build in builds:
        faults += ["%s: %s" % (os.path.basename(os.path.normpath(build)), f) for f in check(build)]
    for fault in faults:
        print("check-layers: " + fault)
    if faults:
        return 1
    print("check-layers: %s: every library links only its own or lower layers" % ", ".join(builds))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
