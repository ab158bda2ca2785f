#!/usr/bin/env python3
"""Writes images.ktvf: a KTVF package with image units over a PNG of 800 bytes, a JPEG of
5,000 bytes (made by ffmpeg) and an image file cluster of 1-, 8-, 24- and 32-bit images
(written by tools/pkgcheck/clusters.py), broken image units, and composite units with
functions and masks; plus the PNG on disk as replacement.png.

  image_fixtures.py OUTDIR
  image_fixtures.py --fuzz-corpus DIR
      seeds of tiny_image_fuzz: a bit-count byte, then a cluster file

Content is fixed: no randomness, the same images on every run.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "model"))
import ktvf_fixtures as kf  # noqa: E402
from ktvf_fixtures import clusters  # noqa: E402


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, rgb, size):
    """An RGB PNG of one colour, padded to exactly size bytes with a text chunk."""
    raw = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    head = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height,
                                                                 8, 2, 0, 0, 0))
    body = png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b"")
    pad = size - len(head) - len(body) - 12 - 8
    if pad < 0:
        raise SystemExit("PNG of %dx%d does not fit in %d bytes" % (width, height, size))
    out = head + png_chunk(b"tEXt", b"Comment\0" + b"x" * pad) + body
    assert len(out) == size
    return out


def jpeg(size):
    """A JPEG from ffmpeg's test source, padded to exactly size bytes with a comment."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "t.jpg")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=48x48:rate=1", "-frames:v", "1", "-q:v", "5", out],
                       check=True)
        data = open(out, "rb").read()
    pad = size - len(data) - 4
    if pad < 0 or pad > 65533:
        raise SystemExit("ffmpeg's JPEG is %d bytes" % len(data))
    # A COM segment right after SOI.
    data = data[:2] + b"\xff\xfe" + struct.pack(">H", pad + 2) + b"c" * pad + data[2:]
    assert len(data) == size
    return data


def rows(width, height, bits, seed):
    row = (width * bits + 31) // 32 * 4
    return bytes((seed * 31 + i * 7) % 256 for i in range(row * height))


SMALL_PNG = png(10, 10, (0, 0, 255), 800)      # blue
REPLACEMENT_PNG = png(8, 8, (0, 255, 0), 400)  # green

# Images 1 to 4 of the cluster: 1-bit 10 x 3, 8-bit 5 x 4, 24-bit 3 x 2, 32-bit 2 x 2.
CLUSTER = clusters.write_ifc(
    [{"images": [(10, 3, rows(10, 3, 1, 1)), (5, 4, rows(5, 4, 8, 2)),
                 (3, 2, rows(3, 2, 24, 3)), (2, 2, rows(2, 2, 32, 4))],
      "attr1": 0, "attr2": 0}], 4, version=2)

IMAGES = (
    '<ColorSpaces><ColorSpace ID="41" Type="GRAY" BitsPerComponent="1"/>'
    '<ColorSpace ID="42" Type="GRAY" BitsPerComponent="8"/>'
    '<ColorSpace ID="43" Type="RGB" BitsPerComponent="24"/>'
    '<ColorSpace ID="44" Type="ARGB" BitsPerComponent="32"/></ColorSpaces>'
    '<DrawParams><DrawParam ID="50"><FillColor Value="[R 255 0 0]"/></DrawParam></DrawParams>'
    '<Paths><Path ID="30" Fill="true" Stroke="false">'
    '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData></Path></Paths>'
    '<Images><ImageFileCluster ID="45" BaseLoc="Res/Img/Tiny.ifc"/>'
    '<Image ID="60" UnitWidth="100" UnitHeight="100"><Data><ImageFile>Res/Img/small.png</ImageFile>'
    '</Data></Image>'
    '<Image ID="61" UnitWidth="100" UnitHeight="100"><Data><ImageFile>Res/Img/big.jpg</ImageFile>'
    '</Data></Image>'
    '<Image ID="62" UnitWidth="10" UnitHeight="3"><Data>'
    '<ImageFileEx BaseRef="45" Index="1" ColorSpace="41"/></Data></Image>'
    '<Image ID="63" UnitWidth="5" UnitHeight="4"><Data>'
    '<ImageFileEx BaseRef="45" Index="2" ColorSpace="42"/></Data></Image>'
    '<Image ID="64" UnitWidth="3" UnitHeight="2"><Data>'
    '<ImageFileEx BaseRef="45" Index="3" ColorSpace="43"/></Data></Image>'
    '<Image ID="65" UnitWidth="2" UnitHeight="2"><Data>'
    '<ImageFileEx BaseRef="45" Index="4" ColorSpace="44"/></Data></Image>'
    '<Image ID="66" UnitWidth="0"><Data><ImageFile>Res/Img/small.png</ImageFile></Data></Image>'
    '<Image ID="67"><Data><ImageFile>../../x</ImageFile></Data></Image>'
    '<Image ID="59" Width="-4"><Data><ImageFile>Res/Img/small.png</ImageFile></Data></Image>'
    '<Image ID="68"><Data><ImageFileEx BaseRef="999" Index="1" ColorSpace="41"/></Data></Image>'
    '<Image ID="69" UnitWidth="10" UnitHeight="3"><Data>'
    '<ImageFileEx BaseRef="45" Index="1" ColorSpace="42"/></Data></Image>'
    '</Images>'
    '<Functions><Function ID="80" Name="eight"><InOutArgs>[a r g b a1 r1 g1 b1]</InOutArgs>'
    '<Expression>[a1 a]</Expression></Function></Functions>'
    '<CompositeGraphicUnits>'
    + ''.join(
        '<CompositeGraphicUnit ID="%d" Width="%d" Height="32"><Function>80</Function>%s'
        '<Content><Layer DrawParam="50"><PageBlock ID="%d"><PageObject ID="%d" BaseRef="30" '
        'CTM="3.2 0 0 3.2 0 0"/></PageBlock></Layer></Content></CompositeGraphicUnit>'
        % (uid, width, mask, uid + 100, uid + 200)
        for uid, width, mask in [
            (70, 32, ''), (71, 33, ''),
            (72, 32, '<Mask><Image>60</Image><AlphaArray Width="2" Height="2" '
                     'BitsPerChannel="8" Data="Res/Img/alpha.bin"/></Mask>'),
            (73, 32, '<Mask><AlphaArray Width="2" Height="2" BitsPerChannel="3" '
                     'Data="Res/Img/alpha.bin"/></Mask>'),
            (74, 32, '<Mask><Image>999</Image><AlphaArray Width="2" Height="2" '
                     'BitsPerChannel="8" Data="Res/Img/alpha.bin"/></Mask>'),
        ])
    + '<CompositeGraphicUnit ID="75" Width="0" Height="5"><Content/></CompositeGraphicUnit>'
    '<CompositeGraphicUnit ID="76" Width="20" Height="20"><Thumbnail>Res/Img/small.png</Thumbnail>'
    '<Content><Layer DrawParam="50"><PageBlock ID="176"><PageObject ID="276" BaseRef="30" '
    'CTM="1 0 0 1 0 0"/></PageBlock></Layer></Content></CompositeGraphicUnit>'
    # 77 draws a green square of its own resource part; 78's part lies outside the package.
    '<CompositeGraphicUnit ID="77" Width="20" Height="20"><Res>Res/Own.xml</Res>'
    '<Content><Layer><PageBlock ID="177"><PageObject ID="277" BaseRef="31" DrawParam="51" '
    'CTM="1 0 0 1 0 0"/></PageBlock></Layer></Content></CompositeGraphicUnit>'
    '<CompositeGraphicUnit ID="78" Width="20" Height="20"><Res>../../../Own.xml</Res>'
    '<Content/></CompositeGraphicUnit>'
    '</CompositeGraphicUnits>')

