// Mapping a piece document onto content pieces and their group records.
#include "tools/mpstream/mpstream_json.h"

namespace {

struct Mapper : MPJsonFields {
  MPStreamInput& in;
  // The base's references are bound to the input's own deques, so the texts and atom lists that
  // pieces point to live as long as the MPStreamInput.
  explicit Mapper(MPStreamInput& input) : MPJsonFields{input.strings, input.atoms, {}}, in(input) {}
  bool Piece(const JValue& o, const wchar_t* font, int* pos) {
    if (o.kind != JValue::kObject) return Fail("pieces");
    __MP_CONTENTPIECE p;
    p.nTextPos = *pos;
    double box[4] = {0, 0, 0, 0}, margins[4] = {0, 0, 0, 0};
    // "text" is read before "len" so that an explicit length wins: "abc" with "len": 10 keeps 10.
    // The chain stops at the first bad field, which is the one err names.
    if (!Int(o, "kind", &p.nPieceType) || !Int(o, "pos", &p.nTextPos) ||
        !Int(o, "align", &p.nAlign) || !Str(o, "text", &p.pszText, &p.nTextLen) ||
        !Int(o, "len", &p.nTextLen) || !Font(o, p.font, font) ||
        !Num(o, "indent", &p.dFirstLineIndent) || !Num(o, "tab", &p.dTabWidth) ||
        !Int(o, "spacing_mode", &p.nLineSpacingMode) || !Num(o, "spacing", &p.dLineSpacing) ||
        !Num(o, "space_before", &p.dSpaceBefore) || !Num(o, "letter", &p.dLetterSpacing) ||
        !Num(o, "word", &p.dWordSpacing) || !Quad(o, "box", box) ||
        !Int(o, "placement", &p.nPlacement) || !Quad(o, "margins", margins) ||
        !Int(o, "valign", &p.nObjVAlign) || !Int(o, "baseline", &p.nBaselinePerMille) ||
        !Bool(o, "turns", &p.bTurnWithText))
      return false;
    // A paragraph's values default to the piece's own.
    p.nParaAlign = p.nAlign;
    p.dParaFirstLineIndent = p.dFirstLineIndent;
    p.nParaLineSpacingMode = p.nLineSpacingMode;
    p.dParaLineSpacing = p.dLineSpacing;
    p.dParaSpaceBefore = p.dSpaceBefore;
    // Read after the defaults are copied: "align": 2 alone also gives nParaAlign 2, while
    // "para_align" changes only the paragraph's value.
    if (!Int(o, "para_align", &p.nParaAlign) || !Num(o, "para_indent", &p.dParaFirstLineIndent) ||
        !Int(o, "para_spacing_mode", &p.nParaLineSpacingMode) ||
        !Num(o, "para_spacing", &p.dParaLineSpacing) ||
        !Num(o, "para_space_before", &p.dParaSpaceBefore))
      return false;
    p.rcObject = __MP_BOX{box[0], box[1], box[2], box[3]};
    // Margins are listed left, right, top, bottom, so [1, 2, 3, 4] gives a right margin of 2 and a
    // top margin of 3.
    p.dMarginLeft = margins[0];
    p.dMarginRight = margins[1];
    p.dMarginTop = margins[2];
    p.dMarginBottom = margins[3];
    if (p.nPieceType == MP_PIECE_RUBY) {
      // The piece keeps a pointer to this group. Appending to a deque leaves existing elements in
      // place, whereas a growing vector would move them and leave earlier pieces dangling.
      in.ruby.emplace_back();
      __MP_RUBYGROUP& g = in.ruby.back();
      if (!Atoms(o, "base", font, &g.pBase, &g.nBaseCount) ||
          !Atoms(o, "ruby", font, &g.pRuby, &g.nRubyCount) || !Int(o, "ruby_align", &g.nAlign) ||
          !Int(o, "ruby_position", &g.nPosition))
        return false;
      p.pGroup = &g;
    } else if (p.nPieceType == MP_PIECE_HOR_IN_VER) {
      in.horInVer.emplace_back();
      __MP_HORINVERGROUP& g = in.horInVer.back();
      if (!Atoms(o, "atoms", font, &g.pItems, &g.nCount) || !Bool(o, "fit", &g.bFitToLine))
        return false;
      p.pGroup = &g;
    } else if (p.nPieceType == MP_PIECE_COMBINED_LINES) {
      in.combined.emplace_back();
      __MP_COMBINELINESGROUP& g = in.combined.back();
      if (!Atoms(o, "atoms", font, &g.pItems, &g.nCount) || !Int(o, "lines", &g.nLineCount) ||
          !Int(o, "consumed", &g.nConsumed))
        return false;
      p.pGroup = &g;
    }
    // A count may be given apart from the items, to hand the processors a broken group: one
    // below zero they must refuse. A count past the items given is refused here, since a
    // record of pointer and count cannot tell its reader how far the array goes.
    if (p.pGroup) {
      int count = 0;
      // Tells an absent "count" from an explicit 0. With three atoms, 2 shortens the group, -1 is
      // stored as it is and 4 fails. For ruby it applies to the base, not the ruby atoms.
      bool given = o.Get("count") != nullptr;
      if (!Int(o, "count", &count)) return false;
      int* target = p.nPieceType == MP_PIECE_RUBY
                        ? &static_cast<__MP_RUBYGROUP*>(p.pGroup)->nBaseCount
                    : p.nPieceType == MP_PIECE_HOR_IN_VER
                        ? &static_cast<__MP_HORINVERGROUP*>(p.pGroup)->nCount
                        : &static_cast<__MP_COMBINELINESGROUP*>(p.pGroup)->nCount;
      if (given) {
        if (count > *target) return Fail("count");
        *target = count;
      }
    }
    in.pieces.push_back(p);
    // A text piece takes up its length, a negative length counts as 0, and other kinds take one
    // position. Five characters at 0 put the next piece at 5; an object there moves on to 6.
    int size = p.nPieceType == MP_PIECE_TEXT ? (p.nTextLen > 0 ? p.nTextLen : 0) : 1;
    *pos = p.nTextPos + size;
    return true;
  }
};

}  // namespace

