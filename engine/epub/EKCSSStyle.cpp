// Style records: the destructor that spares groups shared with the default style, the deep
// copy, and the merges the cascade is made of.
//
// Design note: a merge copies a field only when the source has it set, and (with keepExisting)
// only when the target lacks it; a group the target lacks is deep-copied from the source, or,
// on a completed record, taken by pointer from its default style. Relative font sizes are the
// one field with a rule of their own: they multiply up through the ancestors until they meet an
// absolute size, whose unit they then take. Each field carries a mark of an important
// declaration: without keepExisting a marked value stands against an unmarked one, which is all
// the cascade needs to rank important declarations above every normal one; the mark moves with
// its value, so a piece knows which of its values (own or inherited) the book insisted on.
#include "engine/epub/EKCSSStyle.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

template <typename T>
void FreeGroup(T*& group, T* shared) {
  if (group != shared) delete group;
  group = nullptr;
}
template <typename T>
void FreeArray(T*& group, T* shared) {
  if (group != shared) delete[] group;
  group = nullptr;
}

template <typename T>
T* CopyArray(const T* src, int n) {
  if (!src) return nullptr;
  T* out = new T[n];
  for (int i = 0; i < n; ++i) out[i] = src[i];
  return out;
}

// The take rule, one field at a time, with the field's mark. keepExisting: a set field stays.
// Otherwise other's value wins unless this record's is important and other's is not. A value
// taken brings its mark along, inherited and default values too.
class Taker {
 public:
  Taker(EKCSSFieldSet& mine, const EKCSSFieldSet& other, bool keep)
      : m_mine(mine), m_other(other), m_keep(keep) {}
  bool Takes(int field, bool srcSet, bool dstSet) const {
    if (!srcSet) return false;
    return m_keep ? !dstSet : !Guarded(field, dstSet);
  }
  /// Whether this record's value stands against any value of other, keepExisting aside.
  bool Guarded(int field, bool dstSet) const {
    return field >= 0 && dstSet && m_mine[field] && !m_other[field];
  }
  void Mark(int field) {
    if (field >= 0) m_mine[field] = m_other[field];
  }
  void Int(int field, int& dst, int src, int unset = 0) {
    if (Takes(field, src != unset, dst != unset)) dst = src, Mark(field);
  }
  void Len(int field, __EKCSSDVALUE& dst, const __EKCSSDVALUE& src) {
    if (Takes(field, src.IsSet(), dst.IsSet())) dst = src, Mark(field);
  }
  void Color(int field, __EKCOLORINFO& dst, const __EKCOLORINFO& src) {
    if (Takes(field, src.IsSet(), dst.IsSet())) dst = src, Mark(field);
  }
  void Str(int field, CUnicodeString& dst, const CUnicodeString& src) {
    if (Takes(field, !src.IsEmpty(), !dst.IsEmpty())) dst = src, Mark(field);
  }
  template <typename P>
  void Ptr(int field, P*& dst, P* src) {
    if (Takes(field, src != nullptr, dst != nullptr)) dst = src, Mark(field);
  }
  void Border(int first, __EKCSSBORDERINFO& d, const __EKCSSBORDERINFO& s) {
    Int(first, d.widthKind, s.widthKind);
    Len(first + 1, d.width, s.width);
    Int(first + 2, d.lineStyle, s.lineStyle);
    Color(first + 3, d.color, s.color);
  }

 private:
  EKCSSFieldSet& m_mine;
  const EKCSSFieldSet& m_other;
  bool m_keep;
};

void ResolveFontSize(__EKCSSDVALUE& mine, const __EKCSSDVALUE& other, bool keep) {
  if (!other.IsSet()) return;
  if (!mine.IsSet()) {
    mine = other;
    return;
  }
  if (keep) {
    // This record is the inner element; other is its ancestor.
    if (other.unit == EK_UNIT_NOLENGTH) return;
    if (mine.unit == EK_UNIT_EM || mine.unit == EK_UNIT_EX) {
      mine.value *= other.value;
      mine.unit = other.unit;
    } else if (mine.unit == EK_UNIT_PERCENT) {
      mine.value = other.value / 100.0 * mine.value;
      mine.unit = other.unit;
    }
    return;
  }
  if (other.unit == EK_UNIT_EM || other.unit == EK_UNIT_EX) {
    mine.value *= other.value;
  } else if (other.unit == EK_UNIT_PERCENT) {
    mine.value *= other.value / 100.0;
  } else {
    mine = other;
  }
}

