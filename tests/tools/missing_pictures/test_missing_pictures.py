"""missing_pictures' reading of a call's argument: which literals are picture names."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.normpath(os.path.join(HERE, "..", "..", "..", "tools")))
import missing_pictures  # noqa: E402


class LiteralNames(unittest.TestCase):
    # (name, the text between Image::named's parentheses, the names it shows)
    CASES = [
        ("bare literal", '"answer"', ["answer"]),
        ("literal with extension", '"list_ico.png"', ["list_ico.png"]),
        ("choice between literals", 'best ? "bestanswer" : "answer"', ["bestanswer", "answer"]),
        ("literal compared in the condition",
         'status->second == "close" ? "list_ico.png" : "list_ico_d.png"',
         ["list_ico.png", "list_ico_d.png"]),
        ("question mark inside a literal", 'x == "a?b" ? "p" : "q"', ["p", "q"]),
        ("nested call", 'Get(row, "id")', []),
        ("joined at run time", '"face_" + n', []),
        ("formatted", 'Format("%d", n)', []),
        ("variable", "name", []),
    ]

    def test_cases(self):
        for name, arg, expect in self.CASES:
            with self.subTest(name):
                self.assertEqual(missing_pictures.literal_names(arg), expect)


if __name__ == "__main__":
    unittest.main()
