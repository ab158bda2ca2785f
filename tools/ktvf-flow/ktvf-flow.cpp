// ktvf-flow: the stored flow structure of one document of a KTVF package, as a reader gets
// it: its parts and counts (info), its stories and sections with their levels and paragraph
// ranges (sections), its style table as CSS (css), or one paragraph's display pieces, one a
// line (pieces) or as the HTML a reader copies out (html-para).
//
//   ktvf-flow info|sections|css FILE [--doc N]
//   ktvf-flow pieces|html-para FILE PARA [--doc N]
//
// Exit status: 0 printed, 1 the package, the document, its structure or the paragraph did not
// open, 2 usage.
#include "engine/base/DKFile.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureStartHook.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ktvf-flow info|sections|css FILE [--doc N]\n"
               "       ktvf-flow pieces|html-para FILE PARA [--doc N]\n");
  return 2;
}

std::string Utf8(const wchar_t* text) {
  if (!text) return {};
  CUnicodeString copy(text);
  const char* bytes = copy.ToMultiByte(1);
  return bytes ? bytes : "";
}

const char* SectionTypeName(XEK_SECTION_TYPE type) {
  static const char* const kNames[] = {
      "Body", "Heading", "List", "Table", "Reference", "Acknowledgements", "Bibliography",
      "Colophon", "CopyrightPage", "Cover", "Dedication", "Epigraph", "Foreword", "Glossary",
      "Index", "ListOfIllustrations", "ListOfTables", "Notes", "Preface", "TableOfContents",
      "TitlePage"};
  return type >= 0 && type < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])) ? kNames[type]
                                                                                 : "?";
}

void Info(CXPLStructureRoot* root) {
  const unsigned stories = root->GetStoryCount();  // reads the whole part
  auto* parser = dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource());
  std::printf("structure %s\n", Utf8(root->GetLocation().GetBufferOrNull()).c_str());
  CXPLStyleTable* styles = root->GetStyleTableObj();
  std::printf("styles %s (%u)\n", Utf8(root->m_strStyleTableLoc.GetBufferOrNull()).c_str(),
              styles ? styles->GetStyleCount() : 0u);
  std::printf("stories %u\n", stories);
  std::printf("paragraphs %u%s\n", parser ? parser->GetParaCount() : 0u,
              parser && parser->HasFailed() ? " (the part is broken after them)" : "");
}

void PrintNode(CXPLStructureRoot* root, unsigned& index, unsigned depth, const char* kind,
               const wchar_t* name, const char* type) {
  unsigned first = 0, end = 0;
  root->GetSectionParaRange(index++, first, end);
  std::printf("%*s%s \"%s\"%s%s [%u, %u)\n", static_cast<int>(depth) * 2, "", kind,
              Utf8(name).c_str(), type ? " " : "", type ? type : "", first, end);
}

void PrintSection(CXPLStructureRoot* root, const CXPLSection& section, unsigned& index,
                  unsigned depth) {
  PrintNode(root, index, depth, "section", section.GetName(), SectionTypeName(section.m_nType));
  for (const auto& child : section.m_pComponents) {
    if (child->GetSectionCompType() == 0)
      PrintSection(root, static_cast<const CXPLSection&>(*child), index, depth + 1);
  }
}

/// Stories and sections in the order of their flat numbering, indented by level, each with
/// the range of its paragraphs.
void Sections(CXPLStructureRoot* root) {
  root->ParseToEnd();
  unsigned index = 0;
  for (const auto& story : root->m_pStories) {
    PrintNode(root, index, 0, "story", story->GetName(), nullptr);
    for (const auto& section : story->m_pSections) PrintSection(root, *section, index, 1);
  }
}

int Css(CXPLStructureRoot* root) {
  CXPLStyleTable* styles = root->GetStyleTableObj();
  CUnicodeString css;
  if (!styles || styles->GetStyleTableAsCSS(css) != 0) {
    std::printf("error: no style table\n");
    return 1;
  }
  std::fputs(Utf8(css.GetBufferOrNull()).c_str(), stdout);
  return 0;
}

const char* PieceTypeName(XPL_DISPPIECE_TYPE type) {
  static const char* const kNames[] = {"Base",  "NewLine",  "PageBreak", "Text",
                                       "Image", "HorInVer", "CombLines", "Ruby"};
  return type >= 0 && type < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])) ? kNames[type]
                                                                                 : "?";
}

/// Quoted on one line: a paragraph's closing line feed must not end the piece's line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

