#!/usr/bin/env python3
"""Keeps the libraries in layers: reads the target graph that CMake writes for a configured build
folder and fails, naming them, on a circle among the project's libraries and on a library below the
windows that links the toolkit's GUI libraries, directly or through another library.

    tools/check-layers.py [BUILD_DIR]     (default: build)

It prints the graph of the project's libraries first, one library a line with the project libraries
it links, so a change of the layering shows in a diff of the output.

The windows' libraries are the ones named tavrel_* or *_ui; every other library of the project is
below the windows. A library that someone else provides (an imported target such as GTest::gtest, or
a plain -l flag) is no library of the project and is not listed.
"""

import os
import re
import subprocess
import sys
import tempfile

LIBRARY_SHAPES = {"octagon", "doubleoctagon", "tripleoctagon", "pentagon", "hexagon"}
NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]*)", shape = (\w+) \];')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')
# The toolkit's GUI libraries; its base libraries (strings, files, XML, sockets) are not GUI.
TOOLKIT_GUI = re.compile(r"(^|[-/])(lib)?wx_(gtk|x11|msw|osx|qt|univ)[^/]*$")


def is_window_library(name):
    return name.startswith("tavrel_") or name.endswith("_ui")


def read_graph(build_dir):
    with tempfile.TemporaryDirectory() as scratch:
        dot = os.path.join(scratch, "targets.dot")
        # The per-target files beside the graph land in the scratch folder and go with it.
        result = subprocess.run(["cmake", f"--graphviz={dot}", build_dir], capture_output=True, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stdout + result.stderr)
            sys.exit(f"check-layers: cmake could not write the target graph of {build_dir}")
        with open(dot, encoding="utf-8") as f:
            lines = f.read().splitlines()
    names, shapes, links = {}, {}, {}
    for line in lines:
        if m := NODE.match(line):
            names[m[1]] = m[2]
            shapes[m[2]] = m[3]
        elif m := EDGE.match(line):
            links.setdefault(names[m[1]], set()).add(names[m[2]])
    return shapes, links


def project_libraries(shapes):
    return sorted(n for n, shape in shapes.items() if shape in LIBRARY_SHAPES and "::" not in n)


def circles(libraries, links):
    """The strongly connected components of more than one library (or one that links itself)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(links.get(v, ())):
            if w not in libraries:
                continue
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1 or v in links.get(v, ()):
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(libraries):
        if v not in index:
            visit(v)
    return found


def path_to_toolkit_gui(start, links):
    """The chain of links from start to a GUI library of the toolkit, or None."""
    seen, queue = {start}, [[start]]
    while queue:
        path = queue.pop(0)
        for w in sorted(links.get(path[-1], ())):
            if TOOLKIT_GUI.search(w):
                return path + [w]
            if w not in seen:
                seen.add(w)
                queue.append(path + [w])
    return None


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    shapes, links = read_graph(build_dir)
    libraries = set(project_libraries(shapes))
    print("Libraries of the project and the project libraries they link:")
    for name in sorted(libraries):
        below = "" if is_window_library(name) else "  (below the windows)"
        uses = sorted(w for w in links.get(name, ()) if w in libraries)
        print(f"  {name}{below}: {' '.join(uses) if uses else '-'}")

    failures = 0
    for component in circles(libraries, links):
        print("circle: " + " <-> ".join(component))
        failures += 1
    for name in sorted(libraries):
        if is_window_library(name):
            continue
        if path := path_to_toolkit_gui(name, links):
            print(f"below the windows, links the toolkit's GUI: {' -> '.join(path)}")
            failures += 1
    if failures:
        print(f"check-layers: {failures} fault(s) in the layering")
        return 1
    print("check-layers: no circle, and no library below the windows links the toolkit's GUI")
    return 0


if __name__ == "__main__":
    sys.exit(main())
