#!/usr/bin/env python3
"""Keeps the libraries in layers: reads the target graph and the targets' folders, sources and
include paths that CMake writes for a configured build folder, and fails, naming them, on

- a circle among the project's libraries;
- a library below the windows that links the toolkit's GUI libraries, directly or through another
  library (one of the project's or one someone else provides);
- a library outside the windows' folder that links one of the windows' libraries;
- a library below the windows that links one of a floor its floor may not use, or that has no floor
  (the floors and each library's floor are declared in the build, cmake/Floors.cmake, which writes
  them into the build folder as FLOORS_FILE);
- a windows library that links a windows library of a floor above its own (WINDOW_FLOORS);
- a target whose include path, or a quoted include of one of its sources, reaches into the `src/`
  of another folder: what a library offers others lies in its `include/`;
- a target that names an include path, or a source of which has a quoted include, into the
  `tests/` (or `fuzz/`, `bench/`) of another folder, or that a link brings such a path without a
  test-support library of that folder: the fixtures a folder shares are a test-support library of
  its own (a library of its tests), which exports their folder through its include directories,
  and the test links that library;
- a test, fuzz target or benchmark (or a library of their support) that links a library above the
  libraries of the folder it tests, that is a library that itself links one of that folder's
  (but for the tests named in TESTS_ON_THE_SHELL, which are printed);
- a source or header below the windows that includes a toolkit GUI header;
- a library of tests, fuzz targets or benchmarks (a test-support library) whose name does not say
  whose it is, `<library>[_<what>]_test_support` (`_fuzz_support`, `_bench_support`) or
  `<library>_test_main`, after the library of its own folder whose tests it serves; or that is
  declared outside that library's folder.

    tools/check-layers.py [BUILD_DIR]     (default: build)

It prints the graph of the project's libraries first, one library a line with the project libraries
it links, so a change of the layering shows in a diff of the output.

The windows' libraries are the ones under `Tavrel/`; every other library of the project is below the
windows. A library that someone else provides (an imported target such as GTest::gtest, or a plain
-l flag) is no library of the project and is not listed.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

LIBRARY_SHAPES = {"octagon", "doubleoctagon", "tripleoctagon", "pentagon", "hexagon"}
NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]*)", shape = (\w+) \];')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')
# The toolkit's GUI libraries; its base libraries (strings, files, XML, sockets) are not GUI. The
# toolkit's package names them as linker flags (-lwx_gtk3u_core-3.2), a library file or a plain name.
TOOLKIT_GUI = re.compile(r"(^-l|^|/)(lib)?wx_(gtk|x11|msw|osx|qt|univ)[^/]*$")
FLOORS_FILE = "tavrel-floors.json"

# The folder that holds the windows, and its floors, lowest first: a windows library links only
# windows libraries of its own floor or of the floors below it. The folder itself is the shell, the
# top floor.
WINDOWS_FOLDER = "Tavrel"
WINDOW_FLOORS = ["core", "panels", "scripting", "profile", "proxy", "firmware", "devicetools", ""]

# The headers of the toolkit's base library, which code below the windows may include; any other
# header of the toolkit is one of its GUI headers.
TOOLKIT_BASE_HEADERS = {
    "app.h", "arrstr.h", "base64.h", "buffer.h", "cmdline.h", "config.h", "crt.h", "datetime.h",
    "debug.h", "defs.h", "dir.h", "dynlib.h", "event.h", "evtloop.h", "ffile.h", "file.h",
    "fileconf.h", "filefn.h", "filename.h", "hashmap.h", "init.h", "intl.h", "log.h", "longlong.h",
    "mstream.h", "platinfo.h", "process.h", "protocol/http.h", "regex.h", "scopedptr.h",
    "sharedptr.h", "socket.h", "sstream.h", "stdpaths.h", "stopwatch.h", "strconv.h", "stream.h",
    "string.h", "thread.h", "timer.h", "tokenzr.h", "translation.h", "txtstrm.h", "uri.h", "url.h",
    "utils.h", "vector.h", "wfstream.h", "wxcrt.h", "xml/xml.h", "zipstrm.h", "zstream.h",
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp")
# The sub-folders of a library's folder that hold its tests, fuzz targets and benchmarks.
TEST_FOLDERS = {"tests", "fuzz", "bench"}
QUERY_CLIENT = "client-check-layers"

# Tests that still reach above their folder's libraries. Any other test that links above its
# folder's libraries fails the check, and so does a name here that no longer does, so that the
# list only shrinks.
#
# The window tests of each floor drive its windows through the host interfaces of their floor, on
# the toolkit's test start-up in Tavrel/core/tests, and the tests of what the shell does with them
# are the shell's own, in Tavrel/tests. A test that cannot do without a floor above its own for a
# while is named here, with its reason.
TESTS_ON_THE_SHELL = set()


def read_build(build_dir):
    """The link graph (from `cmake --graphviz`) and the targets of the File API's code model."""
    query = os.path.join(build_dir, ".cmake", "api", "v1", "query", QUERY_CLIENT)
    os.makedirs(query, exist_ok=True)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    with tempfile.TemporaryDirectory() as scratch:
        dot = os.path.join(scratch, "targets.dot")
        # The per-target files beside the graph land in the scratch folder and go with it. The run
        # generates the build folder again, which answers the File API query too.
        result = subprocess.run(["cmake", f"--graphviz={dot}", build_dir], capture_output=True, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stdout + result.stderr)
            sys.exit(f"check-layers: cmake could not write the target graph of {build_dir}")
        with open(dot, encoding="utf-8") as f:
            lines = f.read().splitlines()
    shapes, links = read_graph(lines)
    return shapes, links, read_code_model(build_dir), read_floors(build_dir)


