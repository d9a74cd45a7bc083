#!/usr/bin/env python3
"""The layer check on small build folders of its own: a tree of a few libraries in the project's
shape (libraries below the windows on floors declared as the project declares them, the windows'
floors under Tavrel/, the toolkit as its CMake package gives it), configured once as it should be
and once with each fault, which the check must find and name."""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers.py")
# The project's own declaration of floors, which the fixture uses as the project does.
FLOORS_CMAKE = os.path.normpath(os.path.join(os.path.dirname(CHECK), "..", "cmake", "Floors.cmake"))

# The tree as it should be: each library links only what lies below it.
SOUND_TREE = {
    "CMakeLists.txt": """
cmake_minimum_required(VERSION 3.20)
project(layers_fixture LANGUAGES CXX)
# The toolkit as its package gives it: linker flags (-lwx_gtk3u_core-3.2 ...), which the windows'
# base links as they stand, and an imported target of someone else's over them.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(Toolkit::gui INTERFACE IMPORTED)
set_target_properties(Toolkit::gui PROPERTIES INTERFACE_LINK_LIBRARIES "${wxWidgets_LIBRARIES}")
include(""" + FLOORS_CMAKE + """)
tavrel_floor(low)
tavrel_floor(middle USES low)
tavrel_floor(apart USES low)
add_subdirectory(base)
add_subdirectory(mid)
add_subdirectory(other)
add_subdirectory(Tavrel)
tavrel_write_floors()
""",
    "README.md": """The floors:

| floor | may use |
| --- | --- |
| `low` | nothing of the project |
| `middle` | `low` |
| `apart` | `low` |
""",
    "base/CMakeLists.txt": """
add_library(base STATIC src/base.cpp)
set_target_properties(base PROPERTIES TAVREL_FLOOR low)
target_include_directories(base PUBLIC include PRIVATE src)
add_library(base_test_support STATIC tests/support.cpp)
target_link_libraries(base_test_support PUBLIC base)
add_executable(base_tests tests/base_test.cpp)
target_link_libraries(base_tests PRIVATE base_test_support)
# A folder's own tests/ is its tests' to include from.
target_include_directories(base_tests PRIVATE tests)
# The fixtures the folder shares with the tests of others, by name, with their folder.
add_library(base_fixture_test_support INTERFACE tests/fixture.h)
target_include_directories(base_fixture_test_support INTERFACE tests)
target_link_libraries(base_fixture_test_support INTERFACE base)
# A library the tests load is a file they open, not support they link: its name is free.
add_library(loaded_by_base_tests MODULE tests/loaded.cpp)
""",
    "base/include/base.h": "#pragma once\n",
    "base/src/base.cpp": '#include "base.h"\n#include "secret.h"\n#include <wx/string.h>\n',
    "base/src/secret.h": "#pragma once\n",
    "base/tests/support.cpp": '#include "base.h"\n',
    "base/tests/base_test.cpp": '#include "base.h"\n',
    "base/tests/fixture.h": "#pragma once\n",
    "base/tests/loaded.cpp": "\n",
    "mid/CMakeLists.txt": """
add_library(mid STATIC src/mid.cpp)
set_target_properties(mid PROPERTIES TAVREL_FLOOR middle)
target_include_directories(mid PUBLIC include)
target_link_libraries(mid PUBLIC base)
add_executable(mid_tests tests/mid_test.cpp)
target_link_libraries(mid_tests PRIVATE mid base_fixture_test_support)
""",
    "mid/include/mid.h": "#pragma once\n",
    "mid/src/mid.cpp": '#include "mid.h"\n#include "base.h"\n',
    "mid/tests/mid_test.cpp": '#include "mid.h"\n#include "fixture.h"\n',
    "other/CMakeLists.txt": """
add_library(other STATIC src/other.cpp)
set_target_properties(other PROPERTIES TAVREL_FLOOR apart)
target_link_libraries(other PUBLIC base)
""",
    "other/src/other.cpp": '#include "base.h"\n',
    "Tavrel/CMakeLists.txt": """
add_subdirectory(core)
add_subdirectory(panels)
add_subdirectory(firmware)
add_library(tavrel_app STATIC src/app.cpp)
target_link_libraries(tavrel_app PUBLIC tavrel_panels tavrel_firmware)
""",
    "Tavrel/core/CMakeLists.txt": """
add_library(tavrel_core STATIC src/core.cpp)
target_link_libraries(tavrel_core PUBLIC mid ${wxWidgets_LIBRARIES})
""",
    "Tavrel/panels/CMakeLists.txt": """
add_library(tavrel_panels STATIC src/panels.cpp)
target_link_libraries(tavrel_panels PUBLIC tavrel_core tavrel_model)
# A windows library without the toolkit.
add_library(tavrel_model STATIC src/model.cpp)
""",
    "Tavrel/firmware/CMakeLists.txt": """
add_library(tavrel_firmware STATIC src/firmware.cpp)
target_link_libraries(tavrel_firmware PUBLIC tavrel_core)
""",
    "Tavrel/core/src/core.cpp": "#include <wx/frame.h>\n",
    "Tavrel/panels/src/panels.cpp": "#include <wx/panel.h>\n",
    "Tavrel/panels/src/model.cpp": "\n",
    "Tavrel/firmware/src/firmware.cpp": "#include <wx/wizard.h>\n",
    "Tavrel/src/app.cpp": "#include <wx/app.h>\n",
}


