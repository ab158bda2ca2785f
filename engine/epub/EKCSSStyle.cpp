// Style records: the destructor that spares groups shared with the default style, the deep
// copy, and the merges the cascade is made of.
//
// Design note: a merge copies a field only when the source has it set, and (with keepExisting)
// only when the target lacks it; a group the target lacks is deep-copied from the source, or,
// on a completed record, taken by pointer from its default style. Relative font sizes are the
// one field with a rule of their own: they multiply up through the ancestors until they meet an
// absolute size, whose unit they then take.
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

// The take rule, one field at a time.
void TakeInt(int& dst, int src, bool keep, int unset = 0) {
  if (src != unset && (!keep || dst == unset)) dst = src;
}
void TakeLen(__EKCSSDVALUE& dst, const __EKCSSDVALUE& src, bool keep) {
  if (src.IsSet() && (!keep || !dst.IsSet())) dst = src;
}
void TakeColor(__EKCOLORINFO& dst, const __EKCOLORINFO& src, bool keep) {
  if (src.IsSet() && (!keep || !dst.IsSet())) dst = src;
}
void TakeStr(CUnicodeString& dst, const CUnicodeString& src, bool keep) {
  if (!src.IsEmpty() && (!keep || dst.IsEmpty())) dst = src;
}
template <typename P>
void TakePtr(P*& dst, P* src, bool keep) {
  if (src && (!keep || !dst)) dst = src;
}

void TakeBorder(__EKCSSBORDERINFO& d, const __EKCSSBORDERINFO& s, bool keep) {
  TakeInt(d.widthKind, s.widthKind, keep);
  TakeLen(d.width, s.width, keep);
  TakeInt(d.lineStyle, s.lineStyle, keep);
  TakeColor(d.color, s.color, keep);
}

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