class Floors:
    def __init__(self, uses, of):
        self.uses = uses  # floor -> the floors it names, lowest first
        self.of = of  # library -> its floor
        # floor -> every floor its libraries may use, its own included
        self.may_use = {}
        for floor in uses:  # declared lowest first, each floor after those it uses
            self.may_use[floor] = {floor}.union(*(self.may_use[u] for u in uses[floor]))


def read_floors(build_dir):
    path = os.path.join(build_dir, FLOORS_FILE)
    try:
        with open(path, encoding="utf-8") as f:
            declared = json.load(f)
    except OSError:
        sys.exit(f"check-layers: the build wrote no floors into {path} (cmake/Floors.cmake)")
    return Floors(declared["floors"], declared["libraries"])


def read_graph(lines):
    names, shapes, links = {}, {}, {}
    for line in lines:
        if m := NODE.match(line):
            names[m[1]] = m[2]
            shapes[m[2]] = m[3]
        elif m := EDGE.match(line):
            links.setdefault(names[m[1]], set()).add(names[m[2]])
    return shapes, links


class Target:
    def __init__(self, name, kind, folder, sources, includes, named_includes=()):
        self.name = name
        self.kind = kind  # the File API's type: STATIC_LIBRARY, EXECUTABLE, ...
        self.folder = folder  # its CMake folder, relative to the source tree ("" at the top)
        self.sources = sources  # relative to the source tree, generated ones left out
        self.includes = includes  # absolute include folders
        # The include folders the target's own CMake code names, not those a library it links brings.
        self.named_includes = set(named_includes)


def read_code_model(build_dir):
    reply = os.path.join(build_dir, ".cmake", "api", "v1", "reply")
    index_files = sorted(f for f in os.listdir(reply) if f.startswith("index-") and f.endswith(".json"))
    if not index_files:
        sys.exit(f"check-layers: cmake wrote no code model into {reply}")
    with open(os.path.join(reply, index_files[-1]), encoding="utf-8") as f:
        index = json.load(f)
    answer = index["reply"][QUERY_CLIENT]["codemodel-v2"]
    with open(os.path.join(reply, answer["jsonFile"]), encoding="utf-8") as f:
        model = json.load(f)
    source_root = model["paths"]["source"]
    # A build folder inside the tree holds sources of the build's own (such as a precompiled header's).
    build_rel = os.path.relpath(model["paths"]["build"], source_root)
    targets = {}
    for entry in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
            t = json.load(f)
        folder = t["paths"]["source"]
        folder = "" if folder == "." else folder
        # A source outside the tree (such as a precompiled header's own) is the build's, not the
        # project's.
        sources = [s["path"] for s in t.get("sources", [])
                   if not s.get("isGenerated") and not os.path.isabs(s["path"])
                   and not (s["path"] + "/").startswith(build_rel + "/")]
        includes, named = [], set()
        for group in t.get("compileGroups", []):
            for inc in group.get("includes", []):
                if not inc.get("isSystem"):
                    path = os.path.normpath(inc["path"])
                    includes.append(path)
                    if not came_through_a_link(t, inc):
                        named.add(path)
        targets[t["name"]] = Target(t["name"], t["type"], folder, sources, includes, named)
    return source_root, targets


