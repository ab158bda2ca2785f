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

    # The reader kit's own order: (name, file that includes, what it includes, caught?)
    KIT = "NuvraKit/Source/"
    KIT_CASES = [
        ("model includes a controller", KIT + "Model/a.h", KIT + "Scene/DocController/b.h", True),
        ("shared includes a view", KIT + "Shared/a.cpp", KIT + "Scene/DocView/Annotation/b.h", True),
        ("engine includes a controller", KIT + "Scene/DocEngine/a.h",
         KIT + "Scene/DocController/b.h", True),
        ("format includes a view", KIT + "Scene/DocEngine/TXT/a.cpp",
         KIT + "Scene/DocView/Paging/b.h", True),
        ("view includes a format", KIT + "Scene/DocView/Paging/a.cpp",
         KIT + "Scene/DocEngine/PDF/b.h", True),
        ("format includes another", KIT + "Scene/DocEngine/TXT/a.cpp",
         KIT + "Scene/DocEngine/PDF/b.h", True),
        ("controller includes the scene", KIT + "Scene/DocController/a.h", KIT + "Scene/b.h", True),
        ("engine includes the director", KIT + "Scene/DocEngine/TXT/a.cpp",
         KIT + "Director/b.h", True),
        ("scene includes the public face", KIT + "Scene/a.cpp", KIT + "NuvraKitScene.h", True),
        ("setting includes shared", KIT + "Setting/a.h", KIT + "Shared/b.h", True),
        ("view includes the engine base", KIT + "Scene/DocView/Paging/a.cpp",
         KIT + "Scene/DocEngine/b.h", False),
        ("format includes its own folder", KIT + "Scene/DocEngine/PDF/a.cpp",
         KIT + "Scene/DocEngine/PDF/b.h", False),
        ("format includes the base", KIT + "Scene/DocEngine/PDF/a.cpp",
         KIT + "Scene/DocEngine/b.h", False),
        ("public face registers a format", KIT + "NuvraKit.cpp",
         KIT + "Scene/DocEngine/TXT/b.h", False),
        ("controller includes model", KIT + "Scene/DocController/a.cpp", KIT + "Model/b.h", False),
        ("view sibling folders", KIT + "Scene/DocView/Annotation/a.cpp",
         KIT + "Scene/DocView/Selection/b.h", False),
        ("model beside setting", KIT + "Model/a.h", KIT + "Setting/b.h", False),
        ("director includes the scene", KIT + "Director/a.cpp", KIT + "Scene/b.h", False),
    ]

    def plant_each(self, cases):
        """Each case in a tree of its own: one file including one header."""
        for name, src, target, caught in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, "platform"), exist_ok=True)
                path = os.path.join(root, src)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(f'// planted\n#include "{target}"\n')
                r = run(root)
                self.assertEqual(r.returncode, 1 if caught else 0, r.stdout + r.stderr)
                if caught:
                    self.assertIn(f"{src}:2:", r.stdout)

    def test_reader_kit_planted(self):
        self.plant_each(self.KIT_CASES)

    # The application's order: (name, file that includes, what it includes, caught?)
    APP_CASES = [
        ("widget includes the chat side", "iphone/Classes/Common/a.cpp", "iphone/Interaction/b.h", True),
        ("widget includes a screen", "iphone/Classes/Common/a.h", "iphone/Classes/b.h", True),
        ("emoji board includes the chat", "iphone/Classes/Common/FaceView/a.cpp",
         "iphone/Interaction/interact/SingleChat/b.h", True),
        ("chat includes a screen", "iphone/Interaction/group/a.cpp", "iphone/Classes/b.h", True),
        ("e-book module includes a screen", "iphone/Nuvra/Classes/Home/a.cpp", "iphone/Classes/b.h",
         True),
        ("chat includes the e-book module", "iphone/Interaction/a.cpp",
         "iphone/Nuvra/Classes/Base/b.h", True),
        ("e-book module includes the chat", "iphone/Nuvra/Libs/a.cpp", "iphone/Interaction/b.h", True),
        ("screen includes the shell", "iphone/Classes/a.cpp", "iphone/App/b.h", True),
        ("screen header includes the shell", "iphone/Classes/QXPlayerControl.h",
         "iphone/App/QuorbelAppDelegate.h", True),
        ("chat includes the shell", "iphone/Interaction/interact/SingleChat/a.cpp",
         "iphone/App/b.h", True),
        ("e-book module includes the shell", "iphone/Nuvra/Classes/cms/a.cpp", "iphone/App/b.h",
         True),
        ("widget includes the shell", "iphone/Classes/Common/a.cpp", "iphone/App/b.h", True),
        ("chat includes a widget", "iphone/Interaction/interact/SingleChat/a.cpp",
         "iphone/Classes/Common/FaceView/b.h", False),
        ("e-book module includes a widget", "iphone/Nuvra/Classes/ZezizeSearch/a.h",
         "iphone/Classes/Common/b.h", False),
        ("chat folders include each other", "iphone/Interaction/group/a.cpp",
         "iphone/Interaction/interact/SingleChat/b.h", False),
        ("screen includes the chat", "iphone/Classes/a.cpp", "iphone/Interaction/b.h", False),
        ("screen includes the e-book module", "iphone/Classes/a.cpp", "iphone/Nuvra/Classes/Main/b.h",
         False),
        ("shell includes a screen", "iphone/App/main.cpp", "iphone/Classes/b.h", False),
        ("shell includes the chat", "iphone/App/a.cpp", "iphone/Interaction/QXChatShell.h", False),
        ("shell includes its own", "iphone/App/a.cpp", "iphone/App/QXLoadingControl.h", False),
    ]

    def test_app_planted(self):
        self.plant_each(self.APP_CASES)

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


