"""The bundle's drawing helpers (iphone/Resources/widgets_images.py): a triangle is filled
whichever way round its corners come, so arrow heads and tails are solid, not hairlines."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "iphone", "Resources"))
import widgets_images as w  # noqa: E402


class TriangleTest(unittest.TestCase):
    CORNERS = ((2, 2), (10, 2), (6, 9))

    def test_inside_is_filled_either_way_round(self):
        for name, corners in (("anticlockwise", self.CORNERS), ("clockwise", self.CORNERS[::-1])):
            with self.subTest(name):
                c = w.Canvas(12, 12)
                c.paint(w.triangle(*corners), (255, 0, 0))
                middle = c.px[int(4.5 * w.SCALE) * c.w + int(6 * w.SCALE)]
                self.assertGreater(middle[3], 0.99)
                outside = c.px[int(10.5 * w.SCALE) * c.w + int(1 * w.SCALE)]
                self.assertEqual(outside[3], 0)

    def test_distance_is_negative_inside_and_positive_outside(self):
        for corners in (self.CORNERS, self.CORNERS[::-1]):
            f = w.triangle(*corners)
            self.assertLess(f(6, 4), 0)
            self.assertGreater(f(6, 11), 0)


if __name__ == "__main__":
    unittest.main()