/// The display pieces of paragraph para, fully parsed; null (with the message printed) when
/// the document has no such paragraph.
const XPLDispPieceList* ParagraphPieces(CXPLStructureRoot* root, CXPLPageProvider& provider,
                                        unsigned long para) {
  root->ParseToEnd();
  IXPLStructureBuilder* source = root->GetParagraphSource();
  const unsigned count = source ? source->GetParaCount() : 0;
  IXPLParagraph* paragraph =
      para < count ? root->GetFullParsedParagraph(&provider, static_cast<unsigned>(para))
                   : nullptr;
  const XPLDispPieceList* pieces = paragraph ? paragraph->GetDispPieceList() : nullptr;
  if (!pieces) std::printf("error: no paragraph %lu (the document has %u)\n", para, count);
  return pieces;
}

int Pieces(CXPLStructureRoot* root, CXPLPageProvider& provider, unsigned long para) {
  const XPLDispPieceList* pieces = ParagraphPieces(root, provider, para);
  if (!pieces) return 1;
  for (const CXPLDispPiece* piece : *pieces) {
    std::printf("%s %u", PieceTypeName(piece->GetType()), piece->GetElementCount());
    if (piece->GetType() == XPL_DISPPIECE_TEXT) {
      const auto* text = static_cast<const CXPLDispTextPiece*>(piece);
      std::printf(" %s", Quoted(Utf8(text->GetText().GetBufferOrNull())).c_str());
    }
    std::printf("\n");
  }
  return 0;
}

int HtmlPara(CXPLStructureRoot* root, CXPLPageProvider& provider, unsigned long para) {
  const XPLDispPieceList* pieces = ParagraphPieces(root, provider, para);
  if (!pieces) return 1;
  CUnicodeString html;
  CXPLDispPiece::GetArrayInnerHTML(provider, *pieces, html, nullptr);
  std::printf("%s\n", Utf8(html.GetBufferOrNull()).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const bool paragraphCommand = command == "pieces" || command == "html-para";
  if (command != "info" && command != "sections" && command != "css" && !paragraphCommand)
    return Usage();
  const char* path = argv[2];
  int first = 3;
  unsigned long para = 0;
  if (paragraphCommand) {
    if (argc < 4) return Usage();
    char* end = nullptr;
    para = std::strtoul(argv[3], &end, 10);
    if (argv[3][0] < '0' || argv[3][0] > '9' || !end || *end) return Usage();
    first = 4;
  }
  int index = 0;
  for (int i = first; i < argc; ++i) {
    if (std::strcmp(argv[i], "--doc") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (!end || *end || n < 0 || n > 1000) return Usage();
      index = static_cast<int>(n);
    } else {
      return Usage();
    }
  }

  // The engine's folders are private ones: nothing is read from the current folder.
  wchar_t system[4096];
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return 1;
  CUnicodeString resources, working;
  if (!DKCreateTempDirectory(system, L"ktvf-flow-res", resources) ||
      !DKCreateTempDirectory(system, L"ktvf-flow-work", working)) {
    std::fprintf(stderr, "ktvf-flow: no temporary folder\n");
    return 1;
  }
  XEKAddStartHook(XPLStructureStartHook());
  if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) {
    std::fprintf(stderr, "ktvf-flow: the engine did not start\n");
    return 1;
  }
  int status = 1;
  IXEKKTVFFile* file = nullptr;
  XEK_CreateKTVFFile(file);
  CUnicodeString widePath(path, 1);
  long rc = file ? file->Open(widePath.GetBuffer(), 0) : 8;
  IXEKDoc* doc = nullptr;
  if (rc == 0) rc = file->OpenDoc(doc, index);
  if (rc != 0) {
    std::printf("error %ld\n", rc);
  } else if (IXEKStructureDoc* structure = static_cast<CXPLDocument*>(doc)->GetStructureDoc()) {
    auto* root = static_cast<CXPLStructureRoot*>(structure);
    CXPLPageProvider provider(static_cast<CXPLDocument*>(doc));
    status = 0;
    if (command == "info") Info(root);
    else if (command == "sections") Sections(root);
    else if (command == "css") status = Css(root);
    else if (command == "pieces") status = Pieces(root, provider, para);
    else status = HtmlPara(root, provider, para);
  } else {
    std::printf("no structure\n");
  }
  if (file) XEK_DestroyKTVFFile(file);
  XEK_Destroy();
  SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  return status;
}
