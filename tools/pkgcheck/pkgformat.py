"""Independent reader and writer of the revisioned package file ("@ZPR" header, "C.En" entry
blocks, "C.BS" bit streams), written from the byte layout alone so that it can judge the engine's
writer. Standard library only.

Every finding carries the engine's result code where the layout names one, so a test can compare
the engine's refusal with ours. Errors are what makes the engine refuse the package or serve wrong
data; warnings are layouts a reader survives but our writer never produces (checked with --strict).
"""
import bisect
import hashlib
import struct
import zlib

MAGIC_HEADER = b"@ZPR"
MAGIC_BLOCK = b"C.En"
MAGIC_BITS = b"C.BS"

OP_NONE, OP_INSERT, OP_APPEND, OP_REPLACE, OP_DELETE, OP_END = 0, 1, 2, 3, 4, 15
OP_NAMES = {0: "none", 1: "insert", 2: "append", 3: "replace", 4: "delete", 15: "end"}
DATA_OPS = (OP_INSERT, OP_APPEND, OP_REPLACE)
CODE_SXC, CODE_ZLIB, CODE_END = 1, 2, 0xFF
VERSIONS = (0x0100, 0x0101)
MAX_READ_CODES = 8      # a reader takes eight codes before the end mark; the writer stores seven
MAX_WRITE_CODES = 7


class PackageError(Exception):
    """A package the engine must refuse (or could not serve); code is the engine's code."""

    def __init__(self, code, where, message):
        super().__init__("%s at %s: %s" % (code, where, message))
        self.code = code
        self.where = where
        self.message = message


def _signed(value, width):
    # Positions are read into a signed 64-bit variable; only a full 8-byte field can be negative.
    if width == 8 and value >= 1 << 63:
        return value - (1 << 64)
    return value


def _uint(data, pos, width):
    return int.from_bytes(data[pos:pos + width], "little")


# ---------------------------------------------------------------------------------------------
# Reading

class Header:
    def __init__(self):
        self.version = 0
        self.revision_count = 0
        self.name_table_type = 0
        self.stored_width = 0
        self.width = 4
        self.first_block = 0
        self.magic_tail = b""


class Item:
    def __init__(self, index, op, skippable, offset, key, path):
        self.index = index          # position in the block's item list
        self.op = op
        self.skippable = skippable
        self.offset = offset        # record offset inside the block's bit stream
        self.key = key
        self.path = path
        self.record = None          # Record, for data items that were read


class Record:
    def __init__(self, pos, check, length, codes, data_pos):
        self.pos = pos              # absolute position of the check byte
        self.check = check
        self.length = length
        self.codes = codes
        self.data_pos = data_pos

    @property
    def end(self):
        return self.data_pos + self.length


class Block:
    def __init__(self, index, pos):
        self.index = index
        self.pos = pos
        self.length = 0
        self.bits_pos = 0
        self.next_pos = 0
        self.flags = 0
        self.flag_byte = 0
        self.checksum = b""
        self.name_table_size = 0
        self.names = {}             # key (int) -> path
        self.path_records = {}      # path -> how many name records give it
        self.name_records = []      # (key, raw bytes) in stored order, for listings
        self.items = []
        self.end_record = None      # (raw op byte, offset) when present
        self.trailing = 0           # item-list bytes after the end record or the last whole record

    @property
    def end(self):
        return self.pos + self.length


def read_header(data):
    h = Header()
    if len(data) < 14:
        raise PackageError(5003, 0, "file shorter than the magic field (%d bytes)" % len(data))
    if data[0:4] != MAGIC_HEADER:
        raise PackageError(5000, 0, "magic is %r, not '@ZPR'" % bytes(data[0:4]))
    h.magic_tail = bytes(data[4:14])
    if len(data) < 16:
        raise PackageError(5003, 14, "version bytes missing")
    h.version = data[14] * 256 + data[15]
    if h.version not in VERSIONS:
        raise PackageError(5001, 14, "version 0x%04x is neither 0x0100 nor 0x0101" % h.version)
    if len(data) < 20:
        raise PackageError(5003, 16, "revision count missing")
    h.revision_count = struct.unpack_from("<i", data, 16)[0]
    if h.revision_count < 0:
        raise PackageError(5002, 16, "negative revision count %d" % h.revision_count)
    if len(data) < 21:
        raise PackageError(5003, 20, "name-table type missing")
    h.name_table_type = data[20]
    if h.name_table_type != 0:
        raise PackageError(5002, 20, "name-table type %d is not 0" % h.name_table_type)
    if len(data) < 22:
        raise PackageError(5003, 21, "offset width missing")
    h.stored_width = data[21]
    h.width = h.stored_width or 4
    if h.width not in (2, 4, 8):
        raise PackageError(5002, 21, "offset width %d is not 2, 4 or 8" % h.width)
    n = h.width
    if len(data) < 22 + n:
        raise PackageError(5003, 22, "first-block position cut short")
    h.first_block = _signed(_uint(data, 22, n), n)
    if h.first_block != 0 and h.first_block < 22 + n:
        raise PackageError(5002, 22, "first-block position %d lies inside the header" % h.first_block)
    return h


