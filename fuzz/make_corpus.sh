#!/usr/bin/env bash
# Writes the seed corpora under fuzz/corpus/ from the tests' own fixtures and generators, so
# every seed can be traced to where it came from. Run from anywhere; needs python3, openssl,
# iconv and a build holding tools/ktvfpkg (KTVFPKG=path, else build/asan's).
#
#   fuzz/make_corpus.sh --large <folder>
# writes instead the large seeds (tens to hundreds of KB) into <folder>/<target>/: structures
# whose cost a careless reader multiplies (regions read over and over, counts that multiply,
# parts hundreds of elements deep) and well-formed inputs of the same size beside them. They
# are made, never committed: the build makes them into <build>/fuzz-large/ (the regression and
# scripts/fuzz read them from there), with python3 alone.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --large ]; then
  big=${2:?usage: fuzz/make_corpus.sh --large <folder>}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  hostile=tests/engine/storage/hostile_fixtures.py
  xml=tests/engine/xml/parse/hostile_xml.py
  # large <target> <name> <prefix bytes> <generator> <args...>: the generator writes its
  # output file last argument; the prefix (printf format) picks the target's mode.
  large() {
    local target=$1 name=$2 prefix=$3
    shift 3
    mkdir -p "$big/$target"
    python3 -B "$@" "$work/out"
    { printf "$prefix"; cat "$work/out"; } >"$big/$target/$name.tmp"
    mv "$big/$target/$name.tmp" "$big/$target/$name"
  }
  # Packages: blocks each running to the end of the file, one item over and over under one
  # name, an entry whose length a width of 2 cut, and a package of many entries.
  large zpr_container_fuzz chain_overlapping '' "$hostile" zpr-chain 120000
  large zpr_container_fuzz items_under_one_name '' "$hostile" zpr-names 60000
  large zpr_container_fuzz width2_length_cut '' "$hostile" zpr-width2 70000
  large zpr_container_fuzz many_entries '' "$hostile" zpr-plain 300000
  # Clusters behind the byte that picks them: maps and blocks in one another, sections over
  # one zlib stream, and well-formed clusters of each kind.
  large clusters_fuzz efc_overlapping '\x01' "$hostile" efc-overlap 100000
  large clusters_fuzz efc_many_fonts '\x01' "$hostile" efc-plain 200000
  large clusters_fuzz ifc_shared_stream '\x00' "$hostile" ifc-overlap 100000
  large clusters_fuzz ifc_many_sections '\x00' "$hostile" ifc-plain 200000
  # XML parts logging an error every few bytes hundreds of elements deep (the handler target
  # logs for inputs of even size), and a well-formed part; the SAX reader over them too.
  large xml_parse_handler_fuzz deep_duplicate_leaves '' "$xml" deep-leaves 255000 254
  large xml_parse_handler_fuzz deep_damaged_units '' "$xml" deep-errors 284000 200
  large xml_parse_handler_fuzz many_sections '' "$xml" plain 200000
  large xml_sax_fuzz deep_leaves '\x03' "$xml" deep-leaves 150000 254
  large xml_sax_fuzz many_sections '\x00' "$xml" plain 200000
  # KTVF parts through their schema trees, logged: a page of blocks 200 deep holding objects
  # it refuses (version 1.2: 0x4a), and a structure part of many paragraphs (0xf8).
  large main_entry_trees_fuzz page_deep_refused '\x4a' "$xml" ktvf-page 200000 200
  large main_entry_trees_fuzz structure_paragraphs '\xf8' "$xml" ktvf-structure 200000
  # A KTVF book of 300 pages from the document-model tests' fixture writer.
  mkdir -p "$work/books" "$big/ktvf_file_fuzz"
  python3 -B tests/engine/model/ktvf_fixtures.py "$work/books" --pages 300 >/dev/null
  cp "$work/books/big.ktvf" "$big/ktvf_file_fuzz/book_300_pages"
  exit 0
fi

out=fuzz/corpus
ktvfpkg=${KTVFPKG:-build/asan/tools/ktvfpkg/ktvfpkg}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seed() { mkdir -p "$out/$1"; printf '%b' "$3" >"$out/$1/$2"; }

# Packages: made by the engine's own command-line tool, one change per revision.
t=zpr_container_fuzz
mkdir -p "$out/$t"
printf 'hello package\n' >"$tmp/a.txt"
printf '<p>%0200d</p>\n' 0 >"$tmp/b.xml"
"$ktvfpkg" add "$tmp/one.zpr" /a.txt "$tmp/a.txt" >/dev/null
"$ktvfpkg" add "$tmp/zlib.zpr" /doc/b.xml "$tmp/b.xml" --zlib >/dev/null
"$ktvfpkg" add "$tmp/revs.zpr" /a.txt "$tmp/a.txt" >/dev/null
"$ktvfpkg" add "$tmp/revs.zpr" /d/e/b.xml "$tmp/b.xml" --zlib >/dev/null
"$ktvfpkg" add "$tmp/revs.zpr" /a.txt "$tmp/b.xml" >/dev/null
"$ktvfpkg" rm "$tmp/revs.zpr" /d/e/b.xml >/dev/null
cp "$tmp/one.zpr" "$tmp/zlib.zpr" "$tmp/revs.zpr" "$out/$t/"
head -c 40 "$tmp/revs.zpr" >"$out/$t/cut_header.zpr"

# KTVF books: the document-model tests' fixture packages (small page count).
t=ktvf_file_fuzz
python3 -B tests/engine/model/ktvf_fixtures.py "$out/$t" --pages 5

# EPUB files: the storage tests' fixture generator, the small and the telling ones.
t=epub_container_fuzz
mkdir -p "$out/$t" "$tmp/epub"
python3 -B tests/fixtures/epub/make_epub_fixtures.py "$tmp/epub" >/dev/null
for f in stored deflated duplicate encrypted empty_name bad_utf8_name descriptor_nosig \
         descriptor_zero_csize garbage_middle method12 truncated wrong_stored_size; do
  cp "$tmp/epub/$f.epub" "$out/$t/"
done

# EPUB package files: the EPUB kit's fixture books, container.xml, OPF and NCX of each
# joined at the target's cut line.
python3 -B tests/engine/epub/make_epub_fixtures.py --fuzz-corpus "$out/epub_package_fuzz"

# Style sheets: the CSS parser tests' generated sheets, UTF-8 and UTF-16 with either mark.
python3 -B tests/engine/epub/make_css_fixtures.py --fuzz-corpus "$out/css_parser_fuzz"

# Chapters: the page parser tests' chapters and damaged variants of them.
python3 -B tests/engine/epub/make_page_fixtures.py --fuzz-corpus "$out/page_parser_fuzz"
# Chapter layout: the layout tests' chapters with their sheet, and the page parser's chapters.
python3 -B tests/engine/epub/make_layout_fixtures.py --fuzz-corpus "$out/epub_layout_fuzz"
python3 -B tests/engine/epub/make_page_fixtures.py --fuzz-corpus "$out/epub_layout_fuzz"

# Whole books opened through the kit: the package, book, page and book-object fixture books.
t=epub_book_fuzz
mkdir -p "$out/$t" "$tmp/books"
python3 -B tests/engine/epub/make_epub_fixtures.py "$tmp/books" >/dev/null
python3 -B tests/engine/epub/make_book_fixtures.py "$tmp/books" >/dev/null
python3 -B tests/engine/epub/make_page_fixtures.py "$tmp/books" >/dev/null
python3 -B tests/engine/epub/make_open_book_fixtures.py "$tmp/books" --no-font >/dev/null
cp "$tmp/books/"*.epub "$out/$t/"

# The reader's EPUB engine: the reader's books (four chapters with a cover, Japanese with ruby,
# Chinese, and a zip that is no book) and two of the kit's fixture books.
t=epub_engine_fuzz
mkdir -p "$out/$t" "$tmp/reader"
python3 -B tests/engine/epub/make_reader_books.py "$tmp/reader" >/dev/null
cp "$tmp/reader/"*.epub "$out/$t/"
cp "$out/epub_book_fuzz/basic.epub" "$out/epub_book_fuzz/astral_title.epub" "$out/$t/"

# Clusters: the independent writer's fixtures, behind the byte that picks the cluster.
t=clusters_fuzz
mkdir -p "$out/$t" "$tmp/cl"
python3 -B tests/engine/storage/clusters_fixture.py make "$tmp/cl" >/dev/null
for f in ifc_v2 ifc_v1 ifc_section_zlib ifc_image_zlib; do
  { printf '\x00'; cat "$tmp/cl/$f.bin"; } >"$out/$t/$f"
done
for f in efc efc_kind2; do
  { printf '\x01'; cat "$tmp/cl/$f.bin"; } >"$out/$t/$f"
done