// The group step. Copy makes a fresh copy of other's group; Merge takes field by field.
// A group shared with the default style is copied before anything is merged into it, so a
// completed record merged again never changes the default style under every other record.
template <typename T, typename Copy, typename Merge>
void GroupStep(T*& mine, T* other, T* fromDefaults, bool linked, Copy copy, Merge merge) {
  if (!other) return;
  if (!mine) {
    mine = linked ? fromDefaults : copy(other);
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

  GroupStep(font, other->font, d ? d->font : nullptr, linked, CopyFont,
            [&](__EKCSSFONTINFO& m, const __EKCSSFONTINFO& o) {
              if (&m == &o) return;  // both hold the default style's record
              if (!o.families.empty() && (!keep || m.families.empty())) m.families = o.families;
              if (!o.fontItems.empty() && (!keep || m.fontItems.empty())) {
                m.fontItems = o.fontItems;
              }
              TakeInt(m.style, o.style, keep);
              TakeInt(m.weight, o.weight, keep);
              // An em or % line height is a length where it is declared: an inner element
              // set larger or smaller inherits that length, restated against its own size.
              const double inner =
                  keep && resolveSize && !m.lineHeight.IsSet() ? RelativeFactor(m.size) : 0;
              if (resolveSize) {
                ResolveFontSize(m.size, o.size, keep);
              } else {
                TakeLen(m.size, o.size, keep);
              }
              TakeInt(m.variant, o.variant, keep);
              TakeColor(m.color, o.color, keep);
              TakeLen(m.lineHeight, o.lineHeight, keep);
              if (inner > 0 && RelativeFactor(m.lineHeight) > 0) m.lineHeight.value /= inner;
            });
  GroupStep(text, other->text, d ? d->text : nullptr, linked,
            [](const __EKCSSTEXTINFO* t) { return new __EKCSSTEXTINFO(*t); },
            [&](__EKCSSTEXTINFO& m, const __EKCSSTEXTINFO& o) {
              TakeInt(m.align, o.align, keep, -1);
              TakeInt(m.decoration, o.decoration, keep);
              TakeInt(m.transform, o.transform, keep);
              TakeLen(m.indent, o.indent, keep);
              TakeLen(m.wordSpacing, o.wordSpacing, keep);
              TakeLen(m.letterSpacing, o.letterSpacing, keep);
              TakeInt(m.whiteSpace, o.whiteSpace, keep);
              TakeInt(m.direction, o.direction, keep);
              TakeInt(m.unicodeBidi, o.unicodeBidi, keep);
            });
  GroupStep(list, other->list, d ? d->list : nullptr, linked,
            [](const __EKCSSLISTINFO* l) { return new __EKCSSLISTINFO(*l); },
            [&](__EKCSSLISTINFO& m, const __EKCSSLISTINFO& o) {
              TakeInt(m.type, o.type, keep);
              TakeInt(m.position, o.position, keep);
              TakeStr(m.image, o.image, keep);
              TakePtr(m.imageManifest, o.imageManifest, keep);
            });
  GroupStep(table, other->table, d ? d->table : nullptr, linked,
            [](const __EKCSSTABLEINFO* t) { return new __EKCSSTABLEINFO(*t); },
            [&](__EKCSSTABLEINFO& m, const __EKCSSTABLEINFO& o) {
              TakeInt(m.borderCollapse, o.borderCollapse, keep);
              TakeLen(m.hSpacing, o.hSpacing, keep);
              TakeLen(m.vSpacing, o.vSpacing, keep);
              TakeInt(m.captionSide, o.captionSide, keep);
              TakeInt(m.emptyCells, o.emptyCells, keep);
              TakeInt(m.tableLayout, o.tableLayout, keep);
            });
  return true;
}

bool __EKCSSSTYLE::MergeAllInfo(const __EKCSSSTYLE* other, bool keep) {
  if (!MergeInheritInfo(other, keep, false)) return false;
  const bool linked = defaults != nullptr;
  __EKCSSSTYLE* d = defaults;
  auto lengths = [&](__EKCSSDVALUE*& mine, __EKCSSDVALUE* o, __EKCSSDVALUE* fromDefaults) {
    GroupStep(mine, o, fromDefaults, linked,
              [](const __EKCSSDVALUE* s) { return CopyArray(s, 4); },
              [&](__EKCSSDVALUE& m, const __EKCSSDVALUE& s) {
                for (int i = 0; i < 4; ++i) TakeLen((&m)[i], (&s)[i], keep);
              });
  };

  GroupStep(background, other->background, d ? d->background : nullptr, linked,
            [](const __EKCSSBACKGROUNDINFO* b) { return new __EKCSSBACKGROUNDINFO(*b); },
            [&](__EKCSSBACKGROUNDINFO& m, const __EKCSSBACKGROUNDINFO& o) {
              TakeColor(m.color, o.color, keep);
              TakeStr(m.image, o.image, keep);
              TakePtr(m.imageManifest, o.imageManifest, keep);
              TakeInt(m.repeat, o.repeat, keep);
              TakeInt(m.attachment, o.attachment, keep);
              TakeLen(m.x, o.x, keep);
              TakeLen(m.y, o.y, keep);
            });
  GroupStep(outline, other->outline, d ? d->outline : nullptr, linked,
            [](const __EKCSSOUTLINEINFO* o) { return new __EKCSSOUTLINEINFO(*o); },
            [&](__EKCSSOUTLINEINFO& m, const __EKCSSOUTLINEINFO& o) {
              TakeInt(m.widthKind, o.widthKind, keep);
              TakeLen(m.width, o.width, keep);
              TakeInt(m.lineStyle, o.lineStyle, keep);
              TakeColor(m.color, o.color, keep);
              TakeLen(m.offset, o.offset, keep);
            });
  GroupStep(box, other->box, d ? d->box : nullptr, linked,
            [](const __EKCSSBOXINFO* b) { return new __EKCSSBOXINFO(*b); },
            [&](__EKCSSBOXINFO& m, const __EKCSSBOXINFO& o) {
              TakeInt(m.display, o.display, keep);
              TakeInt(m.floatKind, o.floatKind, keep);
              TakeInt(m.verticalAlign, o.verticalAlign, keep, -1);
              TakeLen(m.verticalAlignLength, o.verticalAlignLength, keep);
              TakeLen(m.width, o.width, keep);
              TakeLen(m.minWidth, o.minWidth, keep);
              TakeLen(m.maxWidth, o.maxWidth, keep);
              TakeLen(m.height, o.height, keep);
              TakeLen(m.minHeight, o.minHeight, keep);
              TakeLen(m.maxHeight, o.maxHeight, keep);
            });
  GroupStep(border, other->border, d ? d->border : nullptr, linked,
            [](const __EKCSSBORDERINFO* b) { return CopyArray(b, 4); },
            [&](__EKCSSBORDERINFO& m, const __EKCSSBORDERINFO& o) {
              for (int i = 0; i < 4; ++i) TakeBorder((&m)[i], (&o)[i], keep);
            });
  lengths(extraLengths, other->extraLengths, d ? d->extraLengths : nullptr);
  lengths(padding, other->padding, d ? d->padding : nullptr);
  lengths(margin, other->margin, d ? d->margin : nullptr);
  GroupStep(pageBreak, other->pageBreak, d ? d->pageBreak : nullptr, linked,
            [](const int* p) { return CopyArray(p, 3); },
            [&](int& m, const int& o) {
              for (int i = 0; i < 3; ++i) TakeInt((&m)[i], (&o)[i], keep);
            });
  GroupStep(ruby, other->ruby, d ? d->ruby : nullptr, linked,
            [](const __EKCSSRUBYINFO* r) { return new __EKCSSRUBYINFO(*r); },
            [&](__EKCSSRUBYINFO& m, const __EKCSSRUBYINFO& o) {
              TakeInt(m.position, o.position, keep);
              TakeInt(m.align, o.align, keep);
            });
  return true;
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
