"""layercheck against small planted trees: each upward include is caught, each allowed one
passes, and the real tree passes."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SCRIPT = os.path.join(ROOT, "tools", "layercheck", "layercheck.py")


def run(root):
    return subprocess.run([sys.executable, "-B", SCRIPT, root], capture_output=True, text=True)


class PlantedIncludes(unittest.TestCase):
    # (name, file that includes, what it includes, caught?)
    CASES = [
        ("platform includes libs", "platform/foundation/a.cpp", "libs/tools/qxstring.h", True),
        ("platform includes a screen", "platform/ui/view.cpp", "iphone/Classes/tool.h", True),
        ("foundation includes ui", "platform/foundation/a.h", "platform/ui/view.h", True),
        ("ui includes controllers", "platform/ui/view.cpp", "platform/ui/controllers/x.h", True),
        ("engine includes platform", "engine/base/a.cpp", "platform/foundation/clock.h", True),
        ("engine includes libs", "engine/storage/a.cpp", "libs/tools/qxstring.h", True),
        ("engine base includes storage", "engine/base/a.h", "engine/storage/b.h", True),
        ("libs includes platform ui", "libs/network/a.cpp", "platform/ui/image.h", True),
        ("libs includes a screen", "libs/business_model/a.cpp", "iphone/Classes/tool.h", True),
        ("libs tools includes network", "libs/tools/a.cpp", "libs/network/qxhttpc.h", True),
        ("reader kit includes a screen", "NuvraKit/Source/a.cpp", "iphone/Nuvra/b.h", True),
        ("product code includes a test", "iphone/Classes/a.cpp", "tests/support/testenv.h", True),
        ("product code includes a tool", "libs/tools/a.cpp", "tools/testserver/wire.h", True),
        ("angle-bracket form", "engine/base/a.cpp", "<platform/foundation/clock.h>", True),
        ("libs includes foundation", "libs/tools/a.cpp", "platform/foundation/clock.h", False),
        ("libs includes keychain", "libs/business_model/a.cpp", "platform/keychain/k.h", False),
        ("libs includes the engine", "libs/business_model/a.cpp", "engine/base/b.h", False),
        ("storage includes base", "engine/storage/a.cpp", "engine/base/b.h", False),
        ("controllers include ui", "platform/ui/controllers/a.cpp", "platform/ui/view.h", False),
        ("reader kit includes libs", "NuvraKit/Source/a.cpp", "libs/tools/qxstring.h", False),
        ("screens include everything", "iphone/Classes/a.cpp", "NuvraKit/Source/k.h", False),
        ("tests include everything", "tests/engine/base/a_test.cpp", "iphone/Classes/t.h", False),
        ("system header", "engine/base/a.cpp", "<vector>", False),
    ]

    def test_planted(self):
        for name, src, target, caught in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, "platform"), exist_ok=True)
                path = os.path.join(root, src)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                line = (f"#include {target}\n" if target.startswith("<")
                        else f'#include "{target}"\n')
                with open(path, "w") as f:
                    f.write("// planted\n" + line)
                r = run(root)
                self.assertEqual(r.returncode, 1 if caught else 0, r.stdout + r.stderr)
                if caught:
                    self.assertIn(f"{src}:2:", r.stdout)

    def test_sibling_include_is_own_folder(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "engine", "base"))
            with open(os.path.join(root, "engine", "base", "a.h"), "w") as f:
                f.write("#pragma once\n")
            with open(os.path.join(root, "engine", "base", "a.cpp"), "w") as f:
                f.write('#include "a.h"\n')
            os.makedirs(os.path.join(root, "platform"))
            self.assertEqual(run(root).returncode, 0)

    def test_not_a_source_root(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(run(root).returncode, 2)


class RealTree(unittest.TestCase):
    def test_source_tree_holds_its_layers(self):
        r = run(ROOT)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