OWN = ('<DrawParams><DrawParam ID="51"><FillColor Value="[R 0 255 0]"/></DrawParam></DrawParams>'
       '<Paths><Path ID="31" Fill="true" Stroke="false">'
       '<AbbreviatedData>S 0 0 L 10 0 L 10 10 L 0 10 C</AbbreviatedData></Path></Paths>')

# One page: the two file images side by side, the cluster images below, and a composite.
PAGE = (kf.HEAD + '<Page><Content><Layer><PageBlock ID="500">'
        '<PageObject ID="501" BaseRef="60" CTM="1 0 0 1 0 0"/>'
        '<PageObject ID="502" BaseRef="61" CTM="1 0 0 1 100 0"/>'
        '<PageObject ID="503" BaseRef="62" CTM="10 0 0 10 0 100"/>'
        '<PageObject ID="504" BaseRef="63" CTM="10 0 0 10 100 100"/>'
        '<PageObject ID="505" BaseRef="64" CTM="10 0 0 10 0 200"/>'
        '<PageObject ID="506" BaseRef="65" CTM="10 0 0 10 100 200"/>'
        '<PageObject ID="507" BaseRef="76" CTM="1 0 0 1 200 0"/>'
        '</PageBlock></Layer></Content></Page>')


def images_book():
    items = [kf.insert("/Doc_1/Pages/Page_1.xml", PAGE)]
    items.append(kf.insert("/Doc_1/Document.xml", kf.document(
        ["Pages/Page_1.xml"], public=["Images.xml"])))
    items.append(kf.insert("/Doc_1/Images.xml", kf.resource("", IMAGES)))
    items.append(kf.insert("/Doc_1/Res/Own.xml", kf.resource("", OWN)))
    items.append(kf.insert_bytes("/Doc_1/Res/Img/small.png", SMALL_PNG))
    items.append(kf.insert_bytes("/Doc_1/Res/Img/big.jpg", jpeg(5000)))
    items.append(kf.insert_bytes("/Doc_1/Res/Img/Tiny.ifc", CLUSTER))
    items.append(kf.insert_bytes("/Doc_1/Res/Img/alpha.bin", bytes([255, 0, 0, 255])))
    items.append(kf.insert("/__main.xml", kf.main_entry(
        "1.2", "KTVF_Full", [("Doc_1/Document.xml", "IMAGES", "Images")])))
    return [{"items": items}]


def fuzz_corpus(out):
    os.makedirs(out, exist_ok=True)
    zipped = clusters.write_ifc(
        [{"images": [(10, 3, rows(10, 3, 1, 5)), (4, 4, rows(4, 4, 8, 6))]}], 2, version=2,
        scope=2, method=1)
    for name, data in [("bits1", b"\0" + CLUSTER), ("bits8", b"\1" + CLUSTER),
                       ("bits24", b"\2" + CLUSTER), ("bits32", b"\3" + CLUSTER),
                       ("zlib_bits8", b"\1" + zipped)]:
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) == 3 and argv[1] == "--fuzz-corpus":
        fuzz_corpus(argv[2])
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    kf.write(argv[1], "images.ktvf", images_book())
    with open(os.path.join(argv[1], "replacement.png"), "wb") as f:
        f.write(REPLACEMENT_PNG)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
