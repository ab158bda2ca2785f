"""Writes the chapter fixtures of the page parser tests: pages.epub, one chapter per case, with
linked sheets (one importing another) and a chapter in GB2312 made with iconv.

  python3 make_page_fixtures.py OUTDIR
  python3 make_page_fixtures.py --fuzz-corpus DIR     (each chapter as one seed file)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_epub_fixtures as fx  # noqa: E402

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n'
        '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:svg="http://www.w3.org/2000/svg" '
        'xmlns:xlink="http://www.w3.org/1999/xlink">')


def page(body, head="<title>T</title>"):
    return HEAD + "<head>" + head + "</head><body>" + body + "</body></html>"


SHAPES = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50" '
          'preserveAspectRatio="xMidYMid slice">'
          '<rect x="1" y="2" width="3" height="4"/><rect x="1" y="2" width="3"/>'
          '<circle cx="5" cy="6" r="7"/><ellipse cx="1" cy="2" rx="10" ry="20"/>'
          '<line x1="1" y1="2" x2="3" y2="4"/>'
          '<polyline points="0,0 10,0 10,10"/><polygon points="0,0 10,0 10,10" fill="none"/>'
          '<path d="M10 10 L20 20 Z l5 5" fill="red" stroke="blue"/>'
          '<text>label</text></svg>')

CHAPTERS = [
    ("inline", page('<p>a<span>b</span>c</p>')),
    ("styled_inline", page('<p>a<span>b</span>c</p>',
                           '<style>span { background-color: red } p { color: green }</style>')),
    ("spaces", page('<p>  Hello   world </p><p>soft\u00adhyphen</p><pre>  a\n  b</pre>')),
    ("anchors", page('<p>1</p><p>2</p><p id="x">3</p><p id="x">4</p>'
                     '<p>text<span id="in">inner</span></p>')),
    ("classes", page('<p style="color:red" class="a b">s</p>')),
    ("widths", page('<div width="50%">a</div><div width="50">b</div><div width="50px">c</div>')),
    ("styled", page('<p class="big">x</p>',
                    '<title>Styled</title><link rel="stylesheet" type="text/css" '
                    'href="../Styles/main.css"/><link rel="stylesheet" type="text/plain" '
                    'href="../Styles/none.css"/><style>p { text-indent: 2em }</style>')),
    ("after_body", page('<p>in</p>') + '<p>after</p>'),
    ("tables", page('<table border="50%" cellpadding="4" frame="BOX" rules="rows">'
                    '<tr><td colspan="2" rowspan="abc">c</td><td colspan="0">d</td></tr>'
                    '<tfoot><tr><td width="30%">f</td></tr></tfoot></table>'
                    '<table><tr><td>x</td></tr></table>')),
    ("breaks", page('<p>a<br clear="ALL"/>b<br/>c</p><hr/>')),
    ("lists", page('<ul><li>one</li><li>two</li></ul><ol><li>x</li></ol><dl><dt>t</dt>'
                   '<dd>d</dd></dl>')),
    ("ruby", page('<p><ruby>漢<rt>kan</rt></ruby></p>')),
    ("floats", page('<p><span style="float:left">f</span><span style="display:block">b'
                    '</span><span class="plain">p</span></p>')),
    ("links", page('<p><a href="ch2.xhtml#s1" target="_blank">go</a> '
                   '<a href="#note">n</a><a>plain</a></p>')),
    ("images", page('<p><img src="../Images/a.png"/><img src=""/>'
                    '<object data="../Images/b.png">fallback<img src="../Images/a.png"/>'
                    '</object></p>')),
    ("svg", page(SHAPES + '<svg viewBox="0,0,100,50"><circle r="1"/></svg>'
                 '<svg><image/></svg><svg></svg>')),
    ("svg_nested", page('<svg><rect width="1" height="1"/><svg><circle r="2"/></svg>'
                        '<rect width="3" height="3"/></svg>')),
    ("frames", HEAD + '<head><title>F</title></head><frameset cols="50%,50%">'
               '<frame src="inline.xhtml" scrolling="no"/><frame/></frameset></html>'),
    ("broken", page('<p>kept</p><p>last words') [:-len('</body></html>')] + '</div></body></html>'),
    ("head_error", HEAD + '<head><title>T</titel></head><body><p>x</p></body></html>'),
    ("no_head", HEAD + '<body><p>x</p></body></html>'),
    ("deep", page('<div>' * 10000 + 'deep' + '</div>' * 10000 + '<p>after</p>')),
    ("stray", page('<p>a</span>b</p>')),
]

# Damaged chapters for the fuzzer's seeds.
MUTATED = [
    ("m_deep_spans", page("<span>" * 400 + "x" + "</span>" * 400)),
    ("m_deep_svg", page("<svg>" * 300 + '<rect width="1" height="1"/>' + "</svg>" * 300)),
    ("m_stray_ends", page("</p></span><p>a</div>b</p>")),
    ("m_entities", page("<p>&amp; &#xD800; &#0; &bogus; &#x110000;</p>")),
    ("m_huge_attr", page('<p class="' + "a " * 2000 + '" style="' + "color:red;" * 500
                         + '">x</p><img src="' + "../" * 500 + 'a.png"/>')),
    ("m_paths", page('<svg><path d="M1e400 -1e-400 C.1.2.3.4.5.6 S Z z A 1 1 0 0 1 2 2 q1"/>'
                     '<polygon points="1,,2 , , 3"/><ellipse rx="0" ry="0"/></svg>')),
    ("m_links", page('<a href="../../../../x.xhtml#"><a href="#"><a href="mailto:a">t</a></a></a>'
                     '<base href="x/"/>')),
    ("m_frames", HEAD + '<head/><frameset rows=",,,%"><frame src="c.xhtml"/><frame src="d.xhtml"/>'
                 '<frameset><frame/></frameset></frameset><body><p>no</p></body></html>'),
]

GB = ('<?xml version="1.0"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><head>'
      '<meta http-equiv="Content-Type" content="text/html; charset=gb2312"/><title>GB</title>'
      '</head><body><p>中文</p></body></html>')


def gb_bytes():
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "GB2312"], input=GB.encode("utf-8"),
                          stdout=subprocess.PIPE, check=True).stdout


def chapters():
    return [(n, t.encode("utf-8")) for n, t in CHAPTERS] + [("gb", gb_bytes())]


def main():
    if sys.argv[1] == "--fuzz-corpus":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        for name, data in chapters():
            if name == "deep":
                continue  # large; the fuzzer finds depth on its own
            with open(os.path.join(out, name + ".xhtml"), "wb") as f:
                f.write(data)
        for name, text in MUTATED:
            with open(os.path.join(out, name + ".xhtml"), "wb") as f:
                f.write(text.encode("utf-8"))
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    names = [n for n, _ in chapters()]
    items = "".join('<item id="%s" href="Text/%s.xhtml" media-type="application/xhtml+xml"/>'
                    % (n, n) for n in names)
    items += ('<item id="ch2" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>'
              '<item id="css" href="Styles/main.css" media-type="text/css"/>'
              '<item id="img" href="Images/a.png" media-type="image/png"/>')
    spine = "<spine>" + "".join('<itemref idref="%s"/>' % n for n in names) + "</spine>"
    files = [("META-INF/container.xml", fx.container("OEBPS/content.opf")),
             ("OEBPS/content.opf", fx.opf("<dc:title>Pages</dc:title>", items, spine=spine)),
             ("OEBPS/Text/ch2.xhtml", page('<p id="s1">two</p>')),
             ("OEBPS/Styles/main.css", '@import "more.css";\n.big { font-size: 2em }'),
             ("OEBPS/Styles/more.css", 'p { color: blue }'),
             ("OEBPS/Images/a.png", b"\x89PNG\r\n\x1a\n")]
    files += [("OEBPS/Text/%s.xhtml" % n, d) for n, d in chapters()]
    fx.write_book(os.path.join(out, "pages.epub"), files)


if __name__ == "__main__":
    main()