// An em, ex or % length as a multiple of what it is relative to; 0 for other units.
double RelativeFactor(const __EKCSSDVALUE& v) {
  if (v.unit == EK_UNIT_EM || v.unit == EK_UNIT_EX) return v.value;
  if (v.unit == EK_UNIT_PERCENT) return v.value / 100.0;
  return 0;
}

// The group step. Copy makes a fresh copy of other's group, with its marks (fields first to
// end); Merge takes field by field. A group shared with the default style is copied before
// anything is merged into it, so a completed record merged again never changes the default
// style under every other record.
template <typename T, typename Copy, typename Merge>
void GroupStep(T*& mine, T* other, T* fromDefaults, bool linked, Copy copy, Merge merge,
               EKCSSFieldSet& mineMarks, const EKCSSFieldSet& otherMarks, int first, int end) {
  if (!other) return;
  if (!mine) {
    mine = linked ? fromDefaults : copy(other);
    if (!linked) {
      for (int f = first; f < end; ++f) mineMarks[f] = otherMarks[f];
    }
    return;
  }
  if (linked && mine == fromDefaults && mine != other) mine = copy(mine);
  merge(*mine, *other);
}

__EKCSSFONTINFO* CopyFont(const __EKCSSFONTINFO* f) { return new __EKCSSFONTINFO(*f); }

}  // namespace

__EKCSSSTYLE::~__EKCSSSTYLE() {
  __EKCSSSTYLE* d = defaults;
  FreeGroup(font, d ? d->font : nullptr);
  FreeGroup(text, d ? d->text : nullptr);
  FreeGroup(list, d ? d->list : nullptr);
  FreeGroup(table, d ? d->table : nullptr);
  FreeArray(extraLengths, d ? d->extraLengths : nullptr);
  FreeGroup(box, d ? d->box : nullptr);
  FreeArray(padding, d ? d->padding : nullptr);
  FreeArray(margin, d ? d->margin : nullptr);
  FreeGroup(background, d ? d->background : nullptr);
  FreeArray(border, d ? d->border : nullptr);
  FreeGroup(outline, d ? d->outline : nullptr);
  FreeArray(pageBreak, d ? d->pageBreak : nullptr);
  FreeGroup(ruby, d ? d->ruby : nullptr);
}

__EKCSSFONTINFO* __EKCSSSTYLE::EnsureFont() {
  if (!font) font = new __EKCSSFONTINFO;
  return font;
}
__EKCSSTEXTINFO* __EKCSSSTYLE::EnsureText() {
  if (!text) text = new __EKCSSTEXTINFO;
  return text;
}
__EKCSSLISTINFO* __EKCSSSTYLE::EnsureList() {
  if (!list) list = new __EKCSSLISTINFO;
  return list;
}
__EKCSSTABLEINFO* __EKCSSSTYLE::EnsureTable() {
  if (!table) table = new __EKCSSTABLEINFO;
  return table;
}
__EKCSSDVALUE* __EKCSSSTYLE::EnsureExtraLengths() {
  if (!extraLengths) extraLengths = new __EKCSSDVALUE[4];
  return extraLengths;
}
__EKCSSBOXINFO* __EKCSSSTYLE::EnsureBox() {
  if (!box) box = new __EKCSSBOXINFO;
  return box;
}
__EKCSSDVALUE* __EKCSSSTYLE::EnsurePadding() {
  if (!padding) padding = new __EKCSSDVALUE[4];
  return padding;
}
__EKCSSDVALUE* __EKCSSSTYLE::EnsureMargin() {
  if (!margin) margin = new __EKCSSDVALUE[4];
  return margin;
}
__EKCSSBACKGROUNDINFO* __EKCSSSTYLE::EnsureBackground() {
  if (!background) background = new __EKCSSBACKGROUNDINFO;
  return background;
}
__EKCSSBORDERINFO* __EKCSSSTYLE::EnsureBorder() {
  if (!border) border = new __EKCSSBORDERINFO[4];
  return border;
}
__EKCSSOUTLINEINFO* __EKCSSSTYLE::EnsureOutline() {
  if (!outline) outline = new __EKCSSOUTLINEINFO;
  return outline;
}
int* __EKCSSSTYLE::EnsurePageBreak() {
  if (!pageBreak) pageBreak = new int[3]{0, 0, 0};
  return pageBreak;
}
__EKCSSRUBYINFO* __EKCSSSTYLE::EnsureRuby() {
  if (!ruby) ruby = new __EKCSSRUBYINFO;
  return ruby;
}