# Server replies: the loopback server's fixtures as they go on the wire.
t=session_reply_fuzz
mkdir -p "$out/$t"
for f in tests/fixtures/server/*.xml; do
  sed 's|@BASE_URL@|http://127.0.0.1:8080|g' "$f" >"$out/$t/$(basename "$f")"
done

# Log-in and SMS-code replies: the centre server's fixtures for commands 100 and 10.
t=login_reply_fuzz
mkdir -p "$out/$t"
for f in tests/fixtures/server/100.xml tests/fixtures/server/100.*.xml \
         tests/fixtures/server/10.xml tests/fixtures/server/10.*.xml; do
  sed 's|@BASE_URL@|http://127.0.0.1:8080|g' "$f" >"$out/$t/$(basename "$f")"
done

# The user's XML files: the first byte picks recent keys (0) or the subscription file (1).
t=user_files_fuzz
seed $t keys '\x00<?xml version="1.0" encoding="utf-8" ?><recentkey><item key="java"/><item key="课程"/></recentkey>'
seed $t keys_empty '\x00<?xml version="1.0" encoding="utf-8" ?><recentkey/>'
seed $t keys_broken '\x00<recentkey><item key="a"/'
keys=$(for i in $(seq 1 25); do printf '<item key="k%d"/>' "$i"; done)
seed $t keys_many "\\x00<recentkey>$keys</recentkey>"
seed $t subscription '\x01<?xml version="1.0" encoding="utf-8" ?><subscription><outline topid="2" id="9" subscription="0"/><outline topid="2" id="21" subscription="1"/><outline topid="1" id="1" subscription="0"/></subscription>'
seed $t subscription_empty '\x01<?xml version="1.0" encoding="utf-8" ?><subscription/>'
seed $t subscription_deep "\\x01<subscription>$(printf '<a>%.0s' $(seq 1 300))</subscription>"

# Content replies: the category, list, topic and course fixtures.
t=content_reply_fuzz
mkdir -p "$out/$t"
for f in tests/fixtures/server/20[0-9]*.xml tests/fixtures/server/21[0-9]*.xml; do
  cp "$f" "$out/$t/$(basename "$f")"
done

# Room replies: the group commands' fixtures and the uploads beside them.
t=group_reply_fuzz
mkdir -p "$out/$t"
for f in tests/fixtures/server/8[0-3][0-9]*.xml; do
  sed 's|@BASE_URL@|http://127.0.0.1:8080|g' "$f" >"$out/$t/$(basename "$f")"
done

# People replies: the contacts commands' fixtures.
t=contacts_reply_fuzz
mkdir -p "$out/$t"
for f in tests/fixtures/server/401*.xml tests/fixtures/server/410*.xml tests/fixtures/server/802*.xml; do
  sed 's|@BASE_URL@|http://127.0.0.1:8080|g' "$f" >"$out/$t/$(basename "$f")"
done

# Training, comment and new-content replies: their handlers' fixtures.
t=train_reply_fuzz
mkdir -p "$out/$t"
for f in tests/fixtures/server/10[0-9][0-9]*.xml tests/fixtures/server/21[12][0-9]*.xml \
         tests/fixtures/server/23[0-9]*.xml tests/fixtures/server/24[0-9]*.xml; do
  cp "$f" "$out/$t/$(basename "$f")"
done

# Settings: the bundle's file, and one an older version wrote with secrets in the clear.
t=settings_file_fuzz
mkdir -p "$out/$t"
cp iphone/Resources/quorbel.cfg "$out/$t/bundle.cfg"
sed -e 's|<name value=""/>|<name value="alice"/>|' -e 's|<pass value=""/>|<pass value="secret"/>|' \
    -e 's|<customer value=""/>|<customer value="acme"/>|' iphone/Resources/quorbel.cfg >"$out/$t/old_clear.cfg"

t=xml_guard_fuzz
mkdir -p "$out/$t"
cp tests/fixtures/server/200.xml "$out/$t/reply.xml"
seed $t tricky.xml '<?xml version=">"?><!DOCTYPE r [<!ENTITY a "b">]><r x="&#x41;"><!-- </r> --><![CDATA[</r>]]><a/></r>'

t=xml_reader_fuzz
mkdir -p "$out/$t"
for f in 200 230 200.levels 710 201 721 310 2125 910 930.full 210.banner 240 1000 100.nocer \
         600 213.mixed 2120 222.seven 2110 800 211 210 401 100.hostile 9.mixed; do
  cp "tests/fixtures/server/$f.xml" "$out/$t/$f.xml"
done
cp tests/fixtures/server/nuvra/bookdetail.xml tests/fixtures/server/nuvra/signin.xml "$out/$t/"
seed $t entities.xml '<r a="&amp;&lt;&gt;&quot;&apos;" b=\x27it"s\x27>x &amp;  y\n\t z &#65;&foo;</r>'
seed $t declaration.xml '<?xml standalone=\x27yes\x27 encoding="GBK" version=\x271.0\x27 ?>\r\n<r a=" p\tq "/>'
seed $t mixed.xml '<r>t<a/>u <b>v</b> w<!--c--><![CDATA[<x>]]></r>'
seed $t broken.xml '<a x=\x271\x27 x=\x272\x27><b></a></b>\xe4\xb8'

t=user_defaults_fuzz
seed $t all_kinds.txt 'quorbel-defaults\t1\ns\tviewBundle\tskin one\ni\tcount\t12\nb\tOpenPush\t1\nd\tscale\t1.5\na\trecent\tx\ty\tz\nm\tguide\tintro\tdone\tmenu\tno\n'
seed $t cut_write.txt 'quorbel-defaults\t1\ns\ta\tb\ni\tc\t1'
seed $t escapes.txt 'quorbel-defaults\t1\ns\ttab\\\\t\\\\n\\\\\\\\ end\n'

t=push_payload_fuzz
seed $t aps.json '{"aps":{"alert":"New course","badge":3,"sound":"default"},"type":"course","id":42}'
seed $t nested.json '{"a":{"b":{"c":{"d":[1,2,{"e":true}]}}},"u":"\\u4e2d\\ud83d\\ude00","n":-1.5e3,"z":null}'
seed $t bad.json '{"a":'

t=http_header_fuzz
seed $t ok '\x00HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 120\r\n\r\n'
seed $t interim '\x00HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/100\r\nContent-Length: 10\r\n\r\n'
seed $t redirect '\x01HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:8080/x\r\n\r\nHTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n'
seed $t chunked '\x00HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX: a\r\nX: b\r\n\n'

t=url_fuzz
seed $t http 'http://learn.example.com:8080/path/a.do?x=1&sid=2#frag'
seed $t https 'https://[::1]/a'
seed $t bare '127.0.0.1:80'
seed $t other 'ftp://host:21/file'

t=base64_fuzz
seed $t text 'aGVsbG8gd29ybGQ='
seed $t padded 'YQ=='
seed $t bad 'YQ=a'

t=des_fuzz
key=quorbel1
keyhex=$(printf '%s' "$key" | od -An -tx1 | tr -d ' \n')
cipher=$(printf 'secret text' | openssl enc -des-cbc -provider legacy -provider default -K "$keyhex" -iv "$keyhex" | base64 -w0)
seed $t good "\\x08$key$cipher"
seed $t bad_padding "\\x08$key$(printf 'secret text' | openssl enc -des-cbc -nopad -provider legacy -provider default -K "$keyhex" -iv "$keyhex" 2>/dev/null | base64 -w0 || true)AAAAAAAAAAA="
seed $t short_key '\x03abcAAAAAAAAAAA='

t=value_text_fuzz
seed $t array '[1 2.5 [3 4] -7]'
seed $t colour '[AC 1 0 0 0 0.5]'
seed $t matrix '1 0 0 1 10.5 -3'
seed $t clock '12.5s'
seed $t dash '[3 2] 1'
seed $t escaped 'a&lt;b&#x4E2D;&amp;'

t=code_convert_fuzz
mkdir -p "$out/$t"
for pair in "2:UTF-8" "6:GBK" "10:BIG5" "4:SHIFT_JIS" "8:CP949"; do
  sel=${pair%%:*}
  enc=${pair#*:}
  { printf "\\x$(printf '%02x' "$sel")"; printf '中文 text 日本語 한국어' | iconv -f UTF-8 -t "$enc//TRANSLIT" 2>/dev/null || true; } >"$out/$t/$enc"
done
{ printf '\x03'; printf 'A\0\0\0\x2d\x4e\0\0\x00\xf6\x01\0'; } >"$out/$t/wide"

# devdraw scripts: the tool test's golden scene and one small script per kind of command.
t=devdraw_script_fuzz
mkdir -p "$out/$t"
cp tests/tools/devdraw/scene.dds "$out/$t/scene"
cp tests/tools/devdraw/fills.dds "$out/$t/fills"
seed $t fill 'page 16 16 alpha\nbrush FFFF0000\npath\nrect 2 2 8 8\nfill\n'
seed $t dash 'page 32 32\npen width 3\npen dash 1 2 1\npath\nmove 0 0\nline 30 30\nstroke\n'
seed $t clips 'page 32 32\npushclip\ncliprect 4 4 20 20 1\npath\nellipse 0 0 30 30\nfillmode evenodd\nclip 3\npopclip\n'
seed $t images 'page 32 32\nbeginimage 8 8\nbeginimage 4 4\nendimage\nimage 0 0 8 8 0.5\nendimage\nimage 0 0 16 16 0.5 0 1 -1 0 20 0\nimage 0 0 4 4 -0.1\n'
seed $t bad_number 'page 8 8\nmove 1 nan\n'

# Fonts: the font tests' fixtures (fontTools, which only Debian's python3 sees).
t=truetype_fuzz
mkdir -p "$out/$t" "$tmp/font"
/usr/bin/python3 -B tests/engine/font/font_fixtures.py make "$tmp/font" >/dev/null
for f in short_odd.ttf composite.ttf cmaps.ttf gsub_two.ttf collection.ttc; do
  cp "$tmp/font/$f" "$out/$t/"
done

# Fonts a book brings, as the font engine loads them: the font tests' composite and odd
# fonts, and fonts whose composites nest (tests/support/ttfchain.h writes the same): a few
# levels, past the engine's bound, and components shared at every level.
t=book_font_fuzz
mkdir -p "$out/$t"
for f in short_odd.ttf composite.ttf; do
  cp "$tmp/font/$f" "$out/$t/"
done
python3 -B - "$out/$t" <<'PY'
import struct, sys
def chain(n, shared=False):
    glyf = bytearray()
    loca = [0, 0]
    glyf += struct.pack(">hhhhhHH", 1, 100, 0, 500, 400, 3, 0) + b"\x01" * 4
    glyf += struct.pack(">4h4h", 100, 400, 0, -400, 0, 0, 400, 0)
    glyf += b"\0" * (-len(glyf) % 4)
    loca.append(len(glyf))
    for k in range(2, n + 1):
        glyf += struct.pack(">hhhhh", -1, 100, 0, 500, 400)
        parts = 2 if shared else 1
        for part in range(parts):
            glyf += struct.pack(">HHhh", 3 | (0x20 if part + 1 < parts else 0), k - 1, 0, 0)
        glyf += b"\0" * (-len(glyf) % 4)
        loca.append(len(glyf))
    glyphs = n + 1
    head = struct.pack(">IIIIHH16xhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 11, 1000,
                       100, 0, 500, 400, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhh8xhH", 0x10000, 800, -200, 0, 600, 100, 100, 500, 1, 0, 0,
                       0, glyphs)
    hmtx = struct.pack(">hh", 600, 100) * glyphs
    maxp = struct.pack(">IH13H", 0x10000, glyphs, 4, 1, 4, 1, 2, 0, 0, 0, 0, 0, 0, 2, min(n, 65535))
    sub = struct.pack(">7H", 4, 16 + 24, 0, 6, 4, 1, 2) + struct.pack(">3H", 0x41, 0x42, 0xFFFF)
    sub += struct.pack(">H", 0) + struct.pack(">3H", 0x41, 0x42, 0xFFFF)
    sub += struct.pack(">3H", (n - 0x41) & 0xFFFF, (1 - 0x42) & 0xFFFF, 1) + struct.pack(">3H", 0, 0, 0)
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    post = struct.pack(">I28x", 0x30000)
    fam = "Chain".encode("utf-16-be")
    name = struct.pack(">HHH6H", 0, 1, 18, 3, 1, 0x409, 1, len(fam), 0) + fam
    tables = [(b"cmap", cmap), (b"glyf", bytes(glyf)), (b"head", head), (b"hhea", hhea),
              (b"hmtx", hmtx), (b"loca", b"".join(struct.pack(">I", o) for o in loca)),
              (b"maxp", maxp), (b"name", name), (b"post", post)]
    out = struct.pack(">IHHHH", 0x10000, len(tables), 128, 3, len(tables) * 16 - 128)
    offset = 12 + 16 * len(tables)
    body = b""
    for tag, data in tables:
        padded = data + b"\0" * (-len(data) % 4)
        total = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        out += tag + struct.pack(">III", total, offset + len(body), len(data))
        body += padded
    return out + body
for name, font in (("chain3.ttf", chain(3)), ("chain20.ttf", chain(20)),
                   ("shared6.ttf", chain(6, True)), ("shared12.ttf", chain(12, True))):
    open(sys.argv[1] + "/" + name, "wb").write(font)
PY

# GSUB vertical forms: the layout tests' fixture fonts, and their GSUB tables bare.
t=gsub_vert_fuzz
mkdir -p "$out/$t" "$tmp/layout"
/usr/bin/python3 -B tests/engine/layout/core/layout_fonts.py make "$tmp/layout" >/dev/null
for f in vert vert11 plain; do
  cp "$tmp/layout/$f.ttf" "$out/$t/"
done
/usr/bin/python3 -B - "$tmp/layout" "$out/$t" <<'PY'
import sys
from fontTools.ttLib import TTFont
src, dst = sys.argv[1], sys.argv[2]
for name in ("vert", "vert11"):
    data = TTFont(src + "/%s.ttf" % name).reader["GSUB"]
    open(dst + "/%s.gsub" % name, "wb").write(data)
    open(dst + "/%s_cut.gsub" % name, "wb").write(data[:len(data) // 2])
PY

# GSUB features: the same two layout fonts' tables, and the font engine tests' font whose
# vertical forms sit under kana/JAN.
t=gsub_feature_fuzz
mkdir -p "$out/$t" "$tmp/fontengine"
/usr/bin/python3 -B tests/engine/model/font/font_engine_fixtures.py "$tmp/fontengine" >/dev/null
/usr/bin/python3 -B - "$tmp/layout" "$tmp/fontengine" "$out/$t" <<'PY'
import sys
from fontTools.ttLib import TTFont
layout, engine, dst = sys.argv[1], sys.argv[2], sys.argv[3]
for name in ("vert", "vert11"):
    data = TTFont(layout + "/%s.ttf" % name).reader["GSUB"]
    open(dst + "/%s.gsub" % name, "wb").write(data)
    open(dst + "/%s_cut.gsub" % name, "wb").write(data[:len(data) // 2])
open(dst + "/kana_jan.gsub", "wb").write(TTFont(engine + "/qxvert.ttf").reader["GSUB"])
PY

# Width tables: the width-table tests' texts (widths, vertical widths and default vertical
# metrics, NUL between them), with the range that must not be expanded code by code.
t=width_table_fuzz
seed $t list_and_range.txt '[32 [250 300] 40 42 500 ]'
seed $t huge_range.txt '[0 2147483647 500]'
seed $t all_three.txt '[10 [100 [1 2] 300]]\0[12 [1000 500 -880 900 450 -800] 20 21 700 350 -600]\0[-900 1100]'
seed $t bad.txt '[42 40 500]\0[1 2 3]'

# Layout resource files: the committed ones, cut short, behind the byte that picks the file.
t=layout_resources_fuzz
mkdir -p "$out/$t"
/usr/bin/python3 -B - engine/resources/Resource "$out/$t" <<'PY'
import sys
root, out = sys.argv[1] + "/", sys.argv[2] + "/"
def head(path, n):
    return b"\n".join(open(root + path, "rb").read().split(b"\n")[:n]) + b"\n"
seeds = {
    "en_pattern": (0, head("Hyphen/en.pattern", 200)),
    "en_pattern_nobom": (0, head("Hyphen/en.pattern", 50)[3:]),
    "en_exception": (1, head("Hyphen/en.pattern.exception", 100)),
    "de_pattern": (2, head("Hyphen/de.pattern", 200)),
    "blocks": (3, open(root + "GuessLanguage/Blocks.txt", "rb").read()),
    "en_model": (4, open(root + "GuessLanguage/en.txt", "rb").read()),
    "de_model": (5, open(root + "GuessLanguage/de.txt", "rb").read()),
    "short": (0, b"a1"),
}
for name, (sel, data) in seeds.items():
    open(out + name, "wb").write(bytes([sel]) + data)
PY

# XML parts: the SAX reader's event-table documents (first byte: refuse every n-th element)
# and small DOM documents of the form-data kind.
t=xml_sax_fuzz
mkdir -p "$out/$t"
seed $t skip '\x00<a><b x="1"><c/>t</b><d/></a>'
seed $t mixed '\x02<p>one<br/>two</p>'
seed $t cdata '\x01<p>a&amp;b<![CDATA[c]]>d</p>'
seed $t astral '\x03<r v="\xf0\xa0\x80\x80">\xf0\xa0\x80\x80</r>'
seed $t entity '\x00<!DOCTYPE r [<!ENTITY e "x">]><r>&e;</r>'
seed $t utf16 '\x00\xff\xfe<\x00r\x00/\x00>\x00'
# The writer's noted events: call programs (first byte: document options) of a document
# with attributes and texts of every kind, sorted attributes, escape mode, raw markup and
# attributes run into their element's name.
t=xml_tape_fuzz
mkdir -p "$out/$t"
seed $t plain '\x06\x00\x02\x02\x00\x04\x03aXc\x03\x06\x05\x07\x09\x04\x02\x01\x02\x01\x00'
seed $t sorted '\x01\x00\x00\x02\x01\x03\x02\x00\x03\x00\x01\x0a\x09\x01\x00'
seed $t escape '\x00\x00\x02\x04\x86\x06\x07\x08\x09\x0a\x0b\x01\x00'
seed $t raw '\x02\x00\x01\x09\x01\x00'
seed $t together '\x41\x00\x00\x02\x01\x03\x02\x00\x03\x00\x01\x0a\x09\x01\x00'
t=xml_dom_fuzz
mkdir -p "$out/$t"
seed $t form '<Form><Field>a</Field><Other x="1"/></Form>'
seed $t utf16 '\xff\xfe<\x00r\x00/\x00>\x00'
seed $t quotes '<?xml version="1.0"?><!-- c --><r a="/>"><![CDATA[<x>]]></r>'
seed $t escaped '<r>a\\000Cb</r>'

# Binary XML parts over the SXC tests' corpus schema, written by the sxc tool (SXC=path, else
# build/asan's); the first byte picks the reader (0 expansion, 1 SAX). Schemas: the corpus
# schema and two that fix structure costing no bytes (deep and wide).
t=sxc_decompress_fuzz
sxc=${SXC:-build/asan/tools/sxc/sxc}
mkdir -p "$out/$t" "$out/sxc_schema_fuzz"
sed -n '/R"(/,/)";/p' tests/engine/xml/sxc/sxc_corpus.cpp | sed '1s/.*R"(//; $d' >"$tmp/schema.txt"
"$sxc" schema "$tmp/schema.txt" "$tmp/corpus.bsg"
printf '<Doc ID="1"><Para>one</Para></Doc>\n' >"$tmp/a.xml"
printf '%s' '<Doc ID="-7" Name="n &amp; m"><Meta><Date>d</Date><Title>T</Title></Meta><Para Flag="true" Note="x">a<B>b</B>c<B></B>d</Para><Para>2</Para><Box ID="3" Scale="1e-07"><X>1.5</X><Y>-2</Y><W>4</W><Label>L</Label></Box><Shape ID="9"><Circle Scale="2">c</Circle></Shape><Shape ID="10"><Rect>r</Rect></Shape></Doc>' >"$tmp/b.xml"
printf '<Box ID="5"><X>0</X><Y>1e+300</Y></Box>\n' >"$tmp/c.xml"
python3 -c 'print("<Doc ID=\"2\">" + "".join("<Para>%s</Para>" % ("x" * 20000 if i == 0 else "p%d" % i) for i in range(30)) + "</Doc>")' >"$tmp/d.xml"
for n in a b c d; do
  "$sxc" compress "$tmp/corpus.bsg" "$tmp/$n.xml" "$tmp/$n.sxc"
  { printf '\x00'; cat "$tmp/$n.sxc"; } >"$out/$t/expand_$n"
  { printf '\x01'; cat "$tmp/$n.sxc"; } >"$out/$t/sax_$n"
done
{ printf '\x01'; head -c 40 "$tmp/b.sxc"; } >"$out/$t/sax_cut"
t=sxc_schema_fuzz
cp "$tmp/corpus.bsg" "$out/$t/corpus.bsg"
printf 'elem a a 7 2 2\nchildren a a\nroot a\n' >"$tmp/deep.txt"
printf 'elem a a 7 1 1\nelem b b 7 50000000 50000000\nchildren a b\nroot a\n' >"$tmp/wide.txt"
printf 'attr x x int optional\nelem p Page text 1 1 mixed\nelem d Document text 0 -1\nseq s 0 -1\nchoice c 1 1\nall g 0 1\nattrs p x\nchildren p s\nchildren s c g\nchildren c d\nchildren g d\nroot p d\n' >"$tmp/groups.txt"
for n in deep wide groups; do "$sxc" schema "$tmp/$n.txt" "$out/$t/$n.bsg"; done

# Images: one small file per decoder, made by ffmpeg's test source as the decoder tests do,
# a grey TIFF large enough for the index path, and a truncated PNG.
t=image_decoders_fuzz
mkdir -p "$out/$t"
for f in png jpg gif bmp tif; do
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=24x16 -frames:v 1 "$out/$t/small.$f"
done
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=80x80 -frames:v 1 -pix_fmt gray \
  "$out/$t/grey.tif"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=24x16 -frames:v 1 -pix_fmt pal8 \
  "$out/$t/palette.bmp"
head -c 100 "$out/$t/small.png" >"$out/$t/cut.png"

# Chat store files: written by the sqlite3 shell (not by the store), with links that point
# nowhere, text where numbers belong, a view in a table's place, and bytes that are no database.
t=chat_store_fuzz
mkdir -p "$out/$t"
rm -f "$out/$t"/*.sqlite
sqlite3 "$out/$t/rows.sqlite" "PRAGMA page_size=512;
  CREATE TABLE QXMessageItem(id INTEGER PRIMARY KEY, fromJID TEXT, type INTEGER, sendTime REAL,
                             sysmessage INTEGER, coursemessage INTEGER);
  CREATE TABLE QXSysMessageItem(id INTEGER PRIMARY KEY, roomJID TEXT, skip INTEGER, state INTEGER,
                                messageinfo INTEGER);
  CREATE TABLE QXCourseMessageItem(id INTEGER PRIMARY KEY, title TEXT);
  INSERT INTO QXSysMessageItem VALUES(1, 'r@conf', 0, 0, 1);
  INSERT INTO QXCourseMessageItem VALUES(1, 'course');
  INSERT INTO QXMessageItem VALUES(1, 'a@x', 1, 1.7e9, 1, NULL), (2, 'b@x', 'ten', 'later', 99, 1),
                                  (3, NULL, 10, NULL, NULL, 1);"
sqlite3 "$out/$t/view.sqlite" "PRAGMA page_size=512; CREATE VIEW QXUserItem AS SELECT 1 AS id;"
sqlite3 "$out/$t/oldschema.sqlite" "PRAGMA page_size=512;
  CREATE TABLE QXDialogueItem(id INTEGER PRIMARY KEY, fromJID TEXT, unread TEXT, extra BLOB);
  INSERT INTO QXDialogueItem VALUES(9223372036854775806, 'a@x', 'x', x'00ff');"
seed $t notadb.sqlite 'SQLite format 3\0000\0377\0377garbage'

# Exam questions and status files: the exam tests' generator.
python3 -B tests/libs/business_model/assessment/make_question_sets.py replies "$out/exam_reply_fuzz"
python3 -B tests/libs/business_model/assessment/make_question_sets.py status "$out/exam_status_fuzz"
python3 -B tests/libs/business_model/assessment/make_question_sets.py practice "$out/practice_reply_fuzz"
python3 -B tests/libs/business_model/assessment/make_question_sets.py lists "$out/list_reply_fuzz"
python3 -B tests/libs/business_model/assessment/make_qa_seeds.py replies "$out/qa_reply_fuzz"
python3 -B tests/libs/business_model/assessment/make_qa_seeds.py status "$out/survey_status_fuzz"

# E-book platform replies: the loopback server's fixtures for both of its routes.
for t in nuvra_reply_fuzz nuvra_sdk_fuzz; do
  mkdir -p "$out/$t"
  for f in tests/fixtures/server/nuvra/*.xml tests/fixtures/server/nuvracms/*.xml; do
    cp "$f" "$out/$t/$(basename "$(dirname "$f")")_$(basename "$f")"
  done
  seed $t html.xml '<html><body><p>500</p></body></html>'
  seed $t doctype.xml '<!DOCTYPE r [<!ENTITY a "x">]><r><token>&a;</token></r>'
done
seed nuvra_sdk_fuzz endtime.txt '2099-12-31 15:00:00'

# Courseware packages: the download tests' generator, the small and the hostile ones.
t=course_package_fuzz
mkdir -p "$out/$t" "$tmp/pkg"
python3 -B tests/libs/business_model/content/make_packages.py "$tmp/pkg"
for f in nested dirs noscorm nohref outhref dotdot abs backslash blocked; do cp "$tmp/pkg/$f.zip" "$out/$t/"; done
head -c 3000 "$tmp/pkg/video.mp4" >"$out/$t/video.mp4"
head -c 200 "$tmp/pkg/nested.zip" >"$out/$t/cut.zip"

# Recommendation and search replies: their fixtures.
t=search_reply_fuzz
mkdir -p "$out/$t"
for f in tests/fixtures/server/201*.xml tests/fixtures/server/22[012]*.xml; do cp "$f" "$out/$t/"; done

# Graphic units and controls: the subtree tests' documents, behind the byte that picks the
# format version (bit 0: 1.1) and the log (bit 1).
t=graphic_units_fuzz
seed $t texts '\x00<Units><Text ID="3" Name="n" Invisible="true" Alpha="0.5"/><Text ID="3"/><Text/></Units>'
seed $t annot '\x03<Units><Text ID="1"><Annot Type="Stamp" Creator="me" Flag="3" LastModDate="d"><Remark>r</Remark><Galleries><Attachment>a.bin</Attachment><Signature>7</Signature></Galleries></Annot><Annot/><Actions/></Text></Units>'
seed $t custom '\x01<Units><Text ID="1"><CustomObject AppName="a" AppVersion="1"><Property Type="t" Data="d"/></CustomObject><CustomObject AppName="b" AppVersion="2"/></Text></Units>'
seed $t controls '\x03<Units><Button ID="1" Width="2" Height="3" Disabled="true" StyleName="s" PromptText="p"><Caption><TextObj/></Caption><Border/><Background/></Button><Button ID="2" Width="0" Height="1"><Caption/></Button><Button ID="4" Width="1" Height="1"/></Units>'
seed $t radios '\x02<Units><RadioGroup ID="10" Width="5" Height="5" Binding="f:/a"><Caption/><Radio ID="11" Width="1" Height="1"><Caption/></Radio><Radio ID="11" Width="0" Height="1"><Caption/></Radio></RadioGroup><RadioGroup ID="20" Width="5" Height="5"><Caption/></RadioGroup></Units>'

# Part schema trees: main entry, signature, document, page, resource, forms, structure root
# and style table parts, behind the byte that picks the version (mod 3), the M subset (bit 2),
# the log (bit 3) and the part kind (bits 4-6: 0 main, 1 signature, 2 version pass,
# 3 document, 4 page, 5 resource, 6 forms, 7 structure root or, with bit 1, style table).
t=main_entry_trees_fuzz
seed $t document_actions '\x32<Document><CommonData><MaxUnitID>1</MaxUnitID><PageArea><PhysicalBox>0 0 1 1</PhysicalBox><ApplicationBox>0 0 1 1</ApplicationBox></PageArea></CommonData><Pages><PageSet Count="1"/></Pages><Outlines><OutlineElem Title="a"><Actions><HighlightMode>None</HighlightMode><Action Event="Click"><Goto><Dest Type="XYZ" PageID="4" Left="1"/></Goto><GotoR NewWindow="true"><File>b.ktvf</File><Dest Type="Fit"/></GotoR></Action></Actions></OutlineElem></Outlines><Actions><Action Event="DO"><URI URI="http://example.org/" Base="b"/><Launch OSType="Linux"><File>x</File><Parameters>-y</Parameters></Launch><Sound Volume="50"><Sound>3</Sound></Sound><Movie><Movie>4</Movie><Operator>Play</Operator></Movie></Action></Actions></Document>'
seed $t document12 '\x32<Document><CommonData><MaxUnitID>9</MaxUnitID><PageArea><PhysicalBox>0 0 210 297</PhysicalBox><ApplicationBox>0 0 210 297</ApplicationBox><ContentBox>0 0 1 1</ContentBox></PageArea><PublicRes>r.xml</PublicRes><TemplatePage ID="3" BaseLoc="t.xml" ZOrderType="Background"/><PreferredReadingMode DefaultType="Reflow"><ReadingMode ScreenSize="Small" Type="Fixed"/></PreferredReadingMode></CommonData><Pages><PageSections><PageSection Title="a" PageSeqBegin="1" PageSeqEnd="2"/></PageSections><PageSet Count="2" Template="3"><Page ID="1" BaseLoc="p.xml"/><PageSet Count="1"><Page ID="2" BaseLoc="q.xml"/></PageSet></PageSet></Pages><Outlines><OutlineElem Title="x"><TextColor Value="1 2 3"/><TextStyle>1</TextStyle><OutlineElem Title="y"/></OutlineElem></Outlines><Forms>f.xml</Forms><StructureRoot>s.xml</StructureRoot><Extension><ExtPart PartID="p" Name="n" Version="1"><Data>d.bin</Data></ExtPart></Extension></Document>'
seed $t main10 '\x00<__main Version="1.0" PhysicalModel="zpr" SubsetType="KTVF_A"><DocBody><DocRoot>d.xml</DocRoot><DocInfo><DocID>00</DocID><ModifierInfo/></DocInfo></DocBody></__main>'
seed $t main12 '\x02<__main Version="1.2" PhysicalModel="ZPR" SubsetType="KTVF_Full"><RevisionTrack><DocRevision PhysicalSeqNumber="1" RevisionNumber="1"/></RevisionTrack><DocBody><DocRoot>Doc_0/Document.xml</DocRoot><DocInfo><DocID>0123456789abcdef0123456789abcdef</DocID><Title>t</Title><CreatorInfo><Creator>c</Creator><CreationDate>2026-01-01</CreationDate><Version>1</Version></CreatorInfo><ModifierInfo><Modifier>m</Modifier><ModDate>d</ModDate><Version>2</Version></ModifierInfo><CustomInfo ItemName="a" ItemValue="b"/><Metadata>m.xml</Metadata></DocInfo></DocBody></__main>'
seed $t page11 '\x40<Page Template="1 2"><Area><PhysicalBox>0 0 1 1</PhysicalBox><ApplicationBox>0 0 1 1</ApplicationBox></Area><PageRes>r.xml</PageRes><Content><CustomTag/><Layer Type="Body" DrawParam="3"><CustomTag ID="1"/><PageBlock ID="2" Boundary="0 0 5 5"><PageObject BaseRef="5" Boundary="0 0 1 1" CTM="1 0 0 1 0 0"><Clips><Area PageObject="6"/></Clips></PageObject><PageBlock ID="3"/></PageBlock></Layer></Content></Page>'
seed $t page12 '\x47<Page><Content><Layer><PageBlock ID="1"><PageObject ID="2" BaseRef="5"/></PageBlock></Layer></Content><TimeLine><Animation RefIDList="2" Trigger="Auto"><SetAnimation AttributeName="Alpha" To="0" Begin="1s"/><MotionAnimation Path="M 0 0" RotateType="Auto"/></Animation></TimeLine></Page>'
seed $t resource12 '\x53<Res BaseLoc="Res"><ColorSpaces><ColorSpace ID="1" Type="RGB"><Palette Count="1"><CV>1 2 3</CV></Palette></ColorSpace></ColorSpaces><DrawParams><DrawParam ID="2" Relative="1"><FillColor Value="1 2 3"/><Width>1</Width><Cap>1</Cap><Dash>0 1 2</Dash></DrawParam></DrawParams><Fonts><EmbeddedFontCluster ID="3" BaseLoc="a.efc"/><Font ID="4" FontName="Sans" Encoding="UCS-2"><EmbeddedFont><Base FontName="Sans"/><FontFileEx BaseRef="3" Index="1"/></EmbeddedFont><WidthTable DefaultWidth="500"><Widths>[32 [278 278]]</Widths></WidthTable><FontDescriptor FixedPitch="false" Serif="true"/></Font><Font ID="4" FontName="Dup"/></Fonts><Texts><Text ID="5" Name="t"/></Texts><Images><ImageFileCluster ID="6" BaseLoc="i.ifc"/><Image ID="7"/></Images><Functions><Function ID="8" Name="f"><Expression>[1 2]</Expression></Function></Functions><Scripts><Script ID="9" LanguageType="JavaScript"><Include RefID="8"/><Code>x</Code></Script></Scripts></Res>'
seed $t signature '\x12<BinarySignature ID="1"><DigestMethod>SHA-1</DigestMethod><DigestValue>AA==</DigestValue><SignatureMethod>RSA</SignatureMethod><SignatureValue>AQ==</SignatureValue><CertificationType>X509</CertificationType><CertificationData>Ag==</CertificationData><RelatedList><RelatedPage>1</RelatedPage><RelatedPage>2</RelatedPage><RelatedAnchor>a</RelatedAnchor></RelatedList><ExtData>x</ExtData></BinarySignature>'
seed $t version_pass '\x22<__main Version="1.1" PhysicalModel="ZPR" SubsetType="KTVF_M"><DocBody/></__main>'
seed $t units12 '\x53<Res BaseLoc="Res"><Texts><Text ID="1" Font="2" Size="10"><CGTransform CodePosition="0"><Glyphs>[7]</Glyphs><AdvancedPosition>[1]</AdvancedPosition></CGTransform><TextCode x="1" UnderLine="true">ab<Kerning>-5</Kerning>cd</TextCode></Text></Texts><Paths><Path ID="2"><Actions><Action Event="CLICK"><Region><Area Start="0 0"><Line>1 1</Line><CubicBezier Point3="2 2"/></Area></Region><RunScript><Script>9</Script></RunScript><GotoR><File>f</File><Dest Type="Fit" PageID="3"/></GotoR></Action></Actions><Start>0 0</Start><Line>1 1</Line><Close>true</Close><Rect>0 0 1 1</Rect><Ellipse Center="1 1" Radius="2"/></Path></Paths><Images><Image ID="3"><Data><ImageFile>i.png</ImageFile><ImageFileEx BaseRef="1" Index="0" ColorSpace="2"/></Data></Image></Images><Shadings><AxialShd ID="4" StartPoint="0 0" EndPoint="1 1"><ColorSpace>1</ColorSpace><StartColor Value="1 2 3"/><EndColor Index="1"/></AxialShd><RadialShd ID="5"><ColorSpace>1</ColorSpace><Ellipse Center="0 0" Radius="1"><Color/></Ellipse></RadialShd><TriShd ID="6"><ColorSpace>1</ColorSpace><Point Pos="0 0"><Color/></Point></TriShd></Shadings></Res>'
seed $t form_actions12 '\x53<Res BaseLoc="Res"><Paths><Path ID="1"><Actions><Action Event="CLICK"><Submit Type="WebService"><URI>http://example.org/s</URI><Fields>a</Fields><Fields/></Submit><Reset><Fields>a</Fields></Reset><Reset/></Action></Actions><Start>0 0</Start></Path></Paths></Res>'
seed $t content_units12 '\x53<Res BaseLoc="Res"><Patterns><Pattern ID="1" Width="1" Height="1"><CellContent CellWidth="1" CellHeight="1"><Layer><PageBlock ID="2"/></Layer></CellContent></Pattern></Patterns><Media><Audio ID="3" Type="a" IconType="Speaker"><File>a</File></Audio><Video ID="4" Type="v"><File>v</File><Poster><Image>1</Image></Poster><Border><BC Index="1"/></Border></Video></Media><Tables><Table ID="5" Width="1" Height="1" GridV="1" GridH="1"><TableInfo><Header Width="1" Height="1" X="0" Y="0"/></TableInfo><Content/><Row StartGridH="0"><Cell StartGridV="0"><Spans><Span Width="1" Height="1"/><SpanEx Width="1" Height="1" X="0" Y="0"/></Spans><Content><Layer><PageBlock ID="6"><PageBlock ID="7"/></PageBlock></Layer></Content></Cell></Row></Table></Tables><CompositeGraphicUnits><CompositeGraphicUnit ID="8" Width="1" Height="1"><Mask><AlphaArray Width="1" Height="1" BitsPerChannel="8" Data="a"/></Mask><Content/></CompositeGraphicUnit></CompositeGraphicUnits></Res>'
seed $t controls12 '\x53<Res BaseLoc="Res"><Controls><TextField ID="1" Width="1" Height="1" Binding="/a" UIBoundary="0 0 1 1" MaxChars="3"><Caption><TextObj ID="2" BaseRef="3"/></Caption><Border><Top LineWidth="1"/></Border><Background><Color Index="1"/></Background><TextStyle Font="f" Size="1"/></TextField><RadioGroup ID="4" Width="1" Height="1" Binding="/r"><Caption/><Radio ID="5" Width="1" Height="1" UIBoundary="0 0 1 1" Pos="0 0" Value="a"><Caption/></Radio><Radio ID="6" Width="1" Height="1"><Caption/></Radio></RadioGroup><DropdownList ID="7" Width="1" Height="1" Binding="/d" UIBoundary="0 0 1 1"><Caption/><Items ItemHeight="1"><Item ItemText="x"/></Items></DropdownList><ListBox ID="8" Width="1" Height="1" Binding="/l" UIBoundary="0 0 1 1"><Caption/><Items ItemHeight="1"/></ListBox></Controls></Res>'
seed $t forms11 '\x61<Forms><Form ID="1" Name="f"><DataSchema>s.xsd</DataSchema><DefaultFormData>d.xml</DefaultFormData></Form><Form ID="2"/><ControlStyle Name="s"><Border Appearance="Inset"><Left Type="Dash"/></Border><Background><Shading>3</Shading></Background><UIBorder/><UIBackground/><TextStyle Font="f" Size="2"/></ControlStyle></Forms>'
seed $t structure12 '\x71<StructureRoot><Styles>s.xml</Styles><Story Name="m"><Section Name="1"><SubSection Name="1.1"><SubSection Name="1.1.1"><Paragraph StyleID="1"><Fragment PageID="1"><Piece Type="Text" AlternativeText="a"><AdvAttr Ascent="1"><CombineLines LineCount="2"/></AdvAttr><ReferenceObjList><ReferenceObj RefIDList="1 2"/></ReferenceObjList><ReferenceBlockList>1 2</ReferenceBlockList></Piece><Marker Type="Page" Value="1"/><RubyGroup><Ruby><GuideText><ReferenceObj/></GuideText><Base><ReferenceObj/></Base></Ruby></RubyGroup></Fragment></Paragraph></SubSection></SubSection></Section><Section/></Story></StructureRoot>'
seed $t styles12 '\x77<StyleTable><PieceStyle ID="1" Type="Text" Base="0"><Text><Color>0 0 0</Color><Indent>1</Indent></Text><Font><Name>a</Name><Size>1</Size><Encoding>e</Encoding></Font><Background><BgImage>b.png</BgImage></Background><Margin><Left>1</Left></Margin></PieceStyle><PieceStyle/></StyleTable>'

# Player inputs: the first byte is 1 for a file the facade chose, 0 for an address.
t=player_input_fuzz
seed $t http '\x00http://127.0.0.1:8080/files/a.mp4?x=1&sid=2'
seed $t https '\x00HTTPS://learn.example.com/v/b.3mv'
seed $t file_url '\x00file:///etc/passwd'
seed $t concat '\x00concat:/a.mp4|/b.mp4'
seed $t local '\x01/data/Documents/rvq/download/ware.mp4'
seed $t local_relative '\x01ware.mp4'

# 3mv courseware: small files from mk3mv (a build holding tools/mk3mv: MK3MV=path, else
# build/asan's), one with a moved index, and cut or crafted headers.
t=threemv_fuzz
mk3mv=${MK3MV:-build/asan/tools/mk3mv/mk3mv}
mkdir -p "$out/$t"
"$mk3mv" "$out/$t/av.3mv" --seconds 1 --size 32x24 --keyint 10
"$mk3mv" "$out/$t/video.3mv" --seconds 1 --size 16x16 --keyint 5 --no-audio
"$mk3mv" "$out/$t/audio.3mv" --seconds 1 --no-video
"$mk3mv" "$out/$t/long_index.3mv" --seconds 6 --fps 25 --size 16x16 --keyint 1 --no-audio
head -c 1100 "$out/$t/av.3mv" >"$out/$t/cut.3mv"
seed $t version0 '\x20\x00\x00\x00\x10\x00\x00\x00\x01\x00\x19\x00\x10\x00\x10\x00\x02\x00\x01\x00\x40\x1f\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00'

# Stanzas as a server sends them: one-to-one and room messages with the system's own elements,
# both delay stamps, room presences, and a cut stream.
t=xmpp_stanza_fuzz
seed $t chat.xml "<message type='chat' from='bob@localhost/r1' to='alice@localhost' id='m1'><body>hi</body><userinfo xmlns='xmpp:tolvane' id='7' icon='i.png' name='Bob'/></message>"
seed $t room_delay.xml "<message type='groupchat' from='r@conference.localhost/bob' id='g1'><body>all</body><delay xmlns='urn:xmpp:delay' stamp='2026-12-14T01:00:00Z'/><x xmlns='jabber:x:delay' stamp='20261214T01:00:00'/></message>"
seed $t share.xml "<message type='chat' id='s1'><browseitem xmlns='xmpp:tolvane:share' id='3' flag='course' title='T' model='0'/><imageitem xmlns='xmpp:tolvane:image' url='u' thumb_url='t' isVertical='1'/></message>"
seed $t presences.xml "<presence from='r@conference.localhost/alice@localhost' type='unavailable'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='none'/><status code='110'/></x></presence><presence from='r@train.localhost' type='error'><error type='auth'><not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>"
seed $t mixed_cut.xml "<iq type='result' id='q1' from='r@conference.localhost'/><message id='a&amp;b'><body>&lt;x&gt;</body></message><message><body>cut"

# Incoming messages as the intake reads them: the sender's hints, room history with both
# stamp forms, one system notice per code (names that look like formats), error and server.
t=intake_readers_fuzz
seed $t chat_userinfo.xml "<message type='chat' from='bob@localhost/x' id='o1'><body>hello</body><userinfo xmlns='xmpp:tolvane' id='0b0b0b0b-0000-4000-8000-00000000b0b0' name='Bob' icon='http://pics/bob.png'/></message>\n"
seed $t error_and_server.xml "<message type='error' from='bob@localhost'/><message from='localhost'><body>x</body></message>\n"
seed $t room_history.xml "<message type='groupchat' from='r@conference.localhost/alice@localhost' id='g1'><body>mine</body><userinfo id='c1' name='Alice'/><delay xmlns='urn:xmpp:delay' stamp='2026-12-14T02:00:00.250+08:00'/></message>\n<message type='groupchat' from='r@conference.localhost/bob@localhost'><body>old</body><x xmlns='jabber:x:delay' stamp='20261214T02:00:00'/></message>\n"
seed $t system_100.xml "<message type='chat' from='admin@localhost/s' id='s100'><custom_content><no>100</no><Invite from='王五' fromid='u5'><Room key='k' id='7' name='读书会' jid='r7@conference.localhost' pwd='p'/></Invite></custom_content></message>\n"
seed $t system_101.xml "<message type='chat' from='admin@localhost/s' id='s101'><custom_content><no>101</no><Apply from='赵六' fromid='u6'><Room id='7' name='读书会'/><Content>请通过</Content></Apply></custom_content></message>\n"
seed $t system_200.xml "<message type='chat' from='admin@localhost/s' id='s200'><custom_content><no>200</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"
seed $t system_201.xml "<message type='chat' from='admin@localhost/s' id='s201'><custom_content><no>201</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"
seed $t system_202.xml "<message type='chat' from='admin@localhost/s' id='s202'><custom_content><no>202</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"
seed $t system_203.xml "<message type='chat' from='admin@localhost/s' id='s203'><custom_content><no>203</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"
seed $t system_204.xml "<message type='chat' from='admin@localhost/s' id='s204'><custom_content><no>204</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"
seed $t system_205.xml "<message type='chat' from='admin@localhost/s' id='s205'><custom_content><no>205</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"
seed $t system_206.xml "<message type='chat' from='admin@localhost/s' id='s206'><custom_content><no>206</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"
seed $t system_207.xml "<message type='chat' from='admin@localhost/s' id='s207'><custom_content><no>207</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"
seed $t system_999.xml "<message type='chat' from='admin@localhost/s' id='s999'><custom_content><no>999</no><Notify from='%@ %2\$@' fromid='u9'><Room id='7' key='k' name='读书会' jid='r7@conference.localhost' pwd='p'/></Notify></custom_content></message>\n"

# Received chat messages: each share and picture element, the vertical flag's spellings, a
# wrong namespace, characters written as references, and a cut stanza.
t=chat_message_fuzz
seed $t text.xml "<message type='chat' from='bob@localhost/r' id='m1'><body>hi</body><userinfo xmlns='xmpp:tolvane' id='7' name='Bob' icon='i.png'/></message>"
seed $t course.xml "<message type='groupchat' from='r@conference.localhost/bob' id='c1'><userinfo xmlns='xmpp:tolvane' id='7' name='Bob' icon='i.png'/><browseitem xmlns='xmpp:tolvane:share' model='0' title='Fire &amp; drill' desc='d' icon='http://h/t.png' id='c-42' flag='course'/></message>"
seed $t question.xml "<message type='chat' id='q1'><qaitem xmlns='xmpp:tolvane:qa' qaname='Bob B' question='为什么?' qaimage='http://h/q_s.png' id='q-7'/></message>"
seed $t pictures.xml "<message type='chat' id='p1'><imageitem xmlns='xmpp:tolvane:image' vertical='true' url='http://h/p.jpg' thumb_url='http://h/p_s.jpg'/></message><message id='p2'><imageitem xmlns='xmpp:tolvane:image' vertical='Yes'/></message><message id='p3'><imageitem xmlns='xmpp:tolvane:image' vertical='0' url=''/></message>"
seed $t odd.xml "<message id='w'><browseitem xmlns='other' title='t'/><qaitem question='no namespace'/><imageitem xmlns='xmpp:tolvane:image' url='a&#9;b&#10;c'/></message><message><body>cut"

# Peers' chat pictures: small PNG, JPEG and GIF from ffmpeg's test source, a cut PNG and a GIF
# header claiming a huge screen.
t=chat_picture_fuzz
mkdir -p "$out/$t"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=24x16 -frames:v 1 "$out/$t/small.png"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=16x24 -frames:v 1 "$out/$t/high.jpg"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=20x12 -frames:v 1 -pix_fmt pal8 "$out/$t/anim.gif"
head -c 100 "$out/$t/small.png" >"$out/$t/cut.png"
seed $t huge_header.gif 'GIF89a\xff\xff\xff\xff'

# Stored book paths: every FilePath of the older book store's fixture rows.
t=book_paths_fuzz
mkdir -p "$out/$t"
sqlite3 "$tmp/books.sqlite" ".read iphone/Resources/BookDatabase_v1_0.sql" \
  ".read tests/iphone/Nuvra/Classes/Database/oldstore/rows.sql"
sqlite3 "$tmp/books.sqlite" "SELECT FileID, FilePath FROM FileInfo WHERE FilePath IS NOT NULL" |
  while IFS='|' read -r id p; do printf '%s' "$p" >"$out/$t/path_$id"; done
seed $t documents_abs.txt '/var/mobile/Documents/books/a.pdf'
seed $t caches_abs.txt '/var/mobile/Library/Caches/OnlineShop/b.EPUB'

# Shelf category passwords: hash texts of "123456" and of other digits, broken ones, clear
# digits as an older store kept them.
t=shelf_password_fuzz
mkdir -p "$out/$t"
for spec in 'right 123456 1000' 'other 654321 1000' 'one_round 123456 1'; do
  set -- $spec
  python3 -B -c 'import hashlib,sys; s=bytes(range(16)); n=int(sys.argv[2]); h=hashlib.pbkdf2_hmac("sha256", sys.argv[1].encode(), s, n); sys.stdout.write("pbkdf2-sha256$%d$%s$%s" % (n, s.hex(), h.hex()))' "$2" "$3" >"$out/$t/$1"
done
head -c 40 "$out/$t/right" >"$out/$t/cut"
seed $t clear '123456'
seed $t huge_count 'pbkdf2-sha256$99999999999$00$00'

# Shelf book paths: the shelf fixture's FilePath values and names that try to leave.
t=shelf_book_path_fuzz
mkdir -p "$out/$t"
grep -o "'[^']*\\.epub'" tests/iphone/Nuvra/Classes/LocalBookStore/shelf_rows.sql | tr -d "'" |
  while read -r p; do printf '%s' "$p" >"$out/$t/$(printf '%s' "$p" | tr -c 'a-z0-9' _)"; done
seed $t link out.epub
seed $t parent '..'
seed $t absolute '/etc/passwd'
seed $t newline 'a\nb.epub'

# Download items and completed lists, written by Python's plistlib.
python3 -B fuzz/iphone/Nuvra/Libs/PLOV_Libs/make_item_corpus.py "$out/item_file_fuzz"

# Book covers: the library row tests' JPEG and PNG covers (small, wide, tall) and the bytes
# they refuse, written by that test binary (LIBRARY_TEST=path, else build/asan's).
t=book_cover_fuzz
library_test=${LIBRARY_TEST:-build/asan/tests/iphone/Nuvra/Classes/ZezizeMainView/iphone_Nuvra_Classes_ZezizeMainView_test}
mkdir -p "$out/$t"
QX_COVER_SEEDS="$PWD/$out/$t" "$library_test" --gtest_filter='BookCoverDecoding.*' >/dev/null

# Chat message texts: emoji codes of the bundle's map, brackets out of order, composed emoji.
t=message_view_fuzz
mkdir -p "$out/$t"
seed $t codes.txt '你好[微笑]hello[撇嘴][未知]'
seed $t brackets.txt ']x[微笑]x[[微笑]['
seed $t composed.txt '\xf0\x9f\x98\x80a\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd1\xe2\x83\xa3\xe2\xad\x90e\xcc\x81'
seed $t long_line.txt 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa[微笑][微笑]'
seed $t bad_utf8.txt 'a\xff\xfe[\xc3]\xed\xa0\x80b'

# Cluster images behind the bit-count byte: the image unit tests' cluster.
python3 -B tests/engine/page/units/image_fixtures.py --fuzz-corpus "$out/tiny_image_fuzz"

# Path units' abbreviated data: the path tests' rows.
t=path_abbr_fuzz
seed $t square 'S 0 0 L 10 0 L 10 10 C'
seed $t no_start 'L 10 10'
seed $t partial 'S 0 0 L 5 5 Q 1'
seed $t no_blanks 'S10 20L30 40'
seed $t comma 'S 1,2'
seed $t tab_number 'S 0\t0 L 1 1'
seed $t tab_letter 'S 0 0\tL 1 1'
seed $t missing_end 'S 0 0 L 5'
seed $t letter_as_number 'S 0 0 L C'
seed $t empty_rect 'R 0 0 0 5'
seed $t eccentric 'E 5 5 2 1.5 0'
seed $t arc_meets 'S 0 0 A 5 5 0 0 1 0 0'
seed $t arc_small_radii 'S 0 0 A 1 1 0 0 1 10 0'
seed $t arc_after_curve 'S 0 0 Q 0 10 10 10 A 5 5 0 0 1 20 10'
seed $t curves 'S 1 1 B 1 5 5 5 5 1 M 8 8 L 9 9 C'
seed $t overflow 'S 0 0 L 9e308 1'
seed $t wide_char 'S 0 0 \xc5\x4c 5 5'

# Reading data of KTVF books: the annotation XML tests' documents and the tricks they try.
t=reading_data_fuzz
hdr='<?xml version="1.0" encoding="UTF-8"?>\n'
ref='<RefContent><SegmentReference><Start ObjID="5" PageNum="12" ObjElemIndex="0" ParaIndex="3" ElemIndex="14"></Start><End ObjID="5" PageNum="12" ObjElemIndex="0" ParaIndex="3" ElemIndex="40"></End></SegmentReference></RefContent>'
seed $t six_kinds "$hdr"'<ReadingData Version="1"><Bookmark CreateTime="2024-05-06T07:08:09" Author="Li" PageNum="12" ParaIndex="3" ElemIndex="0"><Content>Chapter</Content></Bookmark><Note CreateTime="t" Author="Li" PageNum="12" Position="210.50 388.00" ParaIndex="3" ElemIndex="7" LastModeTime="t"><Content>a note</Content></Note><Highlight CreateTime="t" Author="" Color="255 239 113">'"$ref"'</Highlight><UnderLine CreateTime="t" Author="" Color="255 0 0" Style="Solid" Width="1.5">'"$ref"'</UnderLine><DeleteLine CreateTime="t" Author="" Color="255 0 0" Style="Dash" Width="1">'"$ref"'</DeleteLine><Freehand CreateTime="t" Author="" PageNum="12" Color="0 96 255" Width="2"><Points>101.25 300.00 102.50 301.75</Points></Freehand></ReadingData>\n'
seed $t empty "$hdr"'<ReadingData Version="1"/>\n'
seed $t indented '<ReadingData>\n  <Bookmark PageNum="4">\n    <Content>b</Content>\n  </Bookmark>\n</ReadingData>\n'
seed $t postion '<ReadingData><Note Postion="1 1"><!-- c --><Content>a<!-- c -->b</Content></Note><FreeLine><Points>1 2 3</Points></FreeLine></ReadingData>'
seed $t two_roots '<r><ReadingData><Bookmark PageNum="1"/></ReadingData><ReadingData><Bookmark PageNum="2"/></ReadingData></r>'
seed $t entity '<!DOCTYPE ReadingData [<!ENTITY x SYSTEM "file:///etc/hostname">]><ReadingData><Bookmark><Content>&x;</Content></Bookmark></ReadingData>'
seed $t namespace '<ReadingData xmlns="urn:x"><Bookmark PageNum="1"/></ReadingData>'
seed $t cdata '<ReadingData><Bookmark><Content><![CDATA[<x>]]></Content></Bookmark><Highlight Color="a b c"/></ReadingData>'

# Font name tables: the font wrapper tests' crafted fonts.
t=zfont_name_fuzz; mkdir -p "$out/$t"
/usr/bin/python3 -B tests/NuvraKit/Source/Shared/zfont_fixtures.py "$out/$t" >/dev/null

# Q&A pictures: small PNG, JPEG and GIF from ffmpeg's test source, wide and tall, and a PNG
# header claiming 20000 x 20000 (the viewer tests' generator).
t=picture_fit_fuzz
mkdir -p "$out/$t"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=44x10 -frames:v 1 "$out/$t/wide.png"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=10x15 -frames:v 1 "$out/$t/tall.jpg"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=20x12 -frames:v 1 -pix_fmt pal8 "$out/$t/small.gif"
python3 -B tests/iphone/Classes/hugepng.py "$out/$t/huge_header.png" 20000 20000

# Offline page cache records: a page, a redirect, and broken ones (the cache tests' layout).
t=cached_page_fuzz; mkdir -p "$out/$t"
python3 -B - "$out/$t" <<'PY'
import struct, sys, os
def text(s): b = s.encode(); return struct.pack('<I', len(b)) + b
def headers(rows): return struct.pack('<I', len(rows)) + b''.join(text(n) + text(v) for n, v in rows)
def record(key, status, body, redirect=None):
    b = b'VWCD' + struct.pack('<I', 1) + text(key) + struct.pack('<I', status) + text('OK')
    b += headers([('Content-Type', 'text/html')]) + text(key) + text(body)
    if redirect is None: return b + b'\0'
    return b + b'\1\0' + text(redirect) + headers([('Host', '127.0.0.1')])
d = sys.argv[1]
page = record('http://h/page?a=1', 200, '<title>p</title>')
seeds = {'page': page, 'redirect': record('http://h/r', 302, '', 'http://h/page?a=1'),
         'bad_magic': b'XXXX' + page[4:], 'cut': page[:-5], 'trailing': page + b'x',
         'huge_count': b'VWCD' + struct.pack('<I', 1) + struct.pack('<I', 0xffffffff)}
for name, data in seeds.items():
    open(os.path.join(d, name), 'wb').write(data)
PY

# PDF books: the PDF tests' generator (cairo books with outlines, a raw writer's crop boxes and
# an unembedded face, a qpdf-encrypted copy), written by its seed program (TESTPDF_SEEDS=path,
# else build/asan's).
t=pdf_document_fuzz; mkdir -p "$out/$t"
"${TESTPDF_SEEDS:-build/asan/tests/platform/pdf/testpdf_seeds}" "$out/$t"

# QR sign-in codes: the scanner tests' texts, good and refused.
t=sign_in_code_fuzz; mkdir -p "$out/$t"
seed $t good 'x:signin:42'
seed $t plain_id 'room-7:signin:a_b-c.d,e'
seed $t two_parts 'a:signin'
seed $t four_parts 'a:signin:1:2'
seed $t other_verb 'x:checkin:42'
seed $t empty_id 'x:signin:'
seed $t ampersand 'x:signin:4&no=1'
seed $t long_id "x:signin:$(printf '%065d' 0)"

# Content-page item links: known kinds with plain ids, and links the page handler refuses.
t=item_link_fuzz; mkdir -p "$out/$t"
seed $t exam 'rvq://gotoexam?id=42'
seed $t courseware 'rvq://gotocourseware?cid=abc_1&x=2#frag'
seed $t user_port 'rvq://user@GotoNews:80/path?id=7'
seed $t slash_id 'rvq://gotoqa?id=a/b'
seed $t no_name 'rvq://gotosurvey?=1'
seed $t media 'http://example.com/a.mp4'
seed $t no_query 'rvq://gotoclass'
seed $t upper_scheme 'RVQ://gotoexercise?id=1,2.3-4'

# Camera frames: small QR pictures from the scanner tests' generator (turned, with noise), a
# cut one, and a PNG header claiming 20000 x 20000.
t=qr_frame_fuzz; mkdir -p "$out/$t"
tests/platform/camera/make_qr.sh "$out/$t/straight.png" 'x:signin:42' 64
tests/platform/camera/make_qr.sh "$out/$t/turned.png" 'a:signin:7' 80 30 10 2
head -c 200 "$out/$t/straight.png" >"$out/$t/cut.png"
python3 -B tests/iphone/Classes/hugepng.py "$out/$t/huge_header.png" 20000 20000

# Text units: the inside of a resource part's "Texts", one unit per seed.
t=text_unit_fuzz
seed $t latin "<Text ID='5' Font='2' Size='10'><TextCode x='0' y='10' CharSpace='1' WordSpace='2'>ab <Kerning>-120</Kerning>cd</TextCode></Text>"
seed $t gaps "<Text ID='5' Font='2' Size='10'><TextCode x='0' y='10'><Kerning>9</Kerning>a<Kerning>600</Kerning><Kerning>5</Kerning>b<Kerning>3</Kerning></TextCode><TextCode>c</TextCode></Text>"
seed $t cluster "<Text ID='5' Font='2' Size='10'><CGTransform CodePosition='0' CodeCount='3' GlyphCount='2'><Glyphs>[68 69]</Glyphs><AdvancedPosition>[1 500 20 -20]</AdvancedPosition><AdvancedPosition>[2 9]</AdvancedPosition></CGTransform><TextCode x='0' y='10'>abc</TextCode></Text>"
seed $t vertical_cjk "<Text ID='6' Font='3' Size='12' ReadDirection='270' CharDirection='270'><TextCode x='20' y='60' CharDistance='4'>\xe6\xb1\x89\xe5\xad\x97</TextCode></Text>"
seed $t upright_vertical "<Text ID='6' Font='3' Size='12' ReadDirection='90' HScale='1.5' Stroke='true'><TextCode x='20' y='0'>\xe6\x8e\x92\xe7\x89\x88 a</TextCode></Text>"
seed $t bad_cluster "<Text ID='5' Font='9' Size='-3'><CGTransform CodePosition='7' CodeCount='0' GlyphCount='0'/><TextCode x='0' y='10'>ab</TextCode></Text>"
# A short run starting where a long one did, its middle inside the long run's box.
seed $t two_runs_at_one_position "<Text ID='5' Font='2' Size='10'><TextCode x='0' y='10'>abcdefghijklmnopqrstuvwxyz</TextCode><TextCode>a<Kerning>5000</Kerning>b</TextCode></Text>"

# Page text rows and search: runs with their boxes, directions and texts, and a search.
t=page_text_search_fuzz
python3 -B fuzz/engine/page/text/page_text_search_seeds.py "$out/$t"

# Plain-text books: the text engine tests' generated books (heads of the novels, whole probes
# and books with undecodable lines).
t=txt_block_fuzz
mkdir -p "$out/$t"
python3 -B tests/NuvraKit/Source/Scene/DocEngine/TXT/txt_books.py "$tmp/txt"
cp "$tmp"/txt/probe-*.txt "$tmp"/txt/dirty-*.txt "$out/$t/"
for f in "$tmp"/txt/novel-*.txt; do head -c 3000 "$f" >"$out/$t/head-$(basename "$f")"; done

# Chapter catalogues: the first byte picks the encoding (1 + byte % 5), the rest is read as the
# book and then as its cache file; the generated novels' heads and a cache of the new form.
t=txt_catalog_fuzz
mkdir -p "$out/$t"
for pair in 0:gb18030 3:utf8 4:utf8bom 2:utf16le 1:utf16be; do
  { printf "\\$(printf '%03o' "${pair%%:*}")"; head -c 3000 "$tmp/txt/novel-${pair#*:}.txt"; } \
    >"$out/$t/${pair#*:}"
done
{ printf '\003'; printf '%s' '<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>'\
'<key>bookSize</key><integer>300</integer><key>bookModified</key><integer>1</integer>'\
'<key>entries</key><array><dict><key>title</key><string>第一章</string><key>page</key>'\
'<integer>5</integer></dict></array></dict></plist>'; } >"$out/$t/cache"

# Catalogue caches of the fixed book of txt_outline_cache_fuzz: the one the catalogue writes,
# others it must serve, and stale, disordered, out-of-bounds and malformed ones it must refuse.
python3 -B fuzz/NuvraKit/Source/Scene/DocEngine/TXT/txt_outline_cache_seeds.py "$out/txt_outline_cache_fuzz"

# Bookmark files: a list as the reader writes it, one over the store (annID), an empty one, and
# the damage a file meets: a CR kept as a reference, a dict root, a key without a value, a cut.
t=bookmark_file_fuzz
h='<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n'
seed $t written "$h<array><dict><key>title</key><string>第一章 风起</string><key>date</key><date>2026-01-02T03:04:05</date><key>pageNo</key><integer>4</integer><key>paraIndex</key><integer>0</integer><key>elemIndex</key><integer>12</integer></dict></array>\n</plist>\n"
seed $t store "$h<array><dict><key>annID</key><string>7f3a</string><key>title</key><string>A &amp; B</string><key>pageNo</key><integer>-1</integer></dict></array></plist>"
seed $t empty "$h<array/></plist>"
seed $t cr_title '<plist><array><dict><key>title</key><string>a&#13;b</string><key>pageNo</key><integer>2</integer></dict></array></plist>'
seed $t dict_root "$h<dict><key>pageNo</key><integer>1</integer></dict></plist>"
seed $t no_value '<plist><array><dict><key>title</key></dict></array></plist>'
seed $t mixed '<plist><array><integer>3</integer><true/><dict><key>title</key><string>第一章 风起</string><key>date</key><date>2026-01-02T03:04:05</date><key>pageNo</key><integer>4</integer><key>paraIndex</key><integer>0</integer><key>elemIndex</key><integer>12</integer></dict><array/></array></plist>'
seed $t cut "$h<array><dict><key>title</key><string>第一章 风起</string><key>date</key><date>2026-01-02T03:04:05</dat"

# Keychain items files: as the keychain writes them (escaped secrets), an older one without its
# header, and damaged ones: a broken escape, a cut-off last line, a short record, a second header.
t=keychain_file_fuzz
seed $t written 'quorbel-keychain\t1\nitem\tquorbel\tdemo\tdemo123\nitem\tsvc\tacc\\t\\n\\x00\\\\\n'
seed $t no_header 'item\ta\tb\tc\nitem\tquorbel\tdemo\t\n'
seed $t bad_escape 'quorbel-keychain\t1\nitem\tsvc\tx\t\\q\nitem\tquorbel\tdemo\tok\n'
seed $t cut 'quorbel-keychain\t1\nitem\tquorbel\tdemo\tsec'
seed $t short 'quorbel-keychain\t1\nitem\tsvc\t\tz\nitem\tsvc\n'
seed $t two_headers 'quorbel-keychain\t1\nquorbel-keychain\t2\nitem\tquorbel\tfuzz\told\n'

# Web pages: a news page as the demo server sends it (title, blocks, a table, links of every
# form), one with script, style and comments to drop, entities, and cut-off markup.
t=web_page_fuzz
seed $t news '<html><head><title> Weekly &amp; news </title><style>p{color:red}</style></head><body><h1>Safety</h1><p>First\tline<br/>second &lt;b&gt;</p><table><tr><td>a</td><td>b</td></tr></table><a href="../list.html?p=2">back</a> <a href="/img/a.png">pic</a> <a href="#c">c</a> <a href="?id=4">next</a> <a HREF=//cdn.example/x>cdn</a> <a href="http://other/">out</a></body></html>'
seed $t script '<script>if (a<b) document.write("</p>")</SCRIPT><!-- <a href="x"> -->text<style>a{}</style><a href = \x27./a/./b/../c\x27>c</a>'
seed $t entities '&#x4E2D;&#25991; &#0; &#x110000; &unknown; &amp &;; &#xZZ; & &&&;'
seed $t cut '<title>open<a href="x'
seed $t qa_page '<h2>全部问题</h2><ul><li><a href="q.jsp?id=1"><b>请假</b> 流程</a></li><li>二</li></ul><ol><li>一<br>二</li></ol><hr><form action="ask.jsp" method=post><input type=hidden name=uid value="&#28436;"><input name=t placeholder=标题><textarea name=b>\n预</textarea><button> 提 问 </button><input type=checkbox></form><textarea>never closed'

# Signature listing parts: what the document writes when it saves a signature, an empty list,
# an entry whose own part is missing, an entry without its file and a part that is not XML.
t=signature_list_fuzz
seed $t one '<Signatures><Signature ID="1" Type="Binary" RevisionNumber="2" TimeStamp="2026-01-01T00:00:00Z"><SignatureFile>Signature/Signature_1.xml</SignatureFile></Signature></Signatures>'
seed $t empty '<Signatures/>'
seed $t dropped '<Signatures><Signature ID="7" Type="standard" RevisionNumber="1" TimeStamp="t"><SignatureFile>Signature/Signature_7.xml</SignatureFile></Signature><Signature ID="1" Type="Binary" RevisionNumber="1" TimeStamp="t"><SignatureFile>/Doc/Signature/Signature_1.xml</SignatureFile></Signature></Signatures>'
seed $t nofile '<Signatures><Signature ID="2" Type="Binary" RevisionNumber="1" TimeStamp="t"/></Signatures>'
seed $t broken '<Signatures><Signature ID="3"'

# Stored databases, as the lines fuzz/support/olddb.h builds a file from (tables, rows, pragmas,
# bytes overwritten): the tests' fixture databases converted by fuzz/support/olddb_lines.py,
# and by hand a few shapes an older version or a damaged disk leaves.
lines() { python3 -B fuzz/support/olddb_lines.py "$@"; }

# Local databases: every fixture version of the user database; a root database with the
# stores' tables; a table in an unknown layout; a newer version; a damaged header.
t=local_db_fuzz
mkdir -p "$out/$t"
for f in tests/fixtures/db/v*.sql; do
  n=$(basename "$f" .sql)
  [ "$n" = v6_locked ] && continue  # its trigger has no line form: v6 again
  rm -f "$tmp/$n.db"
  sqlite3 "$tmp/$n.db" <"$f"
  lines "$tmp/$n.db" >"$out/$t/$n"
done
sqlite3 "$tmp/root.db" "
  CREATE TABLE enterpriseInfo(_id INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE, title TEXT, slogan TEXT);
  CREATE TABLE adimagesurl(_id INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE, imageurl TEXT);
  CREATE TABLE tagsaliasinfo(_id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT, tags TEXT);
  CREATE TABLE myinfo(_id INTEGER PRIMARY KEY AUTOINCREMENT, jobnumber TEXT, headimage TEXT, fullname TEXT,
    organization TEXT, department TEXT, position TEXT, title TEXT, rankurl TEXT, detailurl TEXT, level INTEGER,
    value INTEGER, credit INTEGER, studyrecord INTEGER, positioncoursecount INTEGER, currentminvalue INTEGER,
    nextvalue INTEGER, undoexam INTEGER, wrongqa INTEGER);
  INSERT INTO enterpriseInfo(id, title, slogan) VALUES ('acme', 'ACME 学院', 'learn'), ('globex', NULL, x'ff00');
  INSERT INTO adimagesurl(id, imageurl) VALUES ('ACME', 'http://a/1.png'), ('globex', NULL);
  INSERT INTO tagsaliasinfo(uid, tags) VALUES ('u1', 'a,b');
  INSERT INTO myinfo(title, fullname, level, credit) VALUES ('Engineer', '张三', 'high', 12.5);
  PRAGMA user_version = 13;"
lines "$tmp/root.db" >"$out/$t/root_stores"
seed $t unknown_layout 'T favorites id|title\nR favorites ta|tb\nT myinfo x\nR myinfo i1\nP user_version 4\n'
seed $t newer 'T courseAll _id:INTEGER! id:TEXT title\nR courseAll i1|tc1|tnewer\nP user_version 99\n'
seed $t views 'V courseAll _id id\nV enterpriseInfo _id id title slogan\nP user_version 6\n'
seed $t damaged_header 'T download_courseware _id:INTEGER! id:TEXT localfilepath\nR download_courseware i1|tw|t/a/b.zip\nP user_version 7\nD 28 ffffffff\n'

# The first schema of the book database: the tests' fixture file and shapes by hand: columns
# missing or of another type, a book table without a key, views, UTF-16, a damaged page, a
# write-ahead log left behind.
t=first_schema_fuzz
mkdir -p "$out/$t"
rm -f "$tmp/first.db"
python3 -B tests/iphone/Nuvra/Classes/Database/firstschema.py "$tmp/first.db"
lines "$tmp/first.db" >"$out/$t/fixture"
seed $t bare 'T book fileURL\nR book tu\n'
seed $t no_key 'T book fileURL title addTime:TEXT\nR book tu|ta|t1700000000\nR book tu|tb|r1.5\nT download fileURL status progress\nR download tu|i2|r1.0\nR download tu|tx|\nT history fileURL readTime\nR history tu|i-1\nR history |i5\n'
seed $t groups 'T category id:INTEGER! name password sortOrder\nR category i9223372036854775807|tA||tz\nR category i-3|||\nT book fileURL! categoryId title\nR book ta|i9223372036854775807|t\xe4\xb8\x89\nR book tb|t-3|x00ff\n'
seed $t views 'T book fileURL\nR book tu\nV download fileURL status progress\nV history fileURL readTime\nV category id name\n'
seed $t utf16 'P encoding UTF16le\nT book fileURL title\nR book tu|ttitle\n'
seed $t damaged 'P page_size 512\nT book fileURL title\nR book tu|z3000\nD 1100 0d0000000100\n'
seed $t without_rowid 'T ~book fileURL! title\nR book tu|tt\nT ~download fileURL! status\nR download tu|i1\n'
seed $t wal 'W\nT book fileURL title\nR book tu|tt\nT download fileURL status\nR download tu|i1\n'

# The kit's annotation store inside the book database: the template, a book at the kit's path
# and rows of every kind the kit writes; then rows of other shapes and a damaged file.
t=annotation_store_fuzz
mkdir -p "$out/$t"
ann='AnnID:integer_PRIMARY_KEY_UNIQUE_NOT_NULL FileID:integer CreateTime:datetime Author:varchar LastModTime:datetime Type:integer PosOrder:integer Color:varchar Width:float Style:integer StartObjID:integer StartPageNum:integer StartObjElemIndex:integer StartParaIndex:integer StartElemIndex:integer EndObjID:integer EndPageNum:integer EndObjElemIndex:integer EndParaIndex:integer EndElemIndex:integer Points:varchar PageNum:integer CenterX:float CenterY:float PositionX:float PositionY:float ParaIndex:integer ElemIndex:integer Content:varchar Unsaved:integer'
row() { printf 'R FileAnnotationsInfo %s\n' "$1"; }
{
  printf 'B\nR FileInfo i1|tshelf/a.epub|tepub|i2|i1|i1|t|ta|t|t|t0|i0|i0|t|tB-1|tu\nT FileAnnotationsInfo %s\n' "$ann"
  row 'i1|i1|t2026-01-02T03:04:05|tme|t2026-01-02T03:04:05|i1|i0||||||||||||||i3||||r10.0|r20.0|i2|i4|tnote|i0'
  row 'i2|i1|t2026-01-02 03:04:05|tme||i3|i0||||||||||||||i1||||||i0|i0|tmark|i0'
  row 'i3|i1|t2026|tme||i2|i0|t#ff0000|r1.0|i0|i1|i1|i0|i2|i3|i1|i2|i0|i4|i5|||||||||||i1'
  row 'i4|i1|t|tme||i7|i0|t#00ff00|r2.5|i0||||||||||||t1,2;3,4|i2|||||||||i0'
  row 'i5|i1|t|tme||i4|i0|tnot a colour|r-1.0|i9|i4294967296|i-1|||||||||||||||||||||i0'
} >"$out/$t/rows"
seed $t by_name 'B\nR FileInfo i7|ta.epub\nT FileAnnotationsInfo AnnID:integer! FileID Type Content\nR FileAnnotationsInfo i1|i7|i1|tx\n'
seed $t old_table "B\nR FileInfo i1|tshelf/a.epub\nT FileAnnotationsInfo ${ann% Unsaved:integer}\nR FileAnnotationsInfo i1|i1|t|t|t|i3\n"
seed $t pending 'B\nR FileInfo i1|tshelf/a.epub\nT FileAnnotationsPending FileID:integer!\nR FileAnnotationsPending i1\n'
seed $t text_ids 'B\nR FileInfo tx|tshelf/a.epub\nT FileAnnotationsInfo AnnID:text! FileID Type Unsaved\nR FileAnnotationsInfo tz|tx|i3|t1\n'
seed $t damaged 'P page_size 512\nB\nR FileInfo i1|tshelf/a.epub\nD 600 0500000001\n'

# Page time lines: the time-line tests' pages with their units, and a few more timings.
python3 -B tests/engine/interactive/timeline_fixtures.py --fuzz-corpus "$out/timeline_fuzz"

# Document functions: the expression tests' rows, one function a seed ("g", NUL, "f" for calls).
t=function_fuzz
seed $t set_typing '[r]\n[v]\n[set v [add 1 2.5]]\n[set r v]'
seed $t adapting '[r]\n[x]\n[set x 3]\n[set x [mul x 0.5]]'
seed $t if_lanes '[r]\n\n[if [gt r 0.5] [set r 1.0] [set r 0.0]]'
seed $t cond_lanes '[r]\n[s]\n[set s [cond [lt r 0] -1 [gt r 0] 1]]\n[set r [real s]]'
seed $t integer_ops '[r]\n[v]\n[set v [mod 7 -3]]\n[set v [add v [mod -7 3] [rsh -8 1] [lsh 1 40] [rsh -1 40]]]'
seed $t real_ops '[r]\n\n[set r [add [mod 7.5 2] [round -2.5] [truncate -2.7] [log 2.0 8.0] [pow r 2] [atan r 1]]]'
seed $t div_zero '[r]\n[v]\n[set v [div 1 0]]\n[set v [div -2147483648 -1]]\n[set v [mod v 0]]'
seed $t builtin_var '[r]\n[min v]\n[set min 2]\n[set v [min min 5]]'
seed $t colour '[a r g b]\n\n[set a [mul a 0.5] r [sub 1 r] g [min 1 [mul g 1.2]] b [max 0 [sub b 0.1]]]'
seed $t call '[x]\n\n[set x [mul x 2]]\0[r]\n\n[g r]\n[if [lt r 1] [g r]]'
seed $t tab_atom '[r]\n\n[set r [add r\t1.0]]'
seed $t empty '[r]\n\n[]'

# Flow structures: each small flowing book's structure part, a NUL byte and its style table.
python3 -B tests/engine/model/ktvf_fixtures.py "$out/structure_root_fuzz" --flow-seeds

# Image sizes the EPUB helper reads: small PNG, JPEG, GIF and BMP files, each also cut after its
# header (the helper reads no further than the decoders' bounds-only pass needs).
t=image_bounds_fuzz
mkdir -p "$out/$t"
for f in png jpg gif bmp; do
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=40x30 -frames:v 1 "$out/$t/small.$f"
done
head -c 33 "$out/$t/small.png" >"$out/$t/header.png"
head -c 200 "$out/$t/small.jpg" >"$out/$t/header.jpg"
head -c 13 "$out/$t/small.gif" >"$out/$t/header.gif"
head -c 54 "$out/$t/small.bmp" >"$out/$t/header.bmp"

# Paragraphs built from pages: a small book of the auto-builder tests, its units part, then one
# to three of its pages (a page without boxes of its own, a block flowing as one), NUL between.
python3 -B tests/engine/structure/autobuild_fixtures.py --fuzz-seeds "$out/auto_build_fuzz"

# Form data: the forms tests' binding paths (lines) before a NUL byte and a data part for "f".
t=form_data_fuzz
seed $t split_table 'f:/d/v\nf:d\n:/d\nf:\nf:a:b\nF:/d/v\ng:/d/v\nf\0<d><v>lower</v><e></e><a>x</a></d>'
seed $t new_part 'g:/Answers/Q[2]\nf:/Answers/Q[2]\0<?xml version="1.0" encoding="UTF-8"?>\n<Answers><Q>yes</Q><Q>no</Q></Answers>'
seed $t index_bound 'f:/d/item[5000]\nf:/d/a[3]\nf:/d/a[4]\nf:/other\0<d><a>1</a></d>'
seed $t external_entity 'f:/d/v\0<!DOCTYPE d [<!ENTITY e SYSTEM "file:///etc/passwd">]><d><v>&e;</v></d>'
seed $t internal_dtd 'f:/d\0<!DOCTYPE d [<!ELEMENT d ANY>]><d/>'
seed $t not_xml 'f:/d/v\0<d><v>'
seed $t utf16 'f:/d/v\0\xff\xfe<\0d\0>\0<\0v\0>\0x\0<\0/\0v\0>\0<\0/\0d\0>\0'
seed $t bad_steps 'f:/d//v\nf:/d/v[\nf:/d/v]\nf:/d/v[0]\nf:d/\nf:/\0<d><v>1</v></d>'
seed $t unsafe_names '../x:/d/v\na/b:/d\nf\t:/d\0<d/>'
# Image-field values after the mode byte \x01: a valid 2x2 PNG, one
# with its Base64 broken, one whose header claims 100000x100000 pixels.
form_png() {
  python3 -B - "$1" "$2" <<'PY'
import base64, struct, sys, zlib
w, h = int(sys.argv[1]), int(sys.argv[2])
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
rows = b"".join(b"\0" + bytes([200, 30, 30]) * min(w, 2) for _ in range(min(h, 2)))
data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
sys.stdout.write(base64.b64encode(data).decode())
PY
}
seed $t image_png "\x01[png]:$(form_png 2 2)"
seed $t image_bad_base64 "\x01[png]:$(form_png 2 2 | cut -c 1-30)*$(form_png 2 2 | cut -c 31-)"
seed $t image_oversized "\x01[png]:$(form_png 100000 100000)"

# KTVF books in the reader: the reader fixture books (their expected facts stay behind).
t=ktvf_reader_fuzz
python3 -B tests/engine/model/ktvf_fixtures.py "$out/$t" --reader && rm -f "$out/$t"/*.json

# libFuzzer runs the empty input by itself first: an empty seed adds nothing.
find "$out" -type f -empty -delete
