// The style dump: only set fields are printed, so a dump reads as the declarations that took.
#include "engine/epub/EKCSSDump.h"

#include "engine/base/DKCodeConvert.h"

#include <cstdio>

namespace {

// Turns parsed style data into plain text. EKDumpStyle walks the field groups of one style record,
// skips null groups, and passes each field to a Line, which drops unset values and appends the
// rest as name=value to one shared string. EKDumpStyleRegistry writes the book's logged rules
// first, calling EKDumpStyle for each rule's style, then the font variants, then the pending
// sheets. Wide strings go through U8 on the way out. Nothing here changes the book or the styles.
std::string U8(const CUnicodeString& s) {
  if (s.IsEmpty()) return "";
  char* out = nullptr;
  // An empty string has already returned, so "?" in a dump means the conversion failed or gave no
  // buffer, not that the text was missing.
  if (WCharToUTF8(out, s.GetBuffer(), -1) < 0 || !out) return "?";
  // The converter hands over a new[] buffer that this function owns, so the text is copied before
  // the buffer is freed.
  std::string r(out);
  delete[] out;
  return r;
}

const char* UnitName(int unit) {
  // Indexed by the unit number, so the order must match the unit constants: 3 gives "em", 6 gives
  // "%". Units 0 and 2 print the bare number.
  static const char* const kNames[] = {"",   "nolength", "", "em", "px", "ex", "%",
                                       "pt", "in",       "cm", "mm", "pc", "factor"};
  return unit >= 0 && unit <= 12 ? kNames[unit] : "?";
}

// Each field a value of an important declaration gave ends in "!".
class Line {
 public:
  Line(std::string& out, const __EKCSSSTYLE& style) : m_out(out), m_style(style) {}
  // The caller passes the value that means "not set", because for some fields 0 is a real value.
  void Int(EKCSSField f, const char* name, int v, int unset = 0) {
    if (v != unset) Add(f, name, std::to_string(v));
  }
  void Len(EKCSSField f, const char* name, const __EKCSSDVALUE& v) {
    if (!v.IsSet()) return;
    char buf[64];
    // %.6g drops trailing zeros, so 1.50 with unit 3 reads "1.5em".
    std::snprintf(buf, sizeof buf, "%.6g%s", v.value, UnitName(v.unit));
    Add(f, name, buf);
  }
  void Color(EKCSSField f, const char* name, const __EKCOLORINFO& c) {
    if (!c.IsSet()) return;
    char buf[64];
    // Alpha comes before the colour channels: kind 1, alpha 255, red 128 reads "k1:255,128,0,0".
    std::snprintf(buf, sizeof buf, "k%d:%d,%d,%d,%d", c.kind, c.alpha, c.red, c.green, c.blue);
    Add(f, name, buf);
  }
  void Str(EKCSSField f, const char* name, const CUnicodeString& s) {
    if (!s.IsEmpty()) Add(f, name, "\"" + U8(s) + "\"");
  }
  void Add(EKCSSField f, const char* name, const std::string& v) {
    // The separator goes before a field, not after it, so skipped fields leave no stray spaces and
    // the text has no trailing one.
    if (!m_out.empty()) m_out += ' ';
    m_out += name;
    m_out += '=';
    m_out += v;
    if (m_style.IsImportant(f)) m_out += '!';
  }

 private:
  std::string& m_out;
  const __EKCSSSTYLE& m_style;
};

// Relies on the fields of a side or slot having consecutive numbers in the enum.
EKCSSField Nth(int first, int n) { return static_cast<EKCSSField>(first + n); }

void DumpBorder(Line& l, int side, const char* name, const __EKCSSBORDERINFO& b) {
  const std::string p = std::string("border.") + name + ".";
  // Four fields per side, in the order the merge code marks them: width kind, width, style,
  // colour. Side 2 starts at EK_FIELD_BORDER + 8, so its colour is at + 11.
  const int first = EK_FIELD_BORDER + 4 * side;
  l.Int(Nth(first, 0), (p + "widthKind").c_str(), b.widthKind);
  l.Len(Nth(first, 1), (p + "width").c_str(), b.width);
  l.Int(Nth(first, 2), (p + "style").c_str(), b.lineStyle);
  l.Color(Nth(first, 3), (p + "color").c_str(), b.color);
}

}  // namespace

