#!/usr/bin/env python3
"""The layer check on small build folders of its own: a tree of a few libraries in the project's
shape (a library below the windows, the windows' floors under Tavrel/, a toolkit reached through an
imported target), configured once as it should be and once with each fault, which the check must
find and name."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-layers.py")

# The tree as it should be: each library links only what lies below it.
SOUND_TREE = {
    "CMakeLists.txt": """
cmake_minimum_required(VERSION 3.20)
project(layers_fixture LANGUAGES CXX)
# The toolkit as its package offers it: an imported target over its GUI library.
add_library(Toolkit::gui INTERFACE IMPORTED)
set_target_properties(Toolkit::gui PROPERTIES INTERFACE_LINK_LIBRARIES "wx_gtk3u_core-3.2")
add_subdirectory(base)
add_subdirectory(mid)
add_subdirectory(Tavrel)
""",
    "base/CMakeLists.txt": """
add_library(base STATIC src/base.cpp)
target_include_directories(base PUBLIC include PRIVATE src)
add_library(base_test_support STATIC tests/support.cpp)
target_link_libraries(base_test_support PUBLIC base)
add_executable(base_tests tests/base_test.cpp)
target_link_libraries(base_tests PRIVATE base_test_support)
""",
    "base/include/base.h": "#pragma once\n",
    "base/src/base.cpp": '#include "base.h"\n#include "secret.h"\n#include <wx/string.h>\n',
    "base/src/secret.h": "#pragma once\n",
    "base/tests/support.cpp": '#include "base.h"\n',
    "base/tests/base_test.cpp": '#include "base.h"\n',
    "mid/CMakeLists.txt": """
add_library(mid STATIC src/mid.cpp)
target_include_directories(mid PUBLIC include)
target_link_libraries(mid PUBLIC base)
""",
    "mid/include/mid.h": "#pragma once\n",
    "mid/src/mid.cpp": '#include "mid.h"\n#include "base.h"\n',
    "Tavrel/CMakeLists.txt": """
add_subdirectory(core)
add_subdirectory(panels)
add_subdirectory(firmware)
add_library(tavrel_app STATIC src/app.cpp)
target_link_libraries(tavrel_app PUBLIC tavrel_panels tavrel_firmware)
""",
    "Tavrel/core/CMakeLists.txt": """
add_library(tavrel_core STATIC src/core.cpp)
target_link_libraries(tavrel_core PUBLIC mid Toolkit::gui)
""",
    "Tavrel/panels/CMakeLists.txt": """
add_library(tavrel_panels STATIC src/panels.cpp)
target_link_libraries(tavrel_panels PUBLIC tavrel_core)
""",
    "Tavrel/firmware/CMakeLists.txt": """
add_library(tavrel_firmware STATIC src/firmware.cpp)
target_link_libraries(tavrel_firmware PUBLIC tavrel_core)
""",
    "Tavrel/core/src/core.cpp": "#include <wx/frame.h>\n",
    "Tavrel/panels/src/panels.cpp": "#include <wx/panel.h>\n",
    "Tavrel/firmware/src/firmware.cpp": "#include <wx/wizard.h>\n",
    "Tavrel/src/app.cpp": "#include <wx/app.h>\n",
}


def with_changes(changes):
    tree = dict(SOUND_TREE)
    for path, (old, new) in changes.items():
        if old is None:
            tree[path] = new
        else:
            if old not in tree[path]:
                raise AssertionError(f"fixture has no {old!r} in {path}")
            tree[path] = tree[path].replace(old, new)
    return tree


class FixtureBuild:
    """One source folder and one build folder for every tree: after the first configuration, each
    tree is configured again in the same build folder, which keeps the compiler's detection."""

    def __init__(self):
        self._top = tempfile.TemporaryDirectory()
        self.source = os.path.join(self._top.name, "source")
        self.build = os.path.join(self._top.name, "build")

    def close(self):
        self._top.cleanup()

    def run_check(self, tree):
        """The check's exit status and output on the tree."""
        if os.path.isdir(self.source):
            shutil.rmtree(self.source)
        for path, text in tree.items():
            full = os.path.join(self.source, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        configure = subprocess.run(["cmake", "-S", self.source, "-B", self.build], capture_output=True, text=True)
        if configure.returncode != 0:
            raise AssertionError("the fixture does not configure:\n" + configure.stdout + configure.stderr)
        result = subprocess.run([sys.executable, CHECK, self.build], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class LayerCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixture = FixtureBuild()

    @classmethod
    def tearDownClass(cls):
        cls.fixture.close()

    def assertFails(self, tree, *lines):
        status, output = self.fixture.run_check(tree)
        self.assertEqual(status, 1, output)
        for line in lines:
            self.assertIn(line, output)

    def test_a_sound_tree_passes_and_its_graph_is_listed(self):
        status, output = self.fixture.run_check(SOUND_TREE)
        self.assertEqual(status, 0, output)
        self.assertIn("  mid  (below the windows): base", output)
        self.assertIn("  tavrel_app: tavrel_firmware tavrel_panels", output)

    def test_faults_are_found_and_named(self):
        cases = [
            ("a chain to the toolkit through a windows library",
             {"mid/CMakeLists.txt": ("PUBLIC base", "PUBLIC base tavrel_core")},
             ["below the windows, links the toolkit's GUI: mid -> tavrel_core -> Toolkit::gui -> wx_gtk3u_core-3.2"]),
            ("a chain to the toolkit through an imported target",
             {"mid/CMakeLists.txt": ("PUBLIC base", "PUBLIC base Toolkit::gui")},
             ["below the windows, links the toolkit's GUI: mid -> Toolkit::gui -> wx_gtk3u_core-3.2"]),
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
            ("a windows library linking a floor above its own",
             {"Tavrel/panels/CMakeLists.txt": ("PUBLIC tavrel_core", "PUBLIC tavrel_firmware")},
             ["windows library links one of a floor above its own: tavrel_panels (Tavrel/panels) -> "
              "tavrel_firmware (Tavrel/firmware)"]),
            ("a toolkit GUI header below the windows",
             {"mid/src/mid.cpp": ('#include "base.h"', '#include <wx/colour.h>')},
             ["below the windows, includes a toolkit GUI header: mid/src/mid.cpp includes <wx/colour.h>"]),
            ("a toolkit GUI header in a test below the windows",
             {"base/tests/base_test.cpp": ('#include "base.h"', '#include <wx/frame.h>')},
             ["below the windows, includes a toolkit GUI header: base/tests/base_test.cpp includes <wx/frame.h>"]),
        ]
        for name, changes, lines in cases:
            with self.subTest(name):
                self.assertFails(with_changes(changes), *lines)


if __name__ == "__main__":
    unittest.main()