def _inflate(data, start, end, code, where, what):
    try:
        d = zlib.decompressobj()
        out = d.decompress(bytes(data[start:end]))
        if not d.eof:
            raise zlib.error("stream is incomplete")
        return out
    except zlib.error as e:
        raise PackageError(code, where, "%s does not inflate: %s" % (what, e))


def read_block(data, pos, index, header, warn):
    """Reads the entry block at pos. Raises PackageError with the step's code (5021-5024) and
    puts the detailed code into the message, as the engine reports only the step."""
    n = header.width
    b = Block(index, pos)
    basic = 29 + 2 * n
    if pos < 0 or pos + basic > len(data):
        raise PackageError(5021, pos, "[10020327] basic information passes the end of the file "
                           "(%d bytes)" % len(data))
    if data[pos:pos + 4] != MAGIC_BLOCK:
        raise PackageError(5021, pos, "[10020329] magic is %r, not 'C.En'" % bytes(data[pos:pos + 4]))
    b.length = _uint(data, pos + 4, 4)
    b.bits_pos = _signed(_uint(data, pos + 8, n), n)
    if b.bits_pos < 0:
        raise PackageError(5021, pos + 8, "[10020337] negative bit-stream position")
    b.next_pos = _signed(_uint(data, pos + 8 + n, n), n)
    if b.next_pos < 0:
        raise PackageError(5021, pos + 8 + n, "[10020341] negative next-block position")
    b.flag_byte = data[pos + 8 + 2 * n]
    b.flags = b.flag_byte & 3
    if b.flag_byte & ~3:
        warn(pos + 8 + 2 * n, "compression flags byte 0x%02x has bits 2-7 set" % b.flag_byte)
    b.checksum = bytes(data[pos + 9 + 2 * n:pos + 25 + 2 * n])
    b.name_table_size = _uint(data, pos + 25 + 2 * n, 4)
    if b.name_table_size >= b.length:
        raise PackageError(5021, pos + 25 + 2 * n, "[10020352] name-table size %d is not below the "
                           "block length %d" % (b.name_table_size, b.length))
    nt_start = pos + basic
    nt_end = nt_start + b.name_table_size
    if nt_end > b.end:
        raise PackageError(5021, pos + 25 + 2 * n, "[10020359] name table (%d bytes) passes the "
                           "block's end" % b.name_table_size)
    # Checksum over the stored name table and item list.
    if b.end <= nt_start:
        raise PackageError(5022, pos + 4, "[10020229] block length %d leaves no name table or item "
                           "list" % b.length)
    if b.end > len(data):
        raise PackageError(5022, pos + 4, "[10020238] block of %d bytes passes the end of the file "
                           "(%d bytes)" % (b.length, len(data)))
    digest = hashlib.md5(bytes(data[nt_start:b.end])).digest()
    if digest != b.checksum:
        raise PackageError(5022, pos + 9 + 2 * n, "[10020245] MD5 %s does not match the stored %s"
                           % (digest.hex(), b.checksum.hex()))
    # Name table.
    if b.name_table_size:
        if b.flags & 1:
            table = _inflate(data, nt_start, nt_end, 5023, nt_start, "[10020387] name table")
        else:
            table = bytes(data[nt_start:nt_end])
        _read_names(table, b, nt_start, warn)
    # Item list.
    if b.end > nt_end:
        if b.flags & 2:
            items = _inflate(data, nt_end, b.end, 5024, nt_end, "[10020485] item list")
        else:
            items = bytes(data[nt_end:b.end])
        _read_items(items, b, nt_end, header, warn)
    return b