__EKCSSSTYLE* __EKCSSSTYLE::DeepCopyInfo(long newId) const {
  __EKCSSSTYLE* c = new (std::nothrow) __EKCSSSTYLE;
  if (!c) return nullptr;
  c->id = newId;
  c->important = important;
  if (font) c->font = CopyFont(font);
  if (text) c->text = new __EKCSSTEXTINFO(*text);
  if (list) c->list = new __EKCSSLISTINFO(*list);
  if (table) c->table = new __EKCSSTABLEINFO(*table);
  c->extraLengths = CopyArray(extraLengths, 4);
  if (box) c->box = new __EKCSSBOXINFO(*box);
  c->padding = CopyArray(padding, 4);
  c->margin = CopyArray(margin, 4);
  if (background) c->background = new __EKCSSBACKGROUNDINFO(*background);
  c->border = CopyArray(border, 4);
  if (outline) c->outline = new __EKCSSOUTLINEINFO(*outline);
  c->pageBreak = CopyArray(pageBreak, 3);
  if (ruby) c->ruby = new __EKCSSRUBYINFO(*ruby);
  return c;
}

bool __EKCSSSTYLE::MergeInheritInfo(const __EKCSSSTYLE* other, bool keep, bool resolveSize) {
  if (!other) return false;
  const bool linked = defaults != nullptr;
  __EKCSSSTYLE* d = defaults;
  Taker t(important, other->important, keep);
  auto step = [&](auto*& mine, auto* theirs, auto* fromDefaults, auto copy, auto merge,
                  int first, int end) {
    GroupStep(mine, theirs, fromDefaults, linked, copy, merge, important, other->important,
              first, end);
  };

  step(font, other->font, d ? d->font : nullptr, CopyFont,
       [&](__EKCSSFONTINFO& m, const __EKCSSFONTINFO& o) {
         if (&m == &o) return;  // both hold the default style's record
         // The variants go with the families they were resolved from.
         if (keep || !t.Guarded(EK_FIELD_FONTFAMILY, !m.families.empty())) {
           const bool families = !o.families.empty() && (!keep || m.families.empty());
           if (families) m.families = o.families;
           if (!o.fontItems.empty() && (!keep || m.fontItems.empty())) m.fontItems = o.fontItems;
           if (families) t.Mark(EK_FIELD_FONTFAMILY);
         }
         t.Int(EK_FIELD_FONTSTYLE, m.style, o.style);
         t.Int(EK_FIELD_FONTWEIGHT, m.weight, o.weight);
         // An em or % line height is a length where it is declared: an inner element
         // set larger or smaller inherits that length, restated against its own size.
         const double inner =
             keep && resolveSize && !m.lineHeight.IsSet() ? RelativeFactor(m.size) : 0;
         if (resolveSize) {
           const bool wasSet = m.size.IsSet();
           if (o.size.IsSet() && (keep || !t.Guarded(EK_FIELD_FONTSIZE, wasSet))) {
             ResolveFontSize(m.size, o.size, keep);
             if (!(keep && wasSet)) t.Mark(EK_FIELD_FONTSIZE);
           }
         } else {
           t.Len(EK_FIELD_FONTSIZE, m.size, o.size);
         }
         t.Int(EK_FIELD_FONTVARIANT, m.variant, o.variant);
         t.Color(EK_FIELD_COLOR, m.color, o.color);
         t.Len(EK_FIELD_LINEHEIGHT, m.lineHeight, o.lineHeight);
         if (inner > 0 && RelativeFactor(m.lineHeight) > 0) m.lineHeight.value /= inner;
       },
       EK_FIELD_FONTFAMILY, EK_FIELD_TEXTALIGN);
  step(text, other->text, d ? d->text : nullptr,
       [](const __EKCSSTEXTINFO* x) { return new __EKCSSTEXTINFO(*x); },
       [&](__EKCSSTEXTINFO& m, const __EKCSSTEXTINFO& o) {
         t.Int(EK_FIELD_TEXTALIGN, m.align, o.align, -1);
         t.Int(EK_FIELD_TEXTDECORATION, m.decoration, o.decoration);
         t.Int(EK_FIELD_TEXTTRANSFORM, m.transform, o.transform);
         t.Len(EK_FIELD_TEXTINDENT, m.indent, o.indent);
         t.Len(EK_FIELD_WORDSPACING, m.wordSpacing, o.wordSpacing);
         t.Len(EK_FIELD_LETTERSPACING, m.letterSpacing, o.letterSpacing);
         t.Int(EK_FIELD_WHITESPACE, m.whiteSpace, o.whiteSpace);
         t.Int(EK_FIELD_DIRECTION, m.direction, o.direction);
         t.Int(EK_FIELD_UNICODEBIDI, m.unicodeBidi, o.unicodeBidi);
       },
       EK_FIELD_TEXTALIGN, EK_FIELD_LISTTYPE);
  step(list, other->list, d ? d->list : nullptr,
       [](const __EKCSSLISTINFO* l) { return new __EKCSSLISTINFO(*l); },
       [&](__EKCSSLISTINFO& m, const __EKCSSLISTINFO& o) {
         t.Int(EK_FIELD_LISTTYPE, m.type, o.type);
         t.Int(EK_FIELD_LISTPOSITION, m.position, o.position);
         t.Str(EK_FIELD_LISTIMAGE, m.image, o.image);
         t.Ptr(EK_FIELD_LISTIMAGEMANIFEST, m.imageManifest, o.imageManifest);
       },
       EK_FIELD_LISTTYPE, EK_FIELD_BORDERCOLLAPSE);
  step(table, other->table, d ? d->table : nullptr,
       [](const __EKCSSTABLEINFO* x) { return new __EKCSSTABLEINFO(*x); },
       [&](__EKCSSTABLEINFO& m, const __EKCSSTABLEINFO& o) {
         t.Int(EK_FIELD_BORDERCOLLAPSE, m.borderCollapse, o.borderCollapse);
         t.Len(EK_FIELD_HSPACING, m.hSpacing, o.hSpacing);
         t.Len(EK_FIELD_VSPACING, m.vSpacing, o.vSpacing);
         t.Int(EK_FIELD_CAPTIONSIDE, m.captionSide, o.captionSide);
         t.Int(EK_FIELD_EMPTYCELLS, m.emptyCells, o.emptyCells);
         t.Int(EK_FIELD_TABLELAYOUT, m.tableLayout, o.tableLayout);
       },
       EK_FIELD_BORDERCOLLAPSE, EK_FIELD_DISPLAY);
  return true;
}