def with_changes(changes):
    tree = dict(SOUND_TREE)
    for key, (old, new) in changes.items():
        # A second change of the same file is keyed "<path>#2".
        path = key.split("#")[0]
        if old is None:
            tree[path] = new
        else:
            if old not in tree[path]:
                raise AssertionError(f"fixture has no {old!r} in {path}")
            tree[path] = tree[path].replace(old, new)
    return tree


# Runs the check with the names of TESTS_ON_THE_SHELL given after the build folder.
WITH_SHELL_TESTS = """
import importlib.util, sys
spec = importlib.util.spec_from_file_location("check_layers", sys.argv[1])
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)
check.TESTS_ON_THE_SHELL = set(sys.argv[3:])
sys.argv = [sys.argv[1], sys.argv[2]]
sys.exit(check.main())
"""


def write_tree(folder, tree):
    for path, text in tree.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class FixtureBuilds:
    """The sound tree configured once; each tree the check runs on gets a source and build folder of
    its own, whose build folder starts as a copy of that configuration (the cache, with its folders
    renamed, and the compiler's detection), so that the check's own run of cmake configures it
    without detecting the compiler again. The trees are checked side by side."""

    def __init__(self, workers):
        self._top = tempfile.TemporaryDirectory()
        self._template = os.path.join(self._top.name, "sound")
        write_tree(os.path.join(self._template, "source"), SOUND_TREE)
        configure = subprocess.run(["cmake", "-S", os.path.join(self._template, "source"),
                                    "-B", os.path.join(self._template, "build")], capture_output=True, text=True)
        if configure.returncode != 0:
            raise AssertionError("the fixture does not configure:\n" + configure.stdout + configure.stderr)
        self._pool = concurrent.futures.ThreadPoolExecutor(workers)

    def close(self):
        self._pool.shutdown()
        self._top.cleanup()

    def _configured_copy(self, tree):
        folder = tempfile.mkdtemp(dir=self._top.name)
        write_tree(os.path.join(folder, "source"), tree)
        build = os.path.join(folder, "build")
        template_build = os.path.join(self._template, "build")
        with open(os.path.join(template_build, "CMakeCache.txt"), encoding="utf-8") as f:
            cache = f.read().replace(self._template + os.sep, folder + os.sep)
        os.makedirs(os.path.join(build, "CMakeFiles"))
        with open(os.path.join(build, "CMakeCache.txt"), "w", encoding="utf-8") as f:
            f.write(cache)
        # The compiler's detection lies in a folder named after cmake's version.
        files = os.path.join(template_build, "CMakeFiles")
        for name in os.listdir(files):
            if os.path.isfile(os.path.join(files, name, "CMakeSystem.cmake")):
                shutil.copytree(os.path.join(files, name), os.path.join(build, "CMakeFiles", name))
        return build

    def _run_check(self, tree, shell_tests):
        build = self._configured_copy(tree)
        command = [sys.executable, CHECK, build]
        if shell_tests:
            command = [sys.executable, "-c", WITH_SHELL_TESTS, CHECK, build, *shell_tests]
        result = subprocess.run(command, capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr

    def run_checks(self, runs):
        """The check's exit status and output on each (tree, names of tests on the shell) of the list,
        in its order."""
        return list(self._pool.map(lambda run: self._run_check(*run), runs))


class LayerCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixtures = FixtureBuilds(min(4, os.cpu_count() or 1))

    @classmethod
    def tearDownClass(cls):
        cls.fixtures.close()

    def test_a_sound_tree_passes_and_its_graph_is_listed(self):
        [(status, output)] = self.fixtures.run_checks([(SOUND_TREE, ())])
        self.assertEqual(status, 0, output)
        self.assertIn("  mid  (below the windows, floor middle): base", output)
        self.assertIn("  tavrel_app: tavrel_firmware tavrel_panels", output)

    def test_faults_are_found_and_named(self):
        cases = [
            ("a chain to the toolkit through a windows library",
             {"mid/CMakeLists.txt": ("PUBLIC base", "PUBLIC base tavrel_core")},
             ["below the windows, links the toolkit's GUI: mid -> tavrel_core -> -lwx_gtk3u_core-3.2"]),
            ("a chain to the toolkit through an imported target",
             {"mid/CMakeLists.txt": ("PUBLIC base", "PUBLIC base Toolkit::gui")},
             ["below the windows, links the toolkit's GUI: mid -> Toolkit::gui -> -lwx_gtk3u_core-3.2"]),
            ("a library outside the windows linking one of theirs without the toolkit",
             {"mid/CMakeLists.txt": ("PUBLIC base", "PUBLIC base tavrel_model")},
             ["outside the windows, links a windows library: mid (mid) -> tavrel_model (Tavrel/panels)"]),
            ("a library linking a floor its own may not use",
             {"mid/CMakeLists.txt": ("PUBLIC base", "PUBLIC base other")},
             ["links a library of a floor its floor may not use: mid (middle) -> other (apart)"]),
            ("a library below the windows without a floor",
             {"other/CMakeLists.txt": ("set_target_properties(other PROPERTIES TAVREL_FLOOR apart)\n", "")},
             ["below the windows, has no floor: other (other)"]),
            ("a floor the README's table says otherwise",
             {"README.md": ("| `apart` | `low` |", "| `apart` | `middle` |")},
             ["the README's table of the floors differs from the build's: apart may use low"]),
            ("a library on a floor that is not declared",
             {"other/CMakeLists.txt": ("TAVREL_FLOOR apart", "TAVREL_FLOOR aside")},
             ["other is put on the floor aside, which is not declared"]),
            ("a circle",
             {"base/CMakeLists.txt": ("PUBLIC include PRIVATE src)", "PUBLIC include PRIVATE src)\n"
                                      "target_link_libraries(base PUBLIC mid)")},
             ["circle: base <-> mid"]),
            ("an include path into another library's src/",
             {"mid/CMakeLists.txt": ("PUBLIC include)", "PUBLIC include PRIVATE ../base/src)")},
             ["reaches another library's src/: mid includes from base/src"]),
            ("a quoted include into another library's src/",
             {"mid/src/mid.cpp": ('#include "base.h"', '#include "../../base/src/secret.h"')},
             ["reaches another library's src/: mid/src/mid.cpp includes \"../../base/src/secret.h\""]),
            ("a test linking above its floor",
             {"base/CMakeLists.txt": ("PRIVATE base_test_support)", "PRIVATE base_test_support mid)")},
             ["test links a library above its folder's: base_tests (base): base_tests -> mid"]),
            ("a test linking above its floor through its support library",
             {"base/CMakeLists.txt": ("PUBLIC base)", "PUBLIC base mid)")},
             ["test links a library above its folder's: base_tests (base): base_tests -> base_test_support -> mid",
              "test links a library above its folder's: base_test_support (base): base_test_support -> mid"]),
            ("a header-only support library linking above its floor",
             {"base/CMakeLists.txt": ("INTERFACE base)", "INTERFACE base mid)")},
             ["test links a library above its folder's: base_fixture_test_support (base): base_fixture_test_support -> mid"]),
            ("a test naming an include path into another folder's tests/",
             {"mid/CMakeLists.txt": ("PRIVATE mid base_fixture_test_support)", "PRIVATE mid)\n"
                                     "target_include_directories(mid_tests PRIVATE ../base/tests)")},
             ["reaches another folder's tests/: mid_tests names the include folder base/tests "
              "(link base's test-support library)"]),
            ("a quoted include into another folder's tests/",
             {"mid/tests/mid_test.cpp": ('#include "fixture.h"', '#include "../../base/tests/fixture.h"')},
             ["reaches another folder's tests/: mid/tests/mid_test.cpp includes \"../../base/tests/fixture.h\""]),
            ("another folder's tests/ passed on by a library that is not its test support",
             {"mid/CMakeLists.txt": ("PUBLIC include)", "PUBLIC include ../base/tests)")},
             ["reaches another folder's tests/: mid names the include folder base/tests "
              "(link base's test-support library)"]),
            ("another folder's tests/ reached through a library that is not its test support",
             {"mid/CMakeLists.txt": ("PUBLIC include)\n", "PUBLIC include)\n"
                                     "add_library(mid_bridge INTERFACE)\n"
                                     "target_include_directories(mid_bridge INTERFACE ../base/tests)\n"),
              "mid/CMakeLists.txt#2": ("PRIVATE mid base_fixture_test_support)", "PRIVATE mid mid_bridge)")},
             ["reaches another folder's tests/: mid_tests includes from base/tests through a library that "
              "is no test-support library of base"]),
            ("a windows library linking a floor above its own",
             {"Tavrel/panels/CMakeLists.txt": ("PUBLIC tavrel_core", "PUBLIC tavrel_firmware")},
             ["windows library links one of a floor above its own: tavrel_panels (Tavrel/panels) -> "
              "tavrel_firmware (Tavrel/firmware)"]),
            ("a windows library linking the floor directly above its own",
             {"Tavrel/CMakeLists.txt": ("add_subdirectory(panels)", "add_subdirectory(panels)\n"
                                        "add_subdirectory(scripting)"),
              "Tavrel/scripting/CMakeLists.txt": (None, "add_library(tavrel_scripting STATIC src/scripting.cpp)\n"
                                                  "target_link_libraries(tavrel_scripting PUBLIC tavrel_core)\n"),
              "Tavrel/scripting/src/scripting.cpp": (None, "#include <wx/window.h>\n"),
              "Tavrel/panels/CMakeLists.txt": ("PUBLIC tavrel_core", "PUBLIC tavrel_core tavrel_scripting")},
             ["windows library links one of a floor above its own: tavrel_panels (Tavrel/panels) -> "
              "tavrel_scripting (Tavrel/scripting)"]),
            ("a toolkit GUI header below the windows",
             {"mid/src/mid.cpp": ('#include "base.h"', '#include <wx/colour.h>')},
             ["below the windows, includes a toolkit GUI header: mid/src/mid.cpp includes <wx/colour.h>"]),
            ("a header of the toolkit's drawing kit below the windows",
             {"mid/src/mid.cpp": ('#include "base.h"', '#include <gdk/gdk.h>')},
             ["below the windows, includes a toolkit GUI header: mid/src/mid.cpp includes <gdk/gdk.h>"]),
            ("a header of the toolkit's widget kit in a private header below the windows",
             {"base/src/secret.h": ("#pragma once\n", "#pragma once\n#include <gtk/gtk.h>\n")},
             ["below the windows, includes a toolkit GUI header: base/src/secret.h includes <gtk/gtk.h>"]),
            ("a toolkit GUI header in a test below the windows",
             {"base/tests/base_test.cpp": ('#include "base.h"', '#include <wx/frame.h>')},
             ["below the windows, includes a toolkit GUI header: base/tests/base_test.cpp includes <wx/frame.h>"]),
            ("a test-support library named for no library",
             {"base/CMakeLists.txt": ("base_test_support", "helpers_test_support")},
             ["test support whose name says no library's: helpers_test_support (base)"]),
            ("a test-support library whose name says not what it is",
             {"base/CMakeLists.txt": ("base_fixture_test_support", "base_fixtures"),
              "mid/CMakeLists.txt": ("base_fixture_test_support", "base_fixtures")},
             ["test support whose name says no library's: base_fixtures (base)"]),
            ("a test-support library declared outside its library's folder",
             {"mid/CMakeLists.txt": ("PUBLIC base)", "PUBLIC base)\n"
                                     "add_library(base_more_test_support STATIC tests/mid_test.cpp)\n"
                                     "target_link_libraries(base_more_test_support PUBLIC base)")},
             ["test support declared outside its library's folder: base_more_test_support (mid) serves base (base)"]),
            ("a test-support library whose own word names another folder's library",
             {"mid/CMakeLists.txt": ("PUBLIC base)", "PUBLIC base)\n"
                                     "add_library(base_extras STATIC src/mid.cpp)\n"
                                     "set_target_properties(base_extras PROPERTIES TAVREL_FLOOR middle)"),
              "base/CMakeLists.txt": ("PUBLIC include PRIVATE src)", "PUBLIC include PRIVATE src)\n"
                                      "add_library(base_extras_test_support INTERFACE tests/fixture.h)")},
             ["test support declared outside its library's folder: base_extras_test_support (base) serves "
              "base_extras (mid)"]),
        ]
        results = self.fixtures.run_checks([(with_changes(changes), ()) for _, changes, _ in cases])
        for (name, _, lines), (status, output) in zip(cases, results):
            with self.subTest(name):
                self.assertEqual(status, 1, output)
                for line in lines:
                    self.assertIn(line, output)

    def test_the_tests_still_on_the_shell_are_printed_and_a_stale_name_fails(self):
        above = with_changes({"base/CMakeLists.txt": ("PRIVATE base_test_support)", "PRIVATE base_test_support mid)")})
        [(linking, linked), (stale, stale_output)] = self.fixtures.run_checks(
            [(above, ("base_tests",)), (SOUND_TREE, ("base_tests",))])
        self.assertEqual(linking, 0, linked)
        self.assertIn("Tests still on the shell (1): base_tests", linked)
        self.assertEqual(stale, 1, stale_output)
        self.assertIn("listed as a test on the shell, but links nothing above its folder's: base_tests", stale_output)


if __name__ == "__main__":
    unittest.main()
