// The style dump: only set fields are printed, so a dump reads as the declarations that took.
#include "engine/epub/EKCSSDump.h"

#include "engine/base/DKCodeConvert.h"

#include <cstdio>

namespace {

std::string U8(const CUnicodeString& s) {
  if (s.IsEmpty()) return "";
  char* out = nullptr;
  if (WCharToUTF8(out, s.GetBuffer(), -1) < 0 || !out) return "?";
  std::string r(out);
  delete[] out;
  return r;
}

const char* UnitName(int unit) {
  static const char* const kNames[] = {"",   "nolength", "", "em", "px", "ex", "%",
                                       "pt", "in",       "cm", "mm", "pc", "factor"};
  return unit >= 0 && unit <= 12 ? kNames[unit] : "?";
}

class Line {
 public:
  explicit Line(std::string& out) : m_out(out) {}
  void Int(const char* name, int v, int unset = 0) {
    if (v != unset) Add(name, std::to_string(v));
  }
  void Len(const char* name, const __EKCSSDVALUE& v) {
    if (!v.IsSet()) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g%s", v.value, UnitName(v.unit));
    Add(name, buf);
  }
  void Color(const char* name, const __EKCOLORINFO& c) {
    if (!c.IsSet()) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "k%d:%d,%d,%d,%d", c.kind, c.alpha, c.red, c.green, c.blue);
    Add(name, buf);
  }
  void Str(const char* name, const CUnicodeString& s) {
    if (!s.IsEmpty()) Add(name, "\"" + U8(s) + "\"");
  }
  void Add(const char* name, const std::string& v) {
    if (!m_out.empty()) m_out += ' ';
    m_out += name;
    m_out += '=';
    m_out += v;
  }

 private:
  std::string& m_out;
};

void DumpBorder(Line& l, const char* side, const __EKCSSBORDERINFO& b) {
  const std::string p = std::string("border.") + side + ".";
  l.Int((p + "widthKind").c_str(), b.widthKind);
  l.Len((p + "width").c_str(), b.width);
  l.Int((p + "style").c_str(), b.lineStyle);
  l.Color((p + "color").c_str(), b.color);
}

}  // namespace

std::string EKDumpStyle(const __EKCSSSTYLE& s) {
  std::string out;
  Line l(out);
  static const char* const kSides[4] = {"left", "top", "right", "bottom"};
  if (const __EKCSSFONTINFO* f = s.font) {
    std::string fam;
    for (const CUnicodeString& n : f->families) fam += (fam.empty() ? "" : ",") + U8(n);
    if (!fam.empty()) l.Add("font.families", "[" + fam + "]");
    l.Int("font.style", f->style);
    l.Int("font.weight", f->weight);
    l.Len("font.size", f->size);
    l.Int("font.variant", f->variant);
    l.Color("font.color", f->color);
    l.Len("font.lineHeight", f->lineHeight);
  }
  if (const __EKCSSTEXTINFO* t = s.text) {
    l.Int("text.align", t->align, -1);
    l.Int("text.decoration", t->decoration);
    l.Int("text.transform", t->transform);
    l.Len("text.indent", t->indent);
    l.Len("text.wordSpacing", t->wordSpacing);
    l.Len("text.letterSpacing", t->letterSpacing);
    l.Int("text.whiteSpace", t->whiteSpace);
    l.Int("text.direction", t->direction);
    l.Int("text.unicodeBidi", t->unicodeBidi);
  }
  if (const __EKCSSLISTINFO* li = s.list) {
    l.Int("list.type", li->type);
    l.Int("list.position", li->position);
    l.Str("list.image", li->image);
  }
  if (const __EKCSSTABLEINFO* t = s.table) {
    l.Int("table.borderCollapse", t->borderCollapse);
    l.Len("table.hSpacing", t->hSpacing);
    l.Len("table.vSpacing", t->vSpacing);
    l.Int("table.captionSide", t->captionSide);
    l.Int("table.emptyCells", t->emptyCells);
    l.Int("table.tableLayout", t->tableLayout);
  }
  if (const __EKCSSBOXINFO* b = s.box) {
    l.Int("box.display", b->display);
    l.Int("box.float", b->floatKind);
    l.Int("box.verticalAlign", b->verticalAlign, -1);
    l.Len("box.verticalAlignLength", b->verticalAlignLength);
    l.Len("box.width", b->width);
    l.Len("box.minWidth", b->minWidth);
    l.Len("box.maxWidth", b->maxWidth);
    l.Len("box.height", b->height);
    l.Len("box.minHeight", b->minHeight);
    l.Len("box.maxHeight", b->maxHeight);
  }
  for (int i = 0; i < 4; ++i) {
    if (s.padding) l.Len((std::string("padding.") + kSides[i]).c_str(), s.padding[i]);
  }
  for (int i = 0; i < 4; ++i) {
    if (s.margin) l.Len((std::string("margin.") + kSides[i]).c_str(), s.margin[i]);
  }
  if (const __EKCSSBACKGROUNDINFO* b = s.background) {
    l.Color("background.color", b->color);
    l.Str("background.image", b->image);
    l.Int("background.repeat", b->repeat);
    l.Int("background.attachment", b->attachment);
    l.Len("background.x", b->x);
    l.Len("background.y", b->y);
  }
  for (int i = 0; i < 4; ++i) {
    if (s.border) DumpBorder(l, kSides[i], s.border[i]);
  }
  if (const __EKCSSOUTLINEINFO* o = s.outline) {
    l.Int("outline.widthKind", o->widthKind);
    l.Len("outline.width", o->width);
    l.Int("outline.style", o->lineStyle);
    l.Color("outline.color", o->color);
    l.Len("outline.offset", o->offset);
  }
  if (s.pageBreak) {
    l.Int("pageBreak.before", s.pageBreak[0]);
    l.Int("pageBreak.inside", s.pageBreak[1]);
    l.Int("pageBreak.after", s.pageBreak[2]);
  }
  if (const __EKCSSRUBYINFO* r = s.ruby) {
    l.Int("ruby.position", r->position);
    l.Int("ruby.align", r->align);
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
      for (size_t i = 0; i < sel.chain.size(); ++i) {
        const __EKBASECSSADDVALITEM& it = sel.chain[i];
        std::snprintf(buf, sizeof buf, "%s(tag=%d key=\"", i ? " " : "", it.tagType);
        out += buf;
        out += U8(it.selectorText) + "\" comb=\"";
        out += static_cast<char>(it.combinator ? it.combinator : '?');
        out += "\")";
      }
      out += "]\n";
    }
    out += "  style " + EKDumpStyle(*r.style) + "\n";
  }
  for (const auto& f : book.fonts) {
    for (const std::unique_ptr<__EKCSSFONTITEM>& v : f.second->variants) {
      std::snprintf(buf, sizeof buf, " generic=%ld style=%ld weight=%ld files=[", v->genericFamily,
                    v->style, v->weight);
      out += "font \"" + U8(f.first) + "\"" + buf;
      for (size_t i = 0; i < v->files.size(); ++i) {
        out += (i ? "," : "") + U8(v->files[i]->href);
      }
      out += "]\n";
    }
  }
  for (const __EKCSSINCLUDEDATA* p : pending) out += "pending \"" + U8(p->path) + "\"\n";
  return out;
}