std::string EKDumpStyle(const __EKCSSSTYLE& s) {
  std::string out;
  Line l(out, s);
  // The index order of the padding, margin and border arrays and of their field marks. It is not
  // the top-first order of CSS shorthands.
  static const char* const kSides[4] = {"left", "top", "right", "bottom"};
  if (const __EKCSSFONTINFO* f = s.font) {
    std::string fam;
    // Family names are joined by commas without quotes of their own, and the whole list counts as
    // one field with one mark.
    for (const CUnicodeString& n : f->families) fam += (fam.empty() ? "" : ",") + U8(n);
    if (!fam.empty()) l.Add(EK_FIELD_FONTFAMILY, "font.families", "[" + fam + "]");
    l.Int(EK_FIELD_FONTSTYLE, "font.style", f->style);
    l.Int(EK_FIELD_FONTWEIGHT, "font.weight", f->weight);
    l.Len(EK_FIELD_FONTSIZE, "font.size", f->size);
    l.Int(EK_FIELD_FONTVARIANT, "font.variant", f->variant);
    l.Color(EK_FIELD_COLOR, "font.color", f->color);
    l.Len(EK_FIELD_LINEHEIGHT, "font.lineHeight", f->lineHeight);
  }
  if (const __EKCSSTEXTINFO* t = s.text) {
    // Unset is -1 here, as in the merge, so an alignment of 0 is printed.
    l.Int(EK_FIELD_TEXTALIGN, "text.align", t->align, -1);
    l.Int(EK_FIELD_TEXTDECORATION, "text.decoration", t->decoration);
    l.Int(EK_FIELD_TEXTTRANSFORM, "text.transform", t->transform);
    l.Len(EK_FIELD_TEXTINDENT, "text.indent", t->indent);
    l.Len(EK_FIELD_WORDSPACING, "text.wordSpacing", t->wordSpacing);
    l.Len(EK_FIELD_LETTERSPACING, "text.letterSpacing", t->letterSpacing);
    l.Int(EK_FIELD_WHITESPACE, "text.whiteSpace", t->whiteSpace);
    l.Int(EK_FIELD_DIRECTION, "text.direction", t->direction);
    l.Int(EK_FIELD_UNICODEBIDI, "text.unicodeBidi", t->unicodeBidi);
  }
  if (const __EKCSSLISTINFO* li = s.list) {
    l.Int(EK_FIELD_LISTTYPE, "list.type", li->type);
    l.Int(EK_FIELD_LISTPOSITION, "list.position", li->position);
    l.Str(EK_FIELD_LISTIMAGE, "list.image", li->image);
  }
  if (const __EKCSSTABLEINFO* t = s.table) {
    l.Int(EK_FIELD_BORDERCOLLAPSE, "table.borderCollapse", t->borderCollapse);
    l.Len(EK_FIELD_HSPACING, "table.hSpacing", t->hSpacing);
    l.Len(EK_FIELD_VSPACING, "table.vSpacing", t->vSpacing);
    l.Int(EK_FIELD_CAPTIONSIDE, "table.captionSide", t->captionSide);
    l.Int(EK_FIELD_EMPTYCELLS, "table.emptyCells", t->emptyCells);
    l.Int(EK_FIELD_TABLELAYOUT, "table.tableLayout", t->tableLayout);
  }
  if (const __EKCSSBOXINFO* b = s.box) {
    l.Int(EK_FIELD_DISPLAY, "box.display", b->display);
    l.Int(EK_FIELD_FLOAT, "box.float", b->floatKind);
    // As with text.align, 0 is a real value and -1 means unset.
    l.Int(EK_FIELD_VERTICALALIGN, "box.verticalAlign", b->verticalAlign, -1);
    l.Len(EK_FIELD_VERTICALALIGNLENGTH, "box.verticalAlignLength", b->verticalAlignLength);
    l.Len(EK_FIELD_WIDTH, "box.width", b->width);
    l.Len(EK_FIELD_MINWIDTH, "box.minWidth", b->minWidth);
    l.Len(EK_FIELD_MAXWIDTH, "box.maxWidth", b->maxWidth);
    l.Len(EK_FIELD_HEIGHT, "box.height", b->height);
    l.Len(EK_FIELD_MINHEIGHT, "box.minHeight", b->minHeight);
    l.Len(EK_FIELD_MAXHEIGHT, "box.maxHeight", b->maxHeight);
  }
  for (int i = 0; i < 4; ++i) {
    if (s.padding)
      l.Len(Nth(EK_FIELD_PADDING, i), (std::string("padding.") + kSides[i]).c_str(), s.padding[i]);
  }
  for (int i = 0; i < 4; ++i) {
    if (s.margin)
      l.Len(Nth(EK_FIELD_MARGIN, i), (std::string("margin.") + kSides[i]).c_str(), s.margin[i]);
  }
  if (const __EKCSSBACKGROUNDINFO* b = s.background) {
    l.Color(EK_FIELD_BGCOLOR, "background.color", b->color);
    l.Str(EK_FIELD_BGIMAGE, "background.image", b->image);
    l.Int(EK_FIELD_BGREPEAT, "background.repeat", b->repeat);
    l.Int(EK_FIELD_BGATTACHMENT, "background.attachment", b->attachment);
    l.Len(EK_FIELD_BGX, "background.x", b->x);
    l.Len(EK_FIELD_BGY, "background.y", b->y);
  }
  for (int i = 0; i < 4; ++i) {
    if (s.border) DumpBorder(l, i, kSides[i], s.border[i]);
  }
  if (const __EKCSSOUTLINEINFO* o = s.outline) {
    l.Int(EK_FIELD_OUTLINEWIDTHKIND, "outline.widthKind", o->widthKind);
    l.Len(EK_FIELD_OUTLINEWIDTH, "outline.width", o->width);
    l.Int(EK_FIELD_OUTLINESTYLE, "outline.style", o->lineStyle);
    l.Color(EK_FIELD_OUTLINECOLOR, "outline.color", o->color);
    l.Len(EK_FIELD_OUTLINEOFFSET, "outline.offset", o->offset);
  }
  // A fresh page break array is filled with zeros, so slots left at 0 are not printed.
  if (s.pageBreak) {
    l.Int(Nth(EK_FIELD_PAGEBREAK, 0), "pageBreak.before", s.pageBreak[0]);
    l.Int(Nth(EK_FIELD_PAGEBREAK, 1), "pageBreak.inside", s.pageBreak[1]);
    l.Int(Nth(EK_FIELD_PAGEBREAK, 2), "pageBreak.after", s.pageBreak[2]);
  }
  if (const __EKCSSRUBYINFO* r = s.ruby) {
    l.Int(EK_FIELD_RUBYPOSITION, "ruby.position", r->position);
    l.Int(EK_FIELD_RUBYALIGN, "ruby.align", r->align);
  }
  return out;
}