def came_through_a_link(target_json, include):
    """Whether an include folder is a usage requirement of a library the target links: its backtrace
    then ends in the link command, and not in the command that named the folder."""
    graph = target_json.get("backtraceGraph", {})
    index = include.get("backtrace")
    if index is None or not graph:
        return False
    node = graph["nodes"][index]
    return "command" in node and graph["commands"][node["command"]] == "target_link_libraries"


def project_libraries(shapes):
    return sorted(n for n, shape in shapes.items() if shape in LIBRARY_SHAPES and "::" not in n)


def is_window_folder(folder):
    return folder == WINDOWS_FOLDER or folder.startswith(WINDOWS_FOLDER + "/")


def home_folder(folder):
    """The library folder a folder belongs to: a tests/, fuzz/ or bench/ folder belongs to its parent."""
    parts = folder.split("/") if folder else []
    while parts and parts[-1] in TEST_FOLDERS:
        parts.pop()
    return "/".join(parts)


def is_test_code(target):
    if target.folder.split("/")[-1] in TEST_FOLDERS:
        return True
    # A target declared in the library's own folder, such as a fuzz target, from sources of its
    # tests/, fuzz/ or bench/ folder only.
    return bool(target.sources) and all(
        any(part in TEST_FOLDERS for part in os.path.dirname(s).split("/")) for s in target.sources)


def window_floor(folder):
    """The index of a windows folder's floor in WINDOW_FLOORS, or None for a folder not listed."""
    rest = folder[len(WINDOWS_FOLDER):].lstrip("/")
    floor = rest.split("/")[0] if rest else ""
    if floor in TEST_FOLDERS:
        floor = ""
    return WINDOW_FLOORS.index(floor) if floor in WINDOW_FLOORS else None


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


def path_to(start, links, is_goal):
    """The shortest chain of links from start to a node for which is_goal holds, or None."""
    seen, queue = {start}, [[start]]
    while queue:
        path = queue.pop(0)
        for w in sorted(links.get(path[-1], ())):
            if is_goal(w):
                return path + [w]
            if w not in seen:
                seen.add(w)
                queue.append(path + [w])
    return None


def linked(start, links):
    """Every target that start links, directly or through others."""
    seen, stack = set(), [start]
    while stack:
        for w in links.get(stack.pop(), ()):
            if w not in seen:
                seen.add(w)
                stack.append(w)
    return seen


def reaches(start, goals, links):
    return path_to(start, links, lambda w: w in goals) is not None


def check_gui_links(libraries, targets, links):
    faults = []
    for name in sorted(libraries):
        # An interface library has no code model of its own: it is below the windows.
        t = targets.get(name)
        if t and is_window_folder(t.folder):
            continue
        if path := path_to(name, links, lambda w: bool(TOOLKIT_GUI.search(w))):
            faults.append(f"below the windows, links the toolkit's GUI: {' -> '.join(path)}")
    return faults


def check_links_into_the_windows(libraries, targets, links):
    """Libraries outside the windows' folder that link one of its libraries: whatever they are
    (below the windows, the build's own), the windows are above them."""
    faults = []
    for name in sorted(libraries):
        t = targets.get(name)
        if t and is_window_folder(t.folder):
            continue
        for w in sorted(links.get(name, ())):
            other = targets.get(w)
            if w in libraries and other and is_window_folder(other.folder):
                faults.append(f"outside the windows, links a windows library: {name} ({t.folder if t else '?'}) -> "
                              f"{w} ({other.folder})")
    return faults


