"""Independent reader and writer of the embedded font cluster ("!EFC") and the image file cluster
("!IFC"), for cross-checking the engine's clusters. Standard library only. Errors carry the
engine's codes; every position and count is checked against the buffer before it is used.
"""
import struct
import zlib


class ClusterError(Exception):
    def __init__(self, code, message):
        super().__init__("%d: %s" % (code, message))
        self.code = code
        self.message = message


# ---------------------------------------------------------------------------------------------
# Embedded font cluster

class CMap:
    def __init__(self, pairs=(), kind=0, width=4):
        self.pairs = list(pairs)    # (code, glyph)
        self.kind = kind
        self.width = width


class Font:
    def __init__(self, block_index, map_index, usable=True):
        self.block_index = block_index
        self.map_index = map_index
        self.usable = usable


class EFC:
    def __init__(self, flag_a=0, flag_b=0):
        self.version = 1
        self.flag_a = flag_a
        self.flag_b = flag_b
        self.blocks = []            # bytes
        self.maps = []              # CMap
        self.fonts = []             # Font

    def add_font_data(self, data):
        self.blocks.append(bytes(data))
        return len(self.blocks) - 1

    def add_cmap(self, cmap):
        self.maps.append(CMap(cmap.pairs, cmap.kind, cmap.width))
        return len(self.maps) - 1

    def add_font(self, block_index, map_index):
        if not (0 <= block_index < len(self.blocks)) or not (0 <= map_index < len(self.maps)):
            raise ClusterError(5, "block %d or map %d out of range" % (block_index, map_index))
        self.fonts.append(Font(block_index, map_index))
        return len(self.fonts)

    def get_font(self, n):
        """(data, pairs) of font n, numbered from 1."""
        if n < 1 or n > len(self.fonts):
            raise ClusterError(5, "font %d of %d" % (n, len(self.fonts)))
        f = self.fonts[n - 1]
        if not f.usable:
            raise ClusterError(11050293, "font %d is unusable" % n)
        if not (0 <= f.block_index < len(self.blocks)) or not (0 <= f.map_index < len(self.maps)):
            raise ClusterError(11050294, "font %d names a missing block or map" % n)
        return self.blocks[f.block_index], self.maps[f.map_index].pairs


def _u32(data, pos, code, what):
    if pos < 0 or pos + 4 > len(data):
        raise ClusterError(code, "%s at %d passes the end (%d bytes)" % (what, pos, len(data)))
    return struct.unpack_from("<I", data, pos)[0]


def _u8(data, pos, code, what):
    if pos < 0 or pos >= len(data):
        raise ClusterError(code, "%s at %d passes the end (%d bytes)" % (what, pos, len(data)))
    return data[pos]


def read_efc(data):
    data = bytes(data)
    if len(data) < 4 or data[0:4] != b"!EFC":
        if len(data) < 4:
            raise ClusterError(11050086, "no magic")
        raise ClusterError(11050092, "magic is %r, not '!EFC'" % data[0:4])
    efc = EFC()
    efc.version = _u32(data, 4, 11050087, "version")
    efc.flag_a = _u8(data, 8, 11050088, "flag A")
    efc.flag_b = _u8(data, 9, 11050089, "flag B")
    index = _u32(data, 10, 11050090, "index position")
    if efc.version != 1:
        raise ClusterError(11050093, "version %d is not 1" % efc.version)
    if efc.flag_a > 1:
        raise ClusterError(11050094, "flag A is %d" % efc.flag_a)
    if efc.flag_b > 1:
        raise ClusterError(11050095, "flag B is %d" % efc.flag_b)
    if index > len(data):
        raise ClusterError(11050098, "index position %d passes the end (%d bytes)" % (index, len(data)))
    count = _u32(data, index, 11050100, "font count")
    if index + 4 + 12 * count > len(data):
        raise ClusterError(11050112, "index of %d records passes the end (%d bytes)"
                           % (count, len(data)))
    both = efc.flag_a == 1 and efc.flag_b == 1
    block_at = {}
    map_at = {}
    for i in range(count):
        map_pos, block_pos, block_size = struct.unpack_from("<III", data, index + 4 + 12 * i)
        bi = block_at.get(block_pos)
        if bi is None and not both and block_size and block_pos + block_size <= len(data):
            efc.blocks.append(data[block_pos:block_pos + block_size])
            bi = block_at[block_pos] = len(efc.blocks) - 1
        mi = map_at.get(map_pos)
        if mi is None and not both:
            m = _read_map(data, map_pos)
            if m is not None:
                efc.maps.append(m)
                mi = map_at[map_pos] = len(efc.maps) - 1
        if bi is not None and mi is not None:
            efc.fonts.append(Font(bi, mi))
        else:
            efc.fonts.append(Font(-1, -1, False))
    return efc