// Each step runs only while ok holds, so the first failure's reason survives. On failure the input
// may be partly filled; an empty "pieces" array succeeds.
bool MPReadStreamInput(const JValue& doc, MPStreamInput& in, std::string* error) {
  Mapper m(in);
  bool ok = doc.kind == JValue::kObject;
  if (!ok) m.err = "the document is not an object";
  const wchar_t* font = nullptr;
  ok = ok && m.Num(doc, "width", &in.width) && m.Num(doc, "height", &in.height) &&
       m.Int(doc, "env", &in.env) && m.Int(doc, "punctuation", &in.punctuation) &&
       m.Int(doc, "hyphenation", &in.hyphenation) &&
       m.Bool(doc, "ignore_blanks", &in.ignoreBlanks) && m.Str(doc, "font", &font, nullptr);
  const JValue* list = ok ? doc.Get("pieces") : nullptr;
  if (ok && (!list || list->kind != JValue::kArray)) ok = m.Fail("pieces");
  int pos = 0;
  if (ok)
    for (const JValue& p : list->a)
      if (!(ok = m.Piece(p, font, &pos))) break;
  if (!ok && error) *error = m.err;
  return ok;
}

// The user pointer must be an MPPieceFeeder. At the end, or with no list set, it returns false and
// leaves piece untouched.
bool MPPieceFeeder::Read(void* user, __MP_CONTENTPIECE& piece) {
  auto* self = static_cast<MPPieceFeeder*>(user);
  if (!self->pieces || self->next >= self->pieces->size()) return false;
  piece = (*self->pieces)[self->next++];
  return true;
}