def _read_names(table, b, where, warn):
    if len(table) < 4:
        raise PackageError(5023, where, "[10020412] name table of %d bytes has no count" % len(table))
    count = struct.unpack_from("<i", table, 0)[0]
    if count < 0 or count * 16 >= len(table):
        raise PackageError(5023, where, "[10020416] name count %d does not fit a table of %d bytes"
                           % (count, len(table)))
    p = 4
    for i in range(count):
        start = p + 16
        if start >= len(table):
            raise PackageError(5023, where + p, "[10020436] name record %d has no path" % i)
        zero = table.find(b"\0", start)
        if zero < 0:
            raise PackageError(5023, where + start, "[10020436] path of name record %d has no "
                               "terminating 0 byte" % i)
        raw = table[start:zero]
        if len(raw) < 2:
            raise PackageError(5023, where + start, "[10020436] path of name record %d is %d byte(s); "
                               "at least two are needed" % (i, len(raw)))
        key = int.from_bytes(table[p:start], "little")
        b.name_records.append((key, raw))
        p = zero + 1
        try:
            path = raw.replace(b"\\", b"/").decode("utf-8")
        except UnicodeDecodeError:
            warn(where + start, "path of name record %d is not UTF-8; the name is skipped" % i)
            continue
        if key in b.names:
            warn(where + p, "name key %d appears twice; the first path is kept" % key)
            continue
        b.names[key] = path
        b.path_records[path] = b.path_records.get(path, 0) + 1
    if p < len(table):
        warn(where + p, "%d byte(s) after the last name record" % (len(table) - p))


def _read_items(raw, b, where, header, warn):
    n = header.width
    size = n + 17
    p = 0
    used = {}
    while len(raw) - p >= size:
        first = raw[p]
        op = first & 0x0F
        if op not in (0, 1, 2, 3, 4, 15):
            raise PackageError(5024, where + p, "[10020516] item %d has operation %d"
                               % (len(b.items), op))
        offset = _signed(_uint(raw, p + 1, n), n)
        key = int.from_bytes(raw[p + 1 + n:p + size], "little")
        if first & 0xE0:
            warn(where + p, "item byte 0x%02x has bits 5-7 set" % first)
        if op == OP_END:
            b.end_record = (first, offset)
            if key != 0:
                warn(where + p, "end record carries a non-zero key")
            p += size
            break
        if offset < 0:
            raise PackageError(5024, where + p + 1, "[10020536] item %d has a negative offset"
                               % len(b.items))
        if key not in b.names:
            raise PackageError(5024, where + p + 1 + n, "[10020562] item %d names key %d, which "
                               "the name table does not hold" % (len(b.items), key))
        path = b.names[key]
        used[path] = used.get(path, 0) + 1
        if used[path] > b.path_records[path]:
            raise PackageError(5024, where + p + 1 + n, "[10020563] item %d is item %d of %s, which "
                               "has %d name record(s): one record per item"
                               % (len(b.items), used[path], path, b.path_records[path]))
        skippable = (first >> 4) & 1
        b.items.append(Item(len(b.items), op, skippable, offset, key, path))
        p += size
    b.trailing = len(raw) - p


def read_record(data, b, item, header):
    """Reads the bit-stream record of a data item; raises PackageError (codes of the record header,
    or 5064 for data the file does not hold)."""
    n = header.width
    if item.offset <= 0:
        raise PackageError(10020604, b.pos, "%s item for %s has no record offset"
                           % (OP_NAMES[item.op], item.path))
    pos = b.bits_pos + item.offset
    if pos + 1 + n > len(data):
        raise PackageError(10020612, pos, "record of %s starts past the end of the file"
                           % item.path)
    check = data[pos]
    length = _signed(_uint(data, pos + 1, n), n)
    codes = []
    q = pos + 1 + n
    while True:
        if q >= len(data):
            raise PackageError(10020621, q, "decoration codes of %s run into the end of the file"
                               % item.path)
        c = data[q]
        q += 1
        if c == CODE_END:
            break
        if len(codes) == MAX_READ_CODES:
            raise PackageError(10020622, q - 1, "%s has more than eight decoration codes"
                               % item.path)
        if c == 0:
            raise PackageError(10020627, q - 1, "%s has decoration code 0" % item.path)
        codes.append(c)
    if length < 0 or q + length > len(data):
        raise PackageError(10020636, pos + 1, "data of %s (%d bytes at %d) passes the end of the "
                           "file (%d bytes)" % (item.path, length, q, len(data)))
    return Record(pos, check, length, codes, q)


