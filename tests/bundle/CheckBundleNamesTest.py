"""The bundle-names check passes on the tree and the built bundle as they are, and fails
on each kind of name the code asks for and the bundle lacks, added to the real code for
the run."""

import os
import subprocess
import tempfile
import unittest


def run_check(*extra, allow=None):
    command = [os.environ["PYTHON"], os.environ["BUNDLE_NAMES_CHECK"],
               "--root", os.environ["BUNDLE_NAMES_ROOT"],
               "--bundle", os.environ["BUNDLE_DIR"],
               "--allow", allow or os.environ["BUNDLE_NAMES_ALLOW"], *extra]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


def source(text):
    return ["--add-source", "app/shell/Probe.cpp=" + text]


class CheckBundleNamesTest(unittest.TestCase):
    def assertFails(self, extra, *expected, allow=None):
        status, output = run_check(*extra, allow=allow)
        self.assertEqual(status, 1, output)
        for text in expected:
            self.assertIn(text, output)

    def assertPasses(self, extra):
        status, output = run_check(*extra)
        self.assertEqual(status, 0, output)

    def test_the_tree_passes(self):
        self.assertPasses([])

    def test_missing_keys_fail_wherever_the_code_asks(self):
        for text in ['auto t = LocalizedString("Probe.NoSuchKey");',
                     'app.presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(\n'
                     '    "Import.Error", std::string("ProbeTitle"), "Cancel", "Okay", nullptr);',
                     'constexpr const char* kProbeMessage = "ProbeOnlyWord";\nPresentLocalizedMessage(kProbeMessage);',
                     'rows.push_back(Row("Probe.RowName", 1));']:
            with self.subTest(text=text):
                self.assertFails(source(text), "missing localization key", "app/shell/Probe.cpp:")

    def test_missing_pictures_fail_by_lookup_and_by_name(self):
        for text, name in [('auto i = ui::Image::named(on ? "overlay-star" : "warning-probe");', "warning-probe"),
                           ('button->setImage(ArrowButton("marker-probe-arrow"));', "marker-probe-arrow"),
                           ('auto i = cacheImageNamedTint(kProbeImage, colour);\n'
                            'constexpr char kProbeImage[] = "probe";', "probe")]:
            with self.subTest(text=text):
                self.assertFails(source(text), 'missing picture "%s"' % name)

    def test_a_listed_member_of_a_family_builds_its_names(self):
        self.assertFails(["--add-source", 'app/routing/RouteHelper.cpp=const char* n = "route-sign-probe";'],
                         'missing picture "route-sign-probe"', 'missing picture "route-sign-probe-big"')
        self.assertFails(["--add-source", 'app/shell/HelpViewController.cpp=const char* s = "HelpManual.Probe";'],
                         'missing localization key "HelpManual.Probe.Title"')

    def test_texts_fragments_and_files_are_no_names(self):
        self.assertPasses(source('PresentLocalizedMessage("Are you sure? This is a text.");\n'
                                 'LocalizedString("Probe.Prefix." + name);\n'
                                 'auto image = ui::Image::named(base + "-big");\n'
                                 'const char* font = "Probe.ttf";'))

    def test_an_allowance_nothing_needs_fails(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as allow:
            with open(os.environ["BUNDLE_NAMES_ALLOW"], encoding="utf-8") as real:
                allow.write(real.read())
            allow.write("Probe.NeverAsked  a name no code holds\n")
        try:
            self.assertFails([], 'allow-list entry "Probe.NeverAsked" excuses nothing missing', allow=allow.name)
        finally:
            os.unlink(allow.name)


if __name__ == "__main__":
    unittest.main()