std::string EKDumpStyleRegistry(const CEKBaseBook& book,
                                const std::vector<__EKCSSINCLUDEDATA*>& pending) {
  std::string out;
  char buf[128];
  for (const CEKBaseBook::BasicStyle& r : book.basicStyles) {
    std::snprintf(buf, sizeof buf, "rule sheet=%ld order=%lu\n", r.sheetId, r.order);
    out += buf;
    for (const __EKBASECSSADDVAL& sel : r.selectors) {
      std::snprintf(buf, sizeof buf, "  selector tag=%d key=\"", sel.tagType);
      out += buf;
      out += U8(sel.key) + "\" chain=[";
      // The chain runs outwards from the subject: for "a.x > b.y c" it lists .y with comb " "
      // first, then .x with comb ">".
      for (size_t i = 0; i < sel.chain.size(); ++i) {
        const __EKBASECSSADDVALITEM& it = sel.chain[i];
        std::snprintf(buf, sizeof buf, "%s(tag=%d key=\"", i ? " " : "", it.tagType);
        out += buf;
        out += U8(it.selectorText) + "\" comb=\"";
        // A combinator of 0 has no character to show and would put a NUL in the text, so it prints
        // as "?".
        out += static_cast<char>(it.combinator ? it.combinator : '?');
        out += "\")";
      }
      out += "]\n";
    }
    // The style pointer is dereferenced unchecked, so each logged rule must hold one. A style with
    // nothing set leaves the line empty after "style".
    out += "  style " + EKDumpStyle(*r.style) + "\n";
  }
  for (const auto& f : book.fonts) {
    for (const std::unique_ptr<__EKCSSFONTITEM>& v : f.second->variants) {
      // Only the numbers go through the fixed buffer. Names and paths can be any length, so they
      // are appended to the string directly.
      std::snprintf(buf, sizeof buf, " generic=%ld style=%ld weight=%ld files=[", v->genericFamily,
                    v->style, v->weight);
      out += "font \"" + U8(f.first) + "\"" + buf;
      // A variant without files still gets its line, ending in "files=[]".
      for (size_t i = 0; i < v->files.size(); ++i) {
        out += (i ? "," : "") + U8(v->files[i]->href);
      }
      out += "]\n";
    }
  }
  for (const __EKCSSINCLUDEDATA* p : pending) out += "pending \"" + U8(p->path) + "\"\n";
  return out;
}
