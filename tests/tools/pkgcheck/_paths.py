"""Puts the tools under test on the import path."""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
TOOL_DIR = os.path.join(ROOT, "tools", "pkgcheck")
EPUB_DIR = os.path.join(ROOT, "tests", "fixtures", "epub")
for d in (TOOL_DIR, EPUB_DIR):
    if d not in sys.path:
        sys.path.insert(0, d)