bool __EKCSSSTYLE::MergeAllInfo(const __EKCSSSTYLE* other, bool keep) {
  if (!MergeInheritInfo(other, keep, false)) return false;
  const bool linked = defaults != nullptr;
  __EKCSSSTYLE* d = defaults;
  Taker t(important, other->important, keep);
  auto step = [&](auto*& mine, auto* theirs, auto* fromDefaults, auto copy, auto merge,
                  int first, int end) {
    GroupStep(mine, theirs, fromDefaults, linked, copy, merge, important, other->important,
              first, end);
  };
  // Side by side; extraLengths (first none) carry no marks.
  auto lengths = [&](__EKCSSDVALUE*& mine, __EKCSSDVALUE* o, __EKCSSDVALUE* fromDefaults,
                     int first) {
    step(mine, o, fromDefaults, [](const __EKCSSDVALUE* s) { return CopyArray(s, 4); },
         [&](__EKCSSDVALUE& m, const __EKCSSDVALUE& s) {
           for (int i = 0; i < 4; ++i)
             t.Len(first < 0 ? EK_FIELD_NONE : first + i, (&m)[i], (&s)[i]);
         },
         first < 0 ? 0 : first, first < 0 ? 0 : first + 4);
  };

  step(background, other->background, d ? d->background : nullptr,
       [](const __EKCSSBACKGROUNDINFO* b) { return new __EKCSSBACKGROUNDINFO(*b); },
       [&](__EKCSSBACKGROUNDINFO& m, const __EKCSSBACKGROUNDINFO& o) {
         t.Color(EK_FIELD_BGCOLOR, m.color, o.color);
         t.Str(EK_FIELD_BGIMAGE, m.image, o.image);
         t.Ptr(EK_FIELD_BGIMAGEMANIFEST, m.imageManifest, o.imageManifest);
         t.Int(EK_FIELD_BGREPEAT, m.repeat, o.repeat);
         t.Int(EK_FIELD_BGATTACHMENT, m.attachment, o.attachment);
         t.Len(EK_FIELD_BGX, m.x, o.x);
         t.Len(EK_FIELD_BGY, m.y, o.y);
       },
       EK_FIELD_BGCOLOR, EK_FIELD_BORDER);
  step(outline, other->outline, d ? d->outline : nullptr,
       [](const __EKCSSOUTLINEINFO* o) { return new __EKCSSOUTLINEINFO(*o); },
       [&](__EKCSSOUTLINEINFO& m, const __EKCSSOUTLINEINFO& o) {
         t.Int(EK_FIELD_OUTLINEWIDTHKIND, m.widthKind, o.widthKind);
         t.Len(EK_FIELD_OUTLINEWIDTH, m.width, o.width);
         t.Int(EK_FIELD_OUTLINESTYLE, m.lineStyle, o.lineStyle);
         t.Color(EK_FIELD_OUTLINECOLOR, m.color, o.color);
         t.Len(EK_FIELD_OUTLINEOFFSET, m.offset, o.offset);
       },
       EK_FIELD_OUTLINEWIDTHKIND, EK_FIELD_PAGEBREAK);
  step(box, other->box, d ? d->box : nullptr,
       [](const __EKCSSBOXINFO* b) { return new __EKCSSBOXINFO(*b); },
       [&](__EKCSSBOXINFO& m, const __EKCSSBOXINFO& o) {
         t.Int(EK_FIELD_DISPLAY, m.display, o.display);
         t.Int(EK_FIELD_FLOAT, m.floatKind, o.floatKind);
         t.Int(EK_FIELD_VERTICALALIGN, m.verticalAlign, o.verticalAlign, -1);
         t.Len(EK_FIELD_VERTICALALIGNLENGTH, m.verticalAlignLength, o.verticalAlignLength);
         t.Len(EK_FIELD_WIDTH, m.width, o.width);
         t.Len(EK_FIELD_MINWIDTH, m.minWidth, o.minWidth);
         t.Len(EK_FIELD_MAXWIDTH, m.maxWidth, o.maxWidth);
         t.Len(EK_FIELD_HEIGHT, m.height, o.height);
         t.Len(EK_FIELD_MINHEIGHT, m.minHeight, o.minHeight);
         t.Len(EK_FIELD_MAXHEIGHT, m.maxHeight, o.maxHeight);
       },
       EK_FIELD_DISPLAY, EK_FIELD_PADDING);
  step(border, other->border, d ? d->border : nullptr,
       [](const __EKCSSBORDERINFO* b) { return CopyArray(b, 4); },
       [&](__EKCSSBORDERINFO& m, const __EKCSSBORDERINFO& o) {
         for (int i = 0; i < 4; ++i) t.Border(EK_FIELD_BORDER + 4 * i, (&m)[i], (&o)[i]);
       },
       EK_FIELD_BORDER, EK_FIELD_OUTLINEWIDTHKIND);
  lengths(extraLengths, other->extraLengths, d ? d->extraLengths : nullptr, EK_FIELD_NONE);
  lengths(padding, other->padding, d ? d->padding : nullptr, EK_FIELD_PADDING);
  lengths(margin, other->margin, d ? d->margin : nullptr, EK_FIELD_MARGIN);
  step(pageBreak, other->pageBreak, d ? d->pageBreak : nullptr,
       [](const int* p) { return CopyArray(p, 3); },
       [&](int& m, const int& o) {
         for (int i = 0; i < 3; ++i) t.Int(EK_FIELD_PAGEBREAK + i, (&m)[i], (&o)[i]);
       },
       EK_FIELD_PAGEBREAK, EK_FIELD_RUBYPOSITION);
  step(ruby, other->ruby, d ? d->ruby : nullptr,
       [](const __EKCSSRUBYINFO* r) { return new __EKCSSRUBYINFO(*r); },
       [&](__EKCSSRUBYINFO& m, const __EKCSSRUBYINFO& o) {
         t.Int(EK_FIELD_RUBYPOSITION, m.position, o.position);
         t.Int(EK_FIELD_RUBYALIGN, m.align, o.align);
       },
       EK_FIELD_RUBYPOSITION, EK_FIELD_COUNT);
  return true;
}

