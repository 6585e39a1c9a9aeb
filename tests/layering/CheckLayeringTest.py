"""The layering check passes on the tree as it is and fails on each kind of wrong
dependency, added to the real tree's files and links for the run."""

import os
import subprocess
import unittest


def run_check(*extra):
    command = [os.environ["PYTHON"], os.environ["LAYERING_CHECK"],
               "--root", os.environ["LAYERING_ROOT"],
               "--manifest", os.environ["LAYERING_MANIFEST"],
               "--layers", os.environ["LAYERING_RULES"], *extra]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


class CheckLayeringTest(unittest.TestCase):
    def assertFails(self, extra, *expected):
        status, output = run_check(*extra)
        self.assertEqual(status, 1, output)
        for text in expected:
            self.assertIn(text, output)

    def test_the_tree_passes(self):
        status, output = run_check()
        self.assertEqual(status, 0, output)

    def test_a_lower_layer_including_a_higher_one_fails(self):
        self.assertFails(["--add-include", "data/ContourDataProvider.cpp=mapview/LabelText.h"],
                         'data/ContourDataProvider.cpp: includes "mapview/LabelText.h" of mapview, '
                         "but data does not link mapview",
                         "data (data) reaches up to mapview (mapview), a higher layer")

    def test_the_foundation_including_the_settings_fails(self):
        self.assertFails(["--add-include", "app/base/DAVived+Units.cpp=app/settings/SettingsManager.h"],
                         "app_base does not link app_settings", "reaches up to app_settings")

    def test_the_settings_below_the_libraries_that_read_them_and_the_shell_above(self):
        self.assertFails(["--add-include", "app/settings/SettingsManager.cpp=app/UDB/UDBHelper.h"],
                         "app_settings does not link app_udb",
                         "app_settings (app/settings) reaches up to app_udb (app), a higher layer")
        self.assertFails(["--add-include", "app/search/ResultsSet.cpp=app/shell/ProgramLog.h"],
                         "app_search does not link app_shell",
                         "app_search (app) reaches up to app_shell (app/shell), a higher layer")

    def test_style_and_render_including_each_other_fail(self):
        self.assertFails(["--add-include", "style/Stylesheet.cpp=render/Textures.h"],
                         "style (style) reaches sideways to render (render)")
        self.assertFails(["--add-include", "render/Textures.cpp=gen/style/mbs.pb.h"],
                         "render (render) reaches sideways to gen_style (gen/style)")

    def test_a_header_in_a_subfolder_answers_to_its_folder_s_library(self):
        self.assertFails(["--add-include", "platform/loc/Location.h=base/Logging.h"],
                         'platform/loc/Location.h: includes "base/Logging.h" of base, but platform does not link base',
                         "platform (platform) reaches up to base (base)")

    def test_a_header_of_a_lower_library_not_linked_fails(self):
        self.assertFails(["--add-include", "render/Fonts.h=data/MapData.h"],
                         'render/Fonts.h: includes "data/MapData.h" of data, but render does not link data')

    def test_a_test_may_use_what_its_libraries_pass_on_but_no_more(self):
        status, output = run_check("--add-include", "tests/style/StylesheetTest.cpp=base/Logging.h")
        self.assertEqual(status, 0, output)
        self.assertFails(["--add-include", "tests/style/StylesheetTest.cpp=app/base/DAVived.h"],
                         "style_tests does not link app_base")

    def test_links_upward_unused_or_in_a_cycle_fail(self):
        self.assertFails(["--add-link", "base=data"], "base links data but includes none of its headers",
                         "link: base (base) reaches up to data (data)",
                         "libraries link in a cycle: base, data")
        self.assertFails(["--add-link", "app_base=app_settings"], "libraries link in a cycle: app_base, app_settings")

    def test_a_listed_cycle_is_allowed(self):
        status, output = run_check("--add-link", "app_search=app_udb",
                                   "--add-include", "app/search/PDBPlace.cpp=app/UDB/UserObject.h")
        self.assertEqual(status, 0, output)


if __name__ == "__main__":
    unittest.main()