def check_floors(libraries, targets, links, floors):
    """Libraries below the windows without a floor, and links to a floor that theirs may not use.
    Libraries of tests are held to their folder's floor by check_test_floors."""
    faults = []
    for name in sorted(libraries):
        t = targets.get(name)
        if t and (is_window_folder(t.folder) or is_test_code(t)):
            continue
        own = floors.of.get(name)
        if own is None:
            # The build's own support (a precompiled header's owner) has no sources of the project.
            if t and t.sources:
                faults.append(f"below the windows, has no floor: {name} ({t.folder}) "
                              f"(set its TAVREL_FLOOR, cmake/Floors.cmake)")
            continue
        for w in sorted(links.get(name, ())):
            theirs = floors.of.get(w)
            if w in libraries and theirs is not None and theirs not in floors.may_use[own]:
                faults.append(f"links a library of a floor its floor may not use: {name} ({own}) -> {w} ({theirs})")
    return faults


FLOORS_TABLE_HEADER = "| floor | may use |"
TABLE_CELL = re.compile(r"`([^`]+)`")


def check_readme_floors(source_root, floors):
    """The README's table of the floors below the windows, which must say what the build declares."""
    try:
        with open(os.path.join(source_root, "README.md"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return []
    if FLOORS_TABLE_HEADER not in lines:
        return [f"the README has no table of the floors (a table headed {FLOORS_TABLE_HEADER})"]
    table = {}
    for line in lines[lines.index(FLOORS_TABLE_HEADER) + 2:]:
        if not line.startswith("|"):
            break
        floor, uses = line.strip("|").split("|")[:2]
        table[TABLE_CELL.findall(floor)[0]] = TABLE_CELL.findall(uses)
    if table == floors.uses:
        return []
    return [f"the README's table of the floors differs from the build's: {floor} may use "
            f"{', '.join(floors.uses.get(floor, ())) or 'nothing'}" for floor in sorted(set(table) | set(floors.uses))
            if table.get(floor) != floors.uses.get(floor)]


def check_window_floors(libraries, targets, links):
    faults = []
    for name in sorted(libraries):
        t = targets.get(name)
        if not t or not is_window_folder(t.folder) or is_test_code(t):
            continue
        own = window_floor(t.folder)
        for w in sorted(links.get(name, ())):
            other = targets.get(w)
            if w not in libraries or not other or not is_window_folder(other.folder) or is_test_code(other):
                continue
            theirs = window_floor(other.folder)
            if own is not None and theirs is not None and theirs > own:
                faults.append(f"windows library links one of a floor above its own: {name} ({t.folder}) -> "
                              f"{w} ({other.folder})")
    return faults


def check_private_includes(source_root, targets):
    """Include folders and quoted includes that reach into the src/ of another folder."""
    faults = []
    for name in sorted(targets):
        t = targets[name]
        home = home_folder(t.folder)
        own_src = os.path.normpath(os.path.join(source_root, home, "src"))

        def foreign_src(path):
            rel = os.path.relpath(path, source_root)
            if rel.startswith(".."):
                return False
            parts = rel.split(os.sep)
            return "src" in parts and not (path == own_src or path.startswith(own_src + os.sep))

        for inc in sorted(set(t.includes)):
            if foreign_src(inc):
                faults.append(f"reaches another library's src/: {name} includes from "
                              f"{os.path.relpath(inc, source_root)}")
        for source in t.sources:
            path = os.path.join(source_root, source)
            for kind, header in includes_of(path):
                if kind != '"':
                    continue
                target_path = os.path.normpath(os.path.join(os.path.dirname(path), header))
                if ("src" + os.sep) in header.replace("/", os.sep) and os.path.exists(target_path) \
                        and foreign_src(os.path.dirname(target_path)):
                    faults.append(f"reaches another library's src/: {source} includes \"{header}\"")
    return faults


def tests_folder_owner(path, source_root):
    """The folder whose tests/ (fuzz/, bench/) a path lies in, or None for a path in none."""
    rel = os.path.relpath(path, source_root)
    if rel.startswith(".."):
        return None
    parts = rel.split(os.sep)
    for i, part in enumerate(parts):
        if part in TEST_FOLDERS:
            return home_folder("/".join(parts[:i + 1]))
    return None


def check_foreign_test_includes(source_root, targets, links, build_root=None):
    """Include folders a target names, and quoted includes of its sources, in another folder's
    tests/: what a folder shares of its fixtures, it shares as a test-support library of its own,
    whose include folders reach the target through the link. An include folder that a link brings
    into another folder's tests/ must come with a test-support library of that folder."""
    faults = []
    for name in sorted(targets):
        t = targets[name]
        home = home_folder(t.folder)
        support_folders = None
        for inc in sorted(set(t.includes)):
            # What the build generates for a folder's tests lies in the build folder, not in theirs.
            if build_root and (inc == build_root or inc.startswith(build_root + os.sep)):
                continue
            owner = tests_folder_owner(inc, source_root)
            if owner is None or owner == home:
                continue
            rel = os.path.relpath(inc, source_root)
            if inc in t.named_includes:
                faults.append(f"reaches another folder's tests/: {name} names the include folder {rel} "
                              f"(link {owner or 'the top'}'s test-support library)")
                continue
            if support_folders is None:
                support_folders = {home_folder(targets[w].folder) for w in linked(name, links)
                                   if w in targets and is_test_code(targets[w])}
            if owner not in support_folders:
                faults.append(f"reaches another folder's tests/: {name} includes from {rel} through a "
                              f"library that is no test-support library of {owner or 'the top'}")
        for source in t.sources:
            path = os.path.join(source_root, source)
            for kind, header in includes_of(path):
                if kind != '"' or not any(part in TEST_FOLDERS for part in header.split("/")[:-1]):
                    continue
                target_path = os.path.normpath(os.path.join(os.path.dirname(path), header))
                if not os.path.exists(target_path):
                    continue
                owner = tests_folder_owner(target_path, source_root)
                if owner is not None and owner != home:
                    faults.append(f"reaches another folder's tests/: {source} includes \"{header}\"")
    return sorted(set(faults))


def includes_of(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return INCLUDE.findall(f.read())
    except OSError:
        return []


def is_toolkit_gui_header(header):
    if header.startswith("gtk/") or header.startswith("gdk/"):
        return True
    return header.startswith("wx/") and header[3:] not in TOOLKIT_BASE_HEADERS


def check_gui_headers(source_root, targets):
    """Every source and header in the folders of the libraries below the windows (with their tests,
    fuzz targets and benchmarks) that includes a GUI header of the toolkit."""
    folders = set()
    for t in targets.values():
        if t.kind.endswith("LIBRARY") and t.sources and not is_window_folder(t.folder) and not is_test_code(t):
            folders.add(home_folder(t.folder))
    # What the top folder declares (the build's own support) is no library folder of its own.
    folders.discard("")
    faults = []
    for folder in sorted(folders):
        top = os.path.join(source_root, folder)
        for directory, subdirs, files in os.walk(top):
            rel_dir = os.path.relpath(directory, source_root)
            # A folder of another library below this one is walked as its own; the windows' folder
            # is not below the windows.
            subdirs[:] = sorted(d for d in subdirs if not is_window_folder(os.path.join(rel_dir, d).lstrip("./"))
                                and not d.startswith("."))
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, file)
                for kind, header in includes_of(path):
                    if kind == "<" and is_toolkit_gui_header(header):
                        faults.append(f"below the windows, includes a toolkit GUI header: "
                                      f"{os.path.relpath(path, source_root)} includes <{header}>")
    return sorted(set(faults))


def check_test_floors(libraries, targets, links, shell_tests=frozenset()):
    """Tests, fuzz targets and benchmarks that link a library above their folder's libraries, directly
    or through the support libraries of tests (of their own folder or another's)."""
    by_folder = {}
    for name in libraries:
        t = targets.get(name)
        if t and not is_test_code(t):
            by_folder.setdefault(t.folder, set()).add(name)
    faults = []
    for name in sorted(targets):
        t = targets[name]
        if not is_test_code(t) or not (t.kind == "EXECUTABLE" or t.kind.endswith("LIBRARY")):
            continue
        own = by_folder.get(home_folder(t.folder), set())
        if not own:
            continue
        found = []
        # Walk the links through test code only; the first library that is not test code on each
        # chain is what the test builds on.
        seen, queue = {name}, [[name]]
        while queue:
            chain = queue.pop(0)
            for w in sorted(links.get(chain[-1], ())):
                other = targets.get(w)
                if w in seen or not other or not other.sources:
                    continue
                seen.add(w)
                if is_test_code(other):
                    queue.append(chain + [w])
                elif w in libraries and w not in own and reaches(w, own, links):
                    found.append(f"test links a library above its folder's: {name} ({home_folder(t.folder)}): "
                                 f"{' -> '.join(chain + [w])}")
        if name in shell_tests:
            if not found:
                faults.append(f"listed as a test on the shell, but links nothing above its folder's: {name}")
        else:
            faults += found
    return faults


# What a test-support library's name ends in, after the name of the library it serves and an
# optional word of its own: fixtures of tests, of fuzz targets or of benchmarks, or a test program's
# start-up.
SUPPORT_NAME = re.compile(r"^(?P<stem>.+?)_(test_support|fuzz_support|bench_support|test_main)$")


def check_test_support_names(targets):
    """Test-support libraries whose names do not begin with the library they serve, or that are
    declared outside that library's folder. A test-support library is a library of test code linked
    into tests (the modules some tests load are files they open, and the build's own support, such as
    a precompiled header's owner, has no sources of the project); it serves the library whose name
    its own begins with, the longest such name, so that a word of its own does not hide another
    library's name (devices_usb3_test_support serves devices_usb3, not devices)."""
    owners = {name: t for name, t in targets.items()
              if t.kind.endswith("LIBRARY") and t.kind != "MODULE_LIBRARY" and t.sources and not is_test_code(t)}
    faults = []
    for name in sorted(targets):
        t = targets[name]
        if not t.kind.endswith("LIBRARY") or t.kind == "MODULE_LIBRARY" or not t.sources or not is_test_code(t):
            continue
        home = home_folder(t.folder)
        match = SUPPORT_NAME.match(name)
        served = [o for o in owners if match and (match["stem"] == o or match["stem"].startswith(o + "_"))]
        if not served:
            mine = sorted(o for o in owners if home_folder(owners[o].folder) == home)
            faults.append(f"test support whose name says no library's: {name} ({t.folder or 'the top'}) "
                          f"(name it <library>[_<what>]_test_support, _fuzz_support, _bench_support or "
                          f"<library>_test_main after the library whose tests it serves: "
                          f"{', '.join(mine) or 'a library of its folder'})")
            continue
        owner = max(served, key=len)
        if home_folder(owners[owner].folder) != home:
            faults.append(f"test support declared outside its library's folder: {name} ({t.folder or 'the top'}) "
                          f"serves {owner} ({owners[owner].folder or 'the top'})")
    return faults


def main():
    build_dir = sys.argv[1] if len(sys.argv) > 1 else "build"
    shapes, links, (source_root, targets), floors = read_build(build_dir)
    libraries = set(project_libraries(shapes))
    print("Libraries of the project and the project libraries they link:")
    for name in sorted(libraries):
        t = targets.get(name)
        below = "" if t and is_window_folder(t.folder) else "  (below the windows)"
        if name in floors.of:
            below = f"  (below the windows, floor {floors.of[name]})"
        uses = sorted(w for w in links.get(name, ()) if w in libraries)
        print(f"  {name}{below}: {' '.join(uses) if uses else '-'}")

    faults = [f"circle: {' <-> '.join(c)}" for c in circles(libraries, links)]
    faults += check_gui_links(libraries, targets, links)
    faults += check_links_into_the_windows(libraries, targets, links)
    faults += check_floors(libraries, targets, links, floors)
    faults += check_readme_floors(source_root, floors)
    faults += check_window_floors(libraries, targets, links)
    faults += check_private_includes(source_root, targets)
    faults += check_foreign_test_includes(source_root, targets, links, os.path.realpath(build_dir))
    faults += check_test_floors(libraries, targets, links, TESTS_ON_THE_SHELL)
    faults += check_gui_headers(source_root, targets)
    faults += check_test_support_names(targets)
    if listed := sorted(n for n in TESTS_ON_THE_SHELL if n in targets):
        print(f"Tests still on the shell ({len(listed)}): {' '.join(listed)}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} fault(s) in the layering")
        return 1
    print("check-layers: no circle, no library below the windows links or includes the toolkit's GUI, "
          "none outside the windows links theirs, every library below them links only floors its own may "
          "use, no windows library links a floor above its own, no target reaches another's src/ or names "
          "another folder's tests/, no test but those listed links above its floor, and every test-support "
          "library is named for the library of its folder that it serves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
