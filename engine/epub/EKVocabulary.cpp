// The vocabulary's texts. Literal constants: they exist before any code of the kit runs.
#include "engine/epub/EKVocabulary.h"

// The empty wide literal joins the narrow text after it into one wide literal: L"" "utf-8" becomes
// L"utf-8". A const object would be local to this source by default; the extern declaration in the
// header is what lets others link to it.
#define EK_XMLNAME_DEF(group, key, text) \
  const EK_XMLCHAR* const EK_##group##_##key = L"" text;
// A list hands over only key and text, so each group has its own adapter to add the group name.
// Its expansion below uses the same list as the header, which keeps declarations and definitions
// in step.
#define EK_DEF_XMLSTR(key, text) EK_XMLNAME_DEF(XMLSTR, key, text)
#define EK_DEF_CONTAINERSTR(key, text) EK_XMLNAME_DEF(CONTAINERSTR, key, text)
#define EK_DEF_BOOKSTR(key, text) EK_XMLNAME_DEF(BOOKSTR, key, text)
#define EK_DEF_METASTR(key, text) EK_XMLNAME_DEF(METASTR, key, text)
#define EK_DEF_NS(key, text) EK_XMLNAME_DEF(NS, key, text)
#define EK_DEF_NCXSTR(key, text) EK_XMLNAME_DEF(NCXSTR, key, text)
#define EK_DEF_HTMLSTR(key, text) EK_XMLNAME_DEF(HTMLSTR, key, text)
EK_XMLSTR_LIST(EK_DEF_XMLSTR)
EK_CONTAINERSTR_LIST(EK_DEF_CONTAINERSTR)
EK_BOOKSTR_LIST(EK_DEF_BOOKSTR)
EK_METASTR_LIST(EK_DEF_METASTR)
EK_NS_LIST(EK_DEF_NS)
EK_NCXSTR_LIST(EK_DEF_NCXSTR)
EK_HTMLSTR_LIST(EK_DEF_HTMLSTR)

const wchar_t* const EK_EPUBROOT_LOC = L"META-INF/container.xml";
const wchar_t* const EK_DEFAULTCSS_NAME = L"@DefaultCSS";
const wchar_t* const EK_URLHEAD_SEPARATOR = L"://";
const wchar_t* const EK_URLHEAD_MAILTO = L"mailto:";
const wchar_t* const EK_PATH_PARENT = L"..";
const wchar_t* const EK_PATH_CURRENT = L".";
const wchar_t* const EK_PATH_SEPARATOR = L"/";
const wchar_t* const EK_STR_URLTOKTVF_HEAD = L"ePub2KTVF://";
const wchar_t* const EK_STR_URLTOKTVF_CHAPNUMIN = L"%ld";
const wchar_t* const EK_STR_URLTOKTVF_SEP = L"#";
const wchar_t* const EK_MERCSTR_BRSTR = L"\r\n";
const wchar_t* const EK_MERCSTR_LISTINDEX = L"     ";
const wchar_t* const EK_MERCSTR_MINUS = L"-";
// Space and apostrophe occur twice: the table is kept as the layout expects it.
const wchar_t* const EK_CSSSTR_WORDCAPSEPARATOR =
    L" \t\n\r\f~!@#$%^&*()_ |`123456789" L"0-=\\{}[]:\";'<>?,./'";

unsigned long EKXMLStrLen(const EK_XMLCHAR* s) {
  unsigned long n = 0;
  if (s) {
    while (s[n]) ++n;
  }
  return n;
}

int EKCompareXMLStringExact(const EK_XMLCHAR* a, const EK_XMLCHAR* b) {
  // Two nulls are equal; otherwise the null one is the smaller.
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  for (;; ++a, ++b) {
    // A shorter name meets its terminator first: "ab" against "abc" compares 0 with 'c' and gives
    // -1.
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

// Only A to Z move, by 32, so 'V' (86) becomes 'v' (118) whatever the locale; accented letters
// keep their case.
static inline EK_XMLCHAR FoldAsciiXmlChar(EK_XMLCHAR c) {
  return (c >= L'A' && c <= L'Z') ? static_cast<EK_XMLCHAR>(c + 32) : c;
}

// Answers "less than", not "equal": "viewBox" and "viewbox" give false both ways round, which is
// how a map sees one key.
bool EKCompareXMLString(const EK_XMLCHAR* a, const EK_XMLCHAR* b) {
  if (!a || !b) return !a && b;
  for (;; ++a, ++b) {
    EK_XMLCHAR x = FoldAsciiXmlChar(*a), y = FoldAsciiXmlChar(*b);
    if (x != y) return x < y;
    if (!x) return false;
  }
}