def _read_map(data, pos):
    """The map at pos, or None when it cannot be used (the font becomes unusable)."""
    if pos + 6 > len(data):
        return None
    count, kind, width = struct.unpack_from("<IBB", data, pos)
    if kind >= 2:
        return None
    w = min(width, 4)
    size = 4 + w
    if pos + 6 + count * size > len(data):
        return None
    pairs = []
    p = pos + 6
    for _ in range(count):
        code = struct.unpack_from("<I", data, p)[0]
        glyph = int.from_bytes(data[p + 4:p + 4 + w], "little")
        pairs.append((code, glyph))
        p += size
    pairs.sort(key=lambda cg: cg[0])    # stable: equal codes keep their stored order
    return CMap(pairs, kind, width)


def write_efc(efc):
    if efc.flag_a == 1 and efc.flag_b == 1:
        raise ClusterError(3, "a cluster with both flags set cannot be written")
    out = bytearray(b"!EFC" + struct.pack("<IBBI", efc.version, efc.flag_a, efc.flag_b, 0))
    block_pos = []
    for b in efc.blocks:
        block_pos.append(len(out))
        out += b
    map_pos = []
    for m in efc.maps:
        map_pos.append(len(out))
        out += struct.pack("<IBB", len(m.pairs), m.kind, m.width)
        if m.kind >= 2:
            raise ClusterError(3, "map kind %d cannot be written" % m.kind)
        for code, glyph in m.pairs:
            if m.width == 4:
                out += struct.pack("<II", code, glyph)
            elif m.width == 2:
                out += struct.pack("<IH", code, glyph & 0xFFFF)
            else:
                raise ClusterError(3, "glyph width %d cannot be written" % m.width)
    index = len(out)
    usable = [f for f in efc.fonts if f.usable]
    # The count is that of the records written: unusable entries get no record.
    out += struct.pack("<I", len(usable))
    for f in usable:
        out += struct.pack("<III", map_pos[f.map_index], block_pos[f.block_index],
                           len(efc.blocks[f.block_index]))
    struct.pack_into("<I", out, 10, index)
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# Image file cluster

BEFORE, BEYOND = 11060835, 11060836


class Image:
    def __init__(self, width, height, data, attr1=256, attr2=256):
        self.width = width
        self.height = height
        self.data = data
        self.attr1 = attr1
        self.attr2 = attr2


def _s32(data, pos):
    if pos < 0 or pos + 4 > len(data):
        raise ClusterError(BEYOND, "32-bit value at %d passes the end (%d bytes)" % (pos, len(data)))
    return struct.unpack_from("<i", data, pos)[0]


def _inflate(buf, code):
    try:
        d = zlib.decompressobj()
        out = d.decompress(buf)
        if not d.eof:
            raise zlib.error("stream is incomplete")
        return out
    except zlib.error as e:
        raise ClusterError(code, "zlib: %s" % e)


