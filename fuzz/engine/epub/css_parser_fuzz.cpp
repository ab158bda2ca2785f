// The CSS parser and the value parsers over outside bytes: the input is decoded as a linked
// sheet is (byte-order marks, UTF-8) and parsed with imports listed, then every value parser
// reads the text whole and word by word, as declarations would hand it to them. The rules the
// sheet registered are then matched against element stacks made from their own selectors, and
// the pieces' styles are formed from what matched.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/epub/CE2XPageStyleParser.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKCSSDump.h"

namespace {

void Values(const CE2XPageParserKey& key, CE2XPageStyleParser& parser, const EKCSSREF& r) {
  __EKCSSSTYLE style;
  __EKCSSDVALUE v;
  key.SetNumberValue(v, r);
  key.SetFontSizeValue(v, r, 1.2);
  __EKCOLORINFO c;
  key.SetDefaultColor(c, r);
  if (c.IsSet() && (c.red < 0 || c.red > 255 || c.green < 0 || c.green > 255 || c.blue < 0 ||
                    c.blue > 255)) {
    __builtin_trap();
  }
  key.SetFontVal(*style.EnsureFont(), r);
  key.SetGroupMarginVal(style.EnsureMargin(), r);
  key.SetBorderVal(style.EnsureBorder()[0], r);
  key.SetGroupBorderVal(style.border, r, EK_CSS_BORDERWIDTH);
  key.SetGroupBorderVal(style.border, r, EK_CSS_BORDERCOLOR);
  parser.SetBackground(style.EnsureBackground(), r);
  parser.SetBackgroundPos(style.background, r);
  parser.SetListStyle(style.EnsureList(), r);
  std::vector<__EKBASECSSADDVAL> selectors;
  parser.ParseCSSClassName(r, selectors);
}

// One element per chain item (outermost first) and the subject, each also left behind as a
// closed child of its parent so that sibling combinators have something to test.
void MatchSelector(CEKBaseBook& book, const __EKBASECSSADDVAL& sel, long sheetId) {
  std::vector<std::unique_ptr<__EKPAGEPARSERTAGINFO>> owned;
  std::vector<__EKPAGEPARSERTAGINFO*> open;
  auto element = [](long tag, const CUnicodeString& text) {
    auto* info = new __EKPAGEPARSERTAGINFO;
    info->tagType = tag;
    if (!text.IsEmpty()) {
      __EKCLASSANDID id;
      id.selector = text;
      id.group = text[0] == L'#' ? 0 : 1;
      info->classAndIds.push_back(id);
    }
    return info;
  };
  for (size_t i = sel.chain.size(); i-- > 0;) {
    const __EKBASECSSADDVALITEM& item = sel.chain[i];
    if (!open.empty()) {
      open.back()->children.emplace_back(element(item.tagType, item.selectorText));
    }
    owned.emplace_back(element(item.tagType, item.selectorText));
    open.push_back(owned.back().get());
  }
  owned.emplace_back(element(sel.tagType, sel.key));
  open.push_back(owned.back().get());

  std::vector<long> ids;
  std::vector<__EKPAGEPARSERTAGINFO*> path;
  for (__EKPAGEPARSERTAGINFO* el : open) {
    path.push_back(el);
    el->style = book.FindBasicStyleRef(path, {sheetId});
    if (!el->style) __builtin_trap();
    ids.push_back(el->style->id);
  }
  for (bool inheritedOnly : {false, true}) {
    __EKCSSSTYLE* piece = book.FindOrAddPageRefStyle(ids, 0, inheritedOnly);
    // Every piece style is complete: the default style fills what no rule set.
    if (!piece || !piece->font || !piece->box || !piece->margin || !piece->ruby) __builtin_trap();
    if (book.FindOrAddPageRefStyle(ids, 1, inheritedOnly) != piece) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CEKBaseBook::Init();
  CUnicodeString text;
  if (CE2XPageStyleParser::DecodeSheet(data, static_cast<long long>(size), text) != 0) return 0;

  CEKBaseBook book;
  book.keepRegistrationLog = true;
  bool isNew = false;
  __EKCSSINCLUDEDATA* sheet = book.FindOrAddStyleFileRel(L"OEBPS/css/s.css", isNew);
  std::vector<__EKCSSINCLUDEDATA*> pending;
  CE2XPageStyleParser parser;
  parser.SetSettings(&book, sheet->id, text.GetBuffer(), &sheet->path, sheet, &pending);
  if (parser.DoParse() != 0) __builtin_trap();  // the text is not empty
  for (const CEKBaseBook::BasicStyle& rule : book.basicStyles) {
    if (rule.selectors.empty() || !rule.style) __builtin_trap();
  }
  for (const __EKCSSINCLUDEDATA* p : pending) {
    if (p->path.IsEmpty() || p->parsed) __builtin_trap();  // queued sheets are still to read
  }
  EKDumpStyleRegistry(book, pending);
  size_t matched = 0;
  for (const CEKBaseBook::BasicStyle& rule : book.basicStyles) {
    for (const __EKBASECSSADDVAL& sel : rule.selectors) {
      if (++matched > 64) break;
      MatchSelector(book, sel, sheet->id);
    }
  }

  // Value parsers on the settings' text, which DoParse no longer holds.
  parser.SetSettings(&book, sheet->id, text.GetBuffer(), &sheet->path);
  const wchar_t* b = text.GetBuffer();
  const EKCSSREF whole(b, b + text.Length());
  Values(*CEKBaseBook::m_psPageParserKey, parser, whole);
  std::vector<EKCSSREF> words;
  CE2XPageParserKey::GetGroupStrVec(words, whole, L';', true);
  for (size_t i = 0; i < words.size() && i < 64; ++i) {
    Values(*CEKBaseBook::m_psPageParserKey, parser, words[i]);
  }
  parser.ClearSettings();
  return 0;
}