void __EKCSSSTYLE::EnsureGroupsOf(const __EKCSSSTYLE& other) {
  if (other.font) EnsureFont();
  if (other.text) EnsureText();
  if (other.list) EnsureList();
  if (other.table) EnsureTable();
  if (other.extraLengths) EnsureExtraLengths();
  if (other.box) EnsureBox();
  if (other.padding) EnsurePadding();
  if (other.margin) EnsureMargin();
  if (other.background) EnsureBackground();
  if (other.border) EnsureBorder();
  if (other.outline) EnsureOutline();
  if (other.pageBreak) EnsurePageBreak();
  if (other.ruby) EnsureRuby();
}

bool __EKCSSSTYLE::MergeWithDefault(__EKCSSSTYLE* defaultStyle) {
  // A record must not take shared groups from one default style and then be linked to
  // another: its destructor would free the first one's groups.
  if (defaultStyle == this) return false;
  defaults = defaultStyle;
  return MergeAllInfo(defaultStyle, true);
}

int EKCompareCSSRefStrNoCase::CompareRefStr(const EKCSSREF& a, const EKCSSREF& b) {
  if (a.first == b.first && a.second == b.second) return 0;
  if (!a.first || !b.first) return a.first ? 1 : (b.first ? -1 : 0);
  const wchar_t* p = a.first;
  const wchar_t* q = b.first;
  for (; p < a.second && q < b.second; ++p, ++q) {
    wchar_t x = *p, y = *q;
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x + 32);
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y + 32);
    if (x != y) return static_cast<unsigned>(x) < static_cast<unsigned>(y) ? -1 : 1;
  }
  if (p < a.second) return 1;  // a sorts after b (an order, not a code)
  if (q < b.second) return -1;
  return 0;
}

bool EKCompareBorderInfo(const __EKCSSBORDERINFO* a, const __EKCSSBORDERINFO* b) {
  if (!a || !b) return !a && b;
  if (a->lineStyle != b->lineStyle) return a->lineStyle < b->lineStyle;
  if (a->widthKind != b->widthKind) return a->widthKind < b->widthKind;
  const int c = std::memcmp(&a->color, &b->color, sizeof(__EKCOLORINFO));
  if (c != 0) return c < 0;
  if (a->widthKind != 1) return false;
  if (a->width.unit != b->width.unit) return a->width.unit < b->width.unit;
  return b->width.value - a->width.value > 0.0001;
}