class IFC:
    """A loaded image file cluster; at(n) raises ClusterError where the engine returns null."""

    def __init__(self, data):
        data = bytes(data)
        if len(data) < 21:
            raise ClusterError(11060078, "%d bytes; at least 21 are needed" % len(data))
        if data[0:4] != b"!IFC":
            raise ClusterError(11060085, "magic is %r, not '!IFC'" % data[0:4])
        self.data = data
        self.version = struct.unpack_from("<i", data, 4)[0]
        if self.version < 0:
            raise ClusterError(BEFORE, "negative version")
        if self.version > 2:
            raise ClusterError(BEYOND, "version %d" % self.version)
        if self.version == 0:
            raise ClusterError(11060087, "version 0")
        self.scope = data[8]
        self.method = data[9]
        if self.scope > 2:
            raise ClusterError(11060807, "compression scope %d" % self.scope)
        if self.method > 1:
            raise ClusterError(11060818, "compression method %d" % self.method)
        if self.method == 0:
            self.scope = 0
        self.index = struct.unpack_from("<i", data, len(data) - 4)[0]
        if self.index < 0:
            raise ClusterError(BEFORE, "negative main index position")
        if self.index > len(data) - 11:
            raise ClusterError(BEYOND, "main index at %d in %d bytes" % (self.index, len(data)))
        self.section_count = struct.unpack_from("<i", data, self.index)[0]
        if self.section_count < 0:
            raise ClusterError(BEFORE, "negative section count")
        if self.section_count >= 65536:
            raise ClusterError(BEYOND, "%d sections" % self.section_count)
        self.per_section = struct.unpack_from("<H", data, self.index + 4)[0]
        self.carried = data[self.index + 6]
        self.images = {}

    def _record_size(self, version):
        return 6 if version == 1 else 12

    def _section(self, s):
        rs = self._record_size(self.version)
        at = self.index + 7 + rs * s
        if at + rs > len(self.data) - 4:
            raise ClusterError(BEYOND, "section record %d passes the main index's end" % s)
        pos = struct.unpack_from("<i", self.data, at)[0]
        attr1 = attr2 = 256
        if self.version == 1:
            count = struct.unpack_from("<H", self.data, at + 4)[0]
        else:
            second, attr1, attr2, count = struct.unpack_from("<iBBH", self.data, at + 4)
            if second < 0:
                raise ClusterError(BEFORE, "section %d: negative second value" % s)
            if second > len(self.data) - 4:
                raise ClusterError(BEYOND, "section %d: second value %d" % (s, second))
        if pos < 0:
            raise ClusterError(BEFORE, "section %d at a negative position" % s)
        if pos > len(self.data) - 4:
            raise ClusterError(BEYOND, "section %d at %d" % (s, pos))
        return pos, count, attr1, attr2

    def at(self, n):
        if n in self.images:
            return self._finish(n)
        p = self.per_section
        if p == 0:
            raise ClusterError(11060698, "no images per section")
        if n < 1 or n > p * self.section_count:
            raise ClusterError(11060699, "image %d of %d" % (n, p * self.section_count))
        s, i = divmod(n - 1, p)
        pos, count, attr1, attr2 = self._section(s)
        if count > p:
            raise ClusterError(BEYOND, "section %d holds %d images, more than %d" % (s, count, p))
        if i >= count:
            raise ClusterError(11060712, "image %d is past section %d's %d images" % (n, s, count))
        d = struct.unpack_from("<i", self.data, pos)[0]
        if d < 0:
            raise ClusterError(BEFORE, "section %d: negative data position" % s)
        if d > len(self.data):
            raise ClusterError(BEYOND, "section %d: data position %d" % (s, d))
        if d > pos:
            raise ClusterError(11060718, "section %d: data block after its table" % s)
        table = pos + 4
        if table + 10 * count > len(self.data):
            raise ClusterError(BEYOND, "section %d: image table passes the end" % s)
        block = self.data[d:pos]
        if self.scope == 1 and self.method:
            if not block:
                raise ClusterError(11060727, "section %d: empty data block" % s)
            block = _inflate(block, 11060522)
            if not block:
                raise ClusterError(11060730, "section %d: data block inflates to nothing" % s)
        for k in range(count):
            num = s * p + k + 1
            if num in self.images:
                continue
            off, length, w, h = struct.unpack_from("<iHHH", self.data, table + 10 * k)
            if off < 0:
                raise ClusterError(BEFORE, "image %d: negative offset" % num)
            # The whole image must lie in its block, not only its first byte.
            if off > len(block) or off + length > len(block):
                raise ClusterError(11060756, "image %d: %d bytes at %d in a block of %d"
                                   % (num, length, off, len(block)))
            mark = self.method if self.scope == 2 else 0
            img = Image(w, h, block[off:off + length],
                        attr1 if self.version == 2 else 256, attr2 if self.version == 2 else 256)
            img.mark = mark
            self.images[num] = img
        return self._finish(n)

    def _finish(self, n):
        img = self.images[n]
        if img.mark:
            if img.mark != 1:
                raise ClusterError(11060522, "image %d: compression %d" % (n, img.mark))
            img.data = _inflate(img.data, 11060522)
            img.mark = 0
        return img

    def saved_size(self, version):
        if self.per_section == 0:
            raise ClusterError(11060177, "no images per section")
        if version > self.version:
            raise ClusterError(11060196, "version %d above the loaded %d" % (version, self.version))
        return self.index + 7 + self.section_count * self._record_size(version) + 4

    def save_as(self, version):
        size = self.saved_size(version)
        out = bytearray(self.data[:self.index])
        struct.pack_into("<i", out, 4, version)
        out += self.data[self.index:self.index + 7]
        for s in range(self.section_count):
            rs = self._record_size(self.version)
            at = self.index + 7 + rs * s
            if at + rs > len(self.data) - 4:
                raise ClusterError(BEYOND, "section record %d passes the main index's end" % s)
            rec = self.data[at:at + rs]
            if version == self.version:
                out += rec
            elif self.version == 2 and version == 1:
                out += rec[0:4] + rec[10:12]
            else:
                raise ClusterError(11060247, "version %d to %d" % (self.version, version))
        out += struct.pack("<i", self.index)
        assert len(out) == size
        return bytes(out)


def write_ifc(sections, per_section, version=2, scope=0, method=0, carried=0):
    """sections: list of dicts with "images" [(width, height, data)] and, for version 2,
    "attr1", "attr2", "second" (defaults 0)."""
    out = bytearray(b"!IFC" + struct.pack("<iBB", version, scope, method))
    records = []
    for sec in sections:
        d = len(out)
        table = []
        if scope == 1 and method:
            raw = b"".join(img[2] for img in sec["images"])
            off = 0
            for w, h, data in sec["images"]:
                table.append((off, len(data), w, h))
                off += len(data)
            out += zlib.compress(raw, 9)
        else:
            for w, h, data in sec["images"]:
                stored = zlib.compress(data, 9) if (scope == 2 and method) else data
                table.append((len(out) - d, len(stored), w, h))
                out += stored
        pos = len(out)
        out += struct.pack("<i", d)
        for off, length, w, h in table:
            out += struct.pack("<iHHH", off, length, w, h)
        records.append((pos, len(sec["images"]), sec.get("attr1", 0), sec.get("attr2", 0),
                        sec.get("second", 0)))
    index = len(out)
    out += struct.pack("<iHB", len(sections), per_section, carried)
    for pos, count, a1, a2, second in records:
        if version == 1:
            out += struct.pack("<iH", pos, count)
        else:
            out += struct.pack("<iiBBH", pos, second, a1, a2, count)
    out += struct.pack("<i", index)
    return bytes(out)