def xor_bytes(buf):
    """XOR of all bytes: fold the buffer as one integer, halving at byte boundaries."""
    nbytes = len(buf)
    words = int.from_bytes(buf, "little")
    while nbytes > 1:
        half = nbytes // 2
        words = (words >> (8 * half)) ^ (words & ((1 << (8 * half)) - 1))
        nbytes -= half
    return words & 0xFF


class Package:
    """A package read in full: header, blocks of the chain (up to `revisions`), findings."""

    def __init__(self, data, revisions=0):
        self.data = data
        self.errors = []            # PackageError, first is fatal for the chain
        self.warnings = []          # (where, message)
        self.blocks = []
        self.header = read_header(data)
        want = self.header.revision_count
        if revisions and revisions < want:
            want = revisions
        pos = self.header.first_block
        seen = set()
        for i in range(want):
            if pos <= 0:
                raise PackageError(5026, 22 if i == 0 else self.blocks[-1].pos + 8 + self.header.width,
                                   "the chain ends after %d of %d blocks" % (i, want))
            if pos in seen:
                raise PackageError(5026, pos, "block %d is the block at %d again: the chain loops"
                                   % (i, pos))
            seen.add(pos)
            b = read_block(data, pos, i, self.header, self._warn)
            for other in self.blocks:
                if b.pos < other.end and other.pos < b.end:
                    raise PackageError(5026, pos, "block %d (%d to %d) lies in block %d (%d to %d)"
                                       % (i, b.pos, b.end, other.index, other.pos, other.end))
            self.blocks.append(b)
            pos = b.next_pos
        if self.blocks and self.blocks[-1].next_pos and want == self.header.revision_count:
            self._warn(self.blocks[-1].pos + 8 + self.header.width,
                       "the last counted block links to %d beyond the revision count (an "
                       "interrupted save)" % self.blocks[-1].next_pos)

    def _warn(self, where, message):
        self.warnings.append((where, message))

    # -- content ---------------------------------------------------------------------------

    def history(self, revision=0):
        """path -> list of (block, item), oldest first, over the first `revision` blocks."""
        hist = {}
        blocks = self.blocks if not revision else self.blocks[:revision]
        for b in blocks:
            for it in b.items:
                hist.setdefault(it.path, []).append((b, it))
        return hist

    def record(self, b, it):
        if it.record is None:
            it.record = read_record(self.data, b, it, self.header)
        return it.record

    def content_items(self, path, revision=0):
        """The items that make up a path's content, base first; None when the path has none."""
        hist = self.history(revision).get(path)
        if not hist:
            return None
        picked = []
        for b, it in reversed(hist):
            if it.op not in DATA_OPS:
                break
            picked.append((b, it))
            if it.op in (OP_INSERT, OP_REPLACE):
                break
        if not picked:
            return None
        picked.reverse()
        return picked

    def live_paths(self, revision=0):
        return sorted(p for p in self.history(revision) if self.content_items(p, revision))

    def stored_bytes(self, b, it):
        r = self.record(b, it)
        return bytes(self.data[r.data_pos:r.end])

    def decoded_bytes(self, b, it):
        """Undoes the item's codes, last applied first. zlib is undone; binary XML cannot be
        decoded here (PackageError 3); other codes are carried through unchanged."""
        r = self.record(b, it)
        out = self.stored_bytes(b, it)
        for c in reversed(r.codes):
            if c == CODE_ZLIB:
                try:
                    d = zlib.decompressobj()
                    out = d.decompress(out)
                    if not d.eof:
                        raise zlib.error("stream is incomplete")
                except zlib.error as e:
                    raise PackageError(5025, r.data_pos, "zlib data of %s does not inflate: %s"
                                       % (it.path, e))
            elif c == CODE_SXC:
                raise PackageError(3, r.data_pos, "%s is binary XML, which this tool cannot decode"
                                   % it.path)
        return out

    def content(self, path, revision=0, decode=True):
        items = self.content_items(path, revision)
        if items is None:
            raise PackageError(5054, 0, "%s has no content at revision %s"
                               % (path, revision or "latest"))
        f = self.decoded_bytes if decode else self.stored_bytes
        return b"".join(f(b, it) for b, it in items)

    # -- whole-package checks --------------------------------------------------------------

    def _structure_starts(self):
        """Where the chain's blocks, bit streams and records begin, and the end of the file;
        empty when only part of the chain was read or the width is 8."""
        if self.header.width >= 8 or len(self.blocks) != self.header.revision_count:
            return []
        starts = [len(self.data)]
        for b in self.blocks:
            starts += [b.pos, b.bits_pos]
            starts += [b.bits_pos + it.offset for it in b.items if it.op in DATA_OPS]
        return sorted(starts)

    def _cut_short(self, r, starts):
        """A record spans less than 2^(8N) data bytes; one followed by that many bytes or more
        before any structure of the package had its stored length cut to the width."""
        i = bisect.bisect_left(starts, r.end)
        following = starts[i] if i < len(starts) else starts[-1]
        return following - r.end >= 1 << (8 * self.header.width)

    def verify(self, all_items=True):
        """Checks every data record of the loaded blocks: record bounds, codes, check bytes,
        zlib integrity, layout. Returns the list of errors (also kept in self.errors)."""
        h = self.header
        starts = self._structure_starts()
        spans = []  # every record read, over the whole chain
        for b in self.blocks:
            if b.bits_pos + 4 > len(self.data) or self.data[b.bits_pos:b.bits_pos + 4] != MAGIC_BITS:
                if any(it.op in DATA_OPS for it in b.items):
                    self.errors.append(PackageError(5025, b.bits_pos, "block %d: no 'C.BS' at its "
                                                    "bit-stream position" % b.index))
            if b.end_record is None:
                self._warn(b.pos, "block %d: item list has no end record" % b.index)
            if b.trailing:
                self._warn(b.pos, "block %d: %d byte(s) after the item list's last record"
                           % (b.index, b.trailing))
            first_skip = 0
            for it in b.items:
                if it.skippable and h.version == 0x0100:
                    self._warn(b.pos, "block %d: %s is marked skippable in a 0x0100 package"
                               % (b.index, it.path))
                if it.op not in DATA_OPS:
                    if it.offset:
                        self._warn(b.pos, "block %d: %s item for %s carries offset %d"
                                   % (b.index, OP_NAMES[it.op], it.path, it.offset))
                    continue
                if it.skippable and not first_skip and h.version == 0x0101:
                    first_skip = it.offset
                try:
                    r = self.record(b, it)
                except PackageError as e:
                    self.errors.append(e)
                    continue
                if len(r.codes) > MAX_WRITE_CODES:
                    self._warn(r.pos, "%s: %d codes; a writer stores at most seven"
                               % (it.path, len(r.codes)))
                for c in r.codes:
                    if c not in (CODE_SXC, CODE_ZLIB):
                        self._warn(r.pos, "%s: unknown decoration code %d" % (it.path, c))
                spans.append((r.pos, r.end, it.path, b.index))
                stored = self.data[r.data_pos:r.end]
                x = xor_bytes(stored)
                if x != r.check:
                    self.errors.append(PackageError(5022, r.pos, "check byte of %s is 0x%02x, the "
                                                    "data XORs to 0x%02x" % (it.path, r.check, x)))
                    continue
                if starts and self._cut_short(r, starts):
                    self.errors.append(PackageError(5025, r.pos, "record of %s (%d bytes) is "
                                                    "followed by %d bytes or more that nothing of "
                                                    "the package begins in: its length was cut to "
                                                    "the width" % (it.path, r.length,
                                                                   1 << (8 * h.width))))
                    continue
                if CODE_SXC not in r.codes and CODE_ZLIB in r.codes:
                    try:
                        self.decoded_bytes(b, it)
                    except PackageError as e:
                        self.errors.append(e)
            if b.end_record is not None:
                want = first_skip if h.version == 0x0101 else 0
                if b.end_record[1] != want:
                    self._warn(b.pos, "block %d: end record offset %d, expected %d"
                               % (b.index, b.end_record[1], want))
        # A writer gives every item a record of its own: items whose records lie in one another
        # read the same bytes as often as they are named (the engine refuses the later one).
        spans.sort()
        reach = None
        for s1, e1, p1, b1 in spans:
            if reach is not None and s1 < reach[0]:
                self.errors.append(PackageError(10020637, s1, "record of %s (block %d) lies in the "
                                                "record of %s (block %d)" % (p1, b1, reach[1], reach[2])))
            if reach is None or e1 > reach[0]:
                reach = (e1, p1, b1)
        return self.errors