class PlantedLibraries(unittest.TestCase):
    """Libraries whose DEPS name each other: a cycle fails unless every pair on it is allowed."""

    @staticmethod
    def plant(root, libraries):
        os.makedirs(os.path.join(root, "platform"), exist_ok=True)
        for folder, name, deps in libraries:
            os.makedirs(os.path.join(root, folder), exist_ok=True)
            with open(os.path.join(root, folder, "CMakeLists.txt"), "w") as f:
                f.write(f"# {name}\nqx_library({name}\n  SOURCES a.cpp\n"
                        f"  DEPS {' '.join(deps)} Threads::Threads  # engine_top\n  PKG zlib)\n")

    # (name, [(folder, library, deps)], cycle expected)
    CASES = [
        ("downward only", [("engine/base", "engine_base", []),
                           ("engine/storage", "engine_storage", ["engine_base"]),
                           ("engine/interactive", "engine_interactive", ["engine_storage"])],
         None),
        ("upward DEPS entry", [("engine/base", "engine_base", ["engine_interactive"]),
                               ("engine/storage", "engine_storage", ["engine_base"]),
                               ("engine/interactive", "engine_interactive", ["engine_storage"])],
         "library cycle: engine_base engine_interactive engine_storage"),
        ("two name each other", [("engine/xml/sax", "engine_xml_sax", ["engine_xml_dom"]),
                                 ("engine/xml/dom", "engine_xml_dom", ["engine_xml_sax"])],
         "library cycle: engine_xml_dom engine_xml_sax"),
        ("allowed pair", [("engine/model/font", "engine_model_font", ["engine_model_resource"]),
                          ("engine/model/resource", "engine_model_resource",
                           ["engine_model_font"])],
         None),
        ("cycle beside an allowed pair",
         [("engine/model/font", "engine_model_font", ["engine_model_resource", "engine_font"]),
          ("engine/model/resource", "engine_model_resource",
           ["engine_model_font", "engine_storage"]),
          ("engine/font", "engine_font", ["engine_model_resource"]),
          ("engine/storage", "engine_storage", ["engine_model_font"])],
         "library cycle: engine_font engine_model_font engine_model_resource engine_storage"),
        ("model bases name the node framework back",
         [("engine/model/base", "engine_model_base", ["engine_xml_parser"]),
          ("engine/xml/parser", "engine_xml_parser", ["engine_model_base"])],
         "library cycle: engine_model_base engine_xml_parser"),
        ("parser context names a model part",
         [("engine/xml/parse", "engine_xml_parse", ["engine_model_signature"]),
          ("engine/model/signature", "engine_model_signature", ["engine_xml_parse"])],
         "library cycle: engine_model_signature engine_xml_parse"),
        ("parser context names the interactive layer",
         [("engine/xml/parse", "engine_xml_parse", ["engine_interactive"]),
          ("engine/interactive", "engine_interactive", ["engine_xml_parse"])],
         "library cycle: engine_interactive engine_xml_parse"),
    ]

    def test_planted(self):
        for name, libraries, cycle in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                self.plant(root, libraries)
                r = run(root)
                self.assertEqual(r.returncode, 1 if cycle else 0, r.stdout + r.stderr)
                if cycle:
                    self.assertIn(cycle + "\n", r.stdout)

    def test_upward_engine_include(self):
        with tempfile.TemporaryDirectory() as root:
            self.plant(root, [])
            os.makedirs(os.path.join(root, "engine", "model", "base"))
            with open(os.path.join(root, "engine", "model", "base", "a.cpp"), "w") as f:
                f.write('// planted\n#include "engine/interactive/CXPLActions.h"\n')
            r = run(root)
            self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
            self.assertIn("engine/model/base/a.cpp:2:", r.stdout)

    # (name, including file, included header, upward)
    ENGINE_INCLUDES = [
        ("parser context includes a page unit", "engine/xml/parse/a.cpp",
         "engine/page/units/CXPLPage.h", True),
        ("parser context includes the interactive layer", "engine/xml/parse/a.cpp",
         "engine/interactive/CXPLActions.h", True),
        ("layout includes the entry points", "engine/layout/core/a.h",
         "engine/model/entry/XEKEntry.h", True),
        ("page units include the text layer", "engine/page/units/a.cpp",
         "engine/page/text/CXPLText.h", True),
        ("text layer includes the page units", "engine/page/text/a.cpp",
         "engine/page/units/CXPLPageDistiller.h", False),
        ("entry points include the part schemas", "engine/model/entry/a.cpp",
         "engine/schema/XPLSchemaTrees.h", False),
        ("part schemas include the interactive layer", "engine/schema/a.cpp",
         "engine/interactive/CXPLActions.h", False),
        ("text renderer includes the entry points", "engine/layout/textrender/a.cpp",
         "engine/model/entry/XEKEntry.h", False),
        ("EPUB kit includes the EPUB helper", "engine/epub/a.cpp",
         "engine/structure/CXEKEPubHelper.h", False),
        ("EPUB kit includes an editor", "engine/epub/a.cpp", "engine/editing/CXPLPageEditor.h", False),
        ("flow structure includes the EPUB kit", "engine/structure/a.cpp",
         "engine/epub/CEPKBook.h", True),
        ("editors include the EPUB kit", "engine/editing/a.cpp", "engine/epub/EKResult.h", True),
    ]

    def test_engine_includes(self):
        for name, src, dst, upward in self.ENGINE_INCLUDES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                self.plant(root, [])
                os.makedirs(os.path.join(root, os.path.dirname(src)))
                with open(os.path.join(root, src), "w") as f:
                    f.write(f'// planted\n#include "{dst}"\n')
                r = run(root)
                self.assertEqual(r.returncode, 1 if upward else 0, r.stdout + r.stderr)


class RealTree(unittest.TestCase):
    def test_source_tree_holds_its_layers(self):
        r = run(ROOT)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