def open_package(data, revisions=0):
    return Package(memoryview(bytes(data)).tobytes(), revisions)


# ---------------------------------------------------------------------------------------------
# Writing (hand-made packages for tests, including deliberately broken ones)

def _put(value, width):
    return (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")


def encode_data(content, codes):
    """Applies codes in order (first code first). Only zlib can be applied here; other codes
    mean the caller's content is already in that form."""
    out = content
    for c in codes:
        if c == CODE_ZLIB:
            out = zlib.compress(out, 9)
    return out


class WItem:
    def __init__(self, op, path, data=b"", codes=(), skippable=False, encoded=False,
                 check=None, length=None, offset=None, key=None, raw_path=None):
        self.op = op
        self.path = path
        self.content = data
        self.codes = list(codes)
        self.skippable = skippable
        self.stored = data if encoded else encode_data(data, self.codes)
        self.check = check          # override the check byte
        self.length = length        # override the stored length field
        self.offset = offset        # fixed record offset (gaps filled with 0xFF)
        self.key = key              # override the key the item names
        self.raw_path = raw_path    # bytes stored for the name instead of the UTF-8 path


class WBlock:
    def __init__(self, items, flags=0, autosave=False, bad_md5=False, name_table=None,
                 item_list=None, extra_items=b"", no_end=False, end_offset=None, flag_byte=None,
                 repeat_items=1):
        self.items = items
        self.flags = flags
        self.autosave = autosave    # bit stream first, block after it
        self.bad_md5 = bad_md5
        self.name_table = name_table  # raw (uncompressed) name table replacing the written one
        self.item_list = item_list    # raw (uncompressed) item list replacing the written one
        self.extra_items = extra_items
        self.no_end = no_end
        self.end_offset = end_offset
        self.flag_byte = flag_byte
        self.repeat_items = repeat_items  # the item records written that many times over


def name_table_bytes(items):
    out = [struct.pack("<i", len(items))]
    for i, it in enumerate(items):
        key = i + 1
        raw = it.raw_path if it.raw_path is not None else it.path.encode("utf-8")
        out.append(key.to_bytes(16, "little") + raw + b"\0")
    return b"".join(out)


def record_size(it, width):
    return 2 + width + len(it.codes) + len(it.stored)


def layout_offsets(items, width):
    """Record offsets laid out in item order from 4, each after the previous one."""
    offs = []
    o = 4
    for it in items:
        if it.op in DATA_OPS:
            if it.offset is not None:
                o = it.offset
            offs.append(o)
            o += record_size(it, width)
        else:
            offs.append(0)
    return offs


def item_list_bytes(items, offsets, width, version, block):
    out = []
    first_skip = 0
    for i, (it, off) in enumerate(zip(items, offsets)):
        skip = bool(it.skippable) and version > 0x0100
        if skip and it.op in DATA_OPS and not first_skip:
            first_skip = off
        key = it.key if it.key is not None else i + 1
        out.append(bytes([it.op | (0x10 if skip else 0)]) + _put(off, width) + key.to_bytes(16, "little"))
    out *= block.repeat_items
    if not block.no_end:
        end = block.end_offset if block.end_offset is not None else first_skip
        out.append(bytes([OP_END]) + _put(end, width) + bytes(16))
    return b"".join(out) + block.extra_items


def bit_records(items, offsets, width, base):
    """Bytes of the records placed at their offsets, relative to base (0xFF in gaps)."""
    buf = bytearray()
    for it, off in zip(items, offsets):
        if it.op not in DATA_OPS:
            continue
        at = off - base
        if at > len(buf):
            buf += b"\xff" * (at - len(buf))
        check = it.check if it.check is not None else xor_bytes(it.stored)
        length = it.length if it.length is not None else len(it.stored)
        rec = bytes([check]) + _put(length, width) + bytes(it.codes) + b"\xff" + it.stored
        buf[at:at + len(rec)] = rec
    return bytes(buf)


def build_block(block, pos, bits_pos, offsets, width, version):
    nt = block.name_table if block.name_table is not None else name_table_bytes(block.items)
    il = block.item_list if block.item_list is not None else item_list_bytes(
        block.items, offsets, width, version, block)
    if block.flags & 1:
        nt = zlib.compress(nt, 9)
    if block.flags & 2:
        il = zlib.compress(il, 9)
    body = nt + il
    md5 = hashlib.md5(body).digest()
    if block.bad_md5:
        md5 = bytes([md5[0] ^ 0xFF]) + md5[1:]
    length = 29 + 2 * width + len(body)
    flag_byte = block.flag_byte if block.flag_byte is not None else block.flags
    return (MAGIC_BLOCK + struct.pack("<I", length) + _put(bits_pos, width) + _put(0, width)
            + bytes([flag_byte]) + md5 + struct.pack("<I", len(nt)) + body)


def build_package(blocks, version=0x0101, width=4, stored_width=None, revision_count=None,
                  magic_tail=bytes(10), name_table_type=0, truncate=None, flip=()):
    """Writes a package the way a normal save does: one block per revision appended at the end
    with its bit stream after it (or before it in auto-save layout), each linked from the one
    before. Overrides make deliberately broken packages."""
    n = width
    out = bytearray()
    out += MAGIC_HEADER + magic_tail
    out += bytes([version >> 8, version & 0xFF])
    out += struct.pack("<i", len(blocks) if revision_count is None else revision_count)
    out += bytes([name_table_type, width if stored_width is None else stored_width])
    out += _put(0, n)
    prev = None
    for blk in blocks:
        offsets = layout_offsets(blk.items, n)
        if blk.autosave:
            bits_pos = len(out)
            out += MAGIC_BITS + bit_records(blk.items, offsets, n, 4)
            pos = len(out)
            out += build_block(blk, pos, bits_pos, offsets, n, version)
        else:
            pos = len(out)
            # Block length does not depend on the bit-stream position, so lay out once to learn it.
            probe = build_block(blk, pos, 0, offsets, n, version)
            bits_pos = pos + len(probe)
            out += build_block(blk, pos, bits_pos, offsets, n, version)
            out += MAGIC_BITS + bit_records(blk.items, offsets, n, 4)
        if prev is None:
            out[22:22 + n] = _put(pos, n)
        else:
            out[prev + 8 + n:prev + 8 + 2 * n] = _put(pos, n)
        prev = pos
    for at in flip:
        out[at] ^= 0xFF
    if truncate is not None:
        del out[truncate:]
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# JSON description of a package (for `pkgcheck.py build`)

def _data_of(d):
    if "text" in d:
        return d["text"].encode("utf-8")
    if "hex" in d:
        return bytes.fromhex(d["hex"])
    if "repeat" in d:
        r = d["repeat"]
        return (bytes.fromhex(r["hex"]) if "hex" in r else r["text"].encode("utf-8")) * r["count"]
    return b""


_OPS = {"none": 0, "insert": 1, "append": 2, "replace": 3, "delete": 4, "end": 15}


def package_from_spec(spec):
    blocks = []
    for rev in spec.get("revisions", []):
        items = []
        for d in rev.get("items", []):
            op = d["op"] if isinstance(d["op"], int) else _OPS[d["op"]]
            items.append(WItem(op, d.get("path", ""), _data_of(d), d.get("codes", ()),
                               d.get("skippable", False), d.get("encoded", False),
                               d.get("check"), d.get("length"), d.get("offset"), d.get("key"),
                               bytes.fromhex(d["raw_path_hex"]) if "raw_path_hex" in d else None))
        nt = bytes.fromhex(rev["name_table_hex"]) if "name_table_hex" in rev else None
        il = bytes.fromhex(rev["item_list_hex"]) if "item_list_hex" in rev else None
        blocks.append(WBlock(items, rev.get("flags", 0), rev.get("autosave", False),
                             rev.get("bad_md5", False), nt, il,
                             bytes.fromhex(rev.get("extra_items_hex", "")), rev.get("no_end", False),
                             rev.get("end_offset"), rev.get("flag_byte"), rev.get("repeat_items", 1)))
    return build_package(blocks, version=spec.get("version", 0x0101), width=spec.get("width", 4),
                         stored_width=spec.get("stored_width"),
                         revision_count=spec.get("revision_count"),
                         magic_tail=bytes.fromhex(spec.get("magic_tail_hex", "00" * 10)),
                         name_table_type=spec.get("name_table_type", 0),
                         truncate=spec.get("truncate"), flip=spec.get("flip", ()))
