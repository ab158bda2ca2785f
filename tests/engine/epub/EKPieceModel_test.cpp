// The piece model's records and support types: ownership (clean under the leak checker), the
// text cache, the map orderings, import id collection and the timer.
#include "engine/epub/EKCSSRecords.h"
#include "engine/epub/EKPieceModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

// Ownership tests build records of the various kinds, hand them to their owner and let it go, so a
// missed or doubled release shows up in the leak or memory checker rather than in an assertion.
// The remaining tests feed small values to the text cache, comparators, import walk, timer and id
// generator and check exact results. No test depends on another, and records made on the stack are
// only pointed to, never handed over.
TEST(PieceModel, PageDataOwnsEveryContentKind) {
  auto data = std::make_unique<__EKHTMLPAGEDATA>();
  // The index is read before the push, so each piece's elementIndex equals its position in the
  // vector. The checks further down address pieces by that order of adding.
  auto add = [&](EK_HTMLPIECE_TYPE type, EKPieceContent content) {
    auto p = std::make_unique<__EKHTMLPIECE>();
    p->type = type;
    p->elementIndex = static_cast<long>(data->pieces.size());
    p->content = std::move(content);
    data->pieces.push_back(std::move(p));
  };
  auto text = std::make_unique<__EKHTMLCONTENT>();
  text->text = L"x";
  text->link.reset(new __EKHTMLHREFINFO);
  text->transformed.reset(new CUnicodeString(L"X"));
  // Moving the unique_ptr hands over the same object, so this address stays valid and can later
  // prove that Content() returns the very record added.
  const __EKHTMLCONTENT* textAt = text.get();
  add(EK_PIECE_TEXT, std::move(text));
  auto image = std::make_unique<__EKHTMLCONTENT>();
  image->image.reset(new __EKHTMLPIECEIMAGEINFO);
  add(EK_PIECE_IMAGE, std::move(image));
  auto graph = std::make_unique<__EKGRAPHCONTENT>();
  graph->viewBox.reset(new __EKGRAPHVIEWBOX);
  graph->background.reset(new __DK_BOX);
  auto node = std::make_unique<__EKGRAPHNODE>();
  node->items = std::make_unique<__DKPATHDATA[]>(3);
  // The array does not know its length; the count has to be kept equal to the number of items
  // allocated.
  node->itemCount = 3;
  graph->nodes.push_back(std::move(node));
  graph->images.emplace_back(new __EKHTMLPIECEIMAGEINFO);
  const __EKGRAPHCONTENT* graphAt = graph.get();
  add(EK_PIECE_GRAPH, std::move(graph));
  add(EK_PIECE_BREAK, std::make_unique<__EKHTMLBRINFO>());
  add(EK_PIECE_FRAMESET, std::make_unique<__EKHTMLFRAMESETINFO>());
  add(EK_PIECE_FRAME, std::make_unique<__EKHTMLFRAMEINFO>());
  add(EK_PIECE_TABLE, std::make_unique<__EKHTMLTABLEINFO>());
  add(EK_PIECE_TABLEPART, std::make_unique<__EKHTMLCELLINFO>());
  add(EK_PIECE_LISTITEM, std::make_unique<__EKHTMLCONTENT>());
  add(EK_PIECE_BLOCK, {});
  // A record of another kind than the piece's type: freed by its own kind, never read as one.
  add(EK_PIECE_BLOCK, std::make_unique<__EKHTMLCELLINFO>());
  // Here the content names a record kind but its pointer is null, unlike piece 9, which was given
  // no record at all. Both must report no content.
  add(EK_PIECE_TEXT, std::unique_ptr<__EKHTMLCELLINFO>());
  EXPECT_EQ(textAt, data->pieces[0]->Content());
  EXPECT_EQ(nullptr, data->pieces[0]->Graph());
  EXPECT_EQ(graphAt, data->pieces[2]->Graph());
  EXPECT_EQ(nullptr, data->pieces[3]->Content());
  EXPECT_NE(nullptr, data->pieces[3]->ContentAs<__EKHTMLBRINFO>());
  EXPECT_EQ(nullptr, data->pieces[3]->ContentAs<__EKHTMLCELLINFO>());
  EXPECT_FALSE(data->pieces[9]->HasContent());
  EXPECT_TRUE(data->pieces[10]->HasContent());
  EXPECT_EQ(nullptr, data->pieces[10]->Content());
  EXPECT_FALSE(data->pieces[11]->HasContent()) << "an empty record is no content";
  EXPECT_EQ(nullptr, data->pieces[11]->Content());
  // Frees one record early while its piece stays in the list; the reset at the end must then not
  // free it again.
  data->pieces[4]->FreeContent();
  EXPECT_FALSE(data->pieces[4]->HasContent());
  EXPECT_EQ(1, __EKHTMLCELLINFO().colspan);
  data.reset();  // the leak checker sees anything left
}

TEST(PieceModel, TagInfoFreesChildren) {
  auto parent = std::make_unique<__EKPAGEPARSERTAGINFO>();
  parent->children.push_back(std::make_unique<__EKPAGEPARSERTAGINFO>());
  parent->children.push_back(std::make_unique<__EKPAGEPARSERTAGINFO>());
  parent->ClearChildren();
  EXPECT_TRUE(parent->children.empty());
  // Added after the clear to show that the parent is still usable, and left for the parent's
  // destructor to free.
  parent->children.push_back(std::make_unique<__EKPAGEPARSERTAGINFO>());
  parent.reset();
}

TEST(PieceModel, DataNodesAndChapterCache) {
  for (int kind = 0; kind < 4; ++kind) {
    auto* n = new __EKDATANODE;
    // The kind and the record behind data are set as a pair: 0 text, 1 image, 2 path. Kind 3 gets
    // no record, which the release must cope with.
    n->kind = kind;
    if (kind == 0) {
      auto* t = new __EKTEXTNODEDATA;
      t->positions = std::make_unique<__DK_POS[]>(4);
      n->data = t;
    } else if (kind == 1) {
      n->data = new __EKIMAGENODEDATA;
    } else if (kind == 2) {
      auto* p = new __EKPATHNODEDATA;
      p->items = std::make_unique<__DKPATHDATA[]>(2);
      n->data = p;
    }
    EKReleaseNode(n);
  }
  EKReleaseNode(nullptr);
  __EKCHAPTERCACHDATA cache;
  cache.strings.emplace_back(new wchar_t[4]{L'a', L'b', L'c', 0});
  cache.destinations.emplace_back(nullptr, std::make_unique<__EKOUTLINEDEST>());
  cache.Clear();
  EXPECT_TRUE(cache.strings.empty() && cache.destinations.empty());
  cache.destinations.emplace_back(nullptr, std::make_unique<__EKOUTLINEDEST>());
}

TEST(PieceModel, TextCache) {
  CParserStrCache cache;
  // Starts with text so that an empty cache is seen to overwrite the target, not just leave it
  // alone.
  CUnicodeString s(L"old");
  EXPECT_TRUE(cache.ToStr(s).IsEmpty());
  const unsigned short ab[] = {'a', 'b'};
  const unsigned short surrogate[] = {0xD840, 0xDC00};
  cache.Add(ab, 2);
  ASSERT_NE(nullptr, cache.GetTheOnlyString());
  EXPECT_EQ(std::wstring(L"ab"), cache.GetTheOnlyString());
  // A null source still counts as a chunk but adds no characters, hence 3 chunks and a length of 2
  // + 0 + 2 = 4 below.
  cache.Add(nullptr, 5);
  cache.Add(surrogate, 2);
  // The single string exists only while there is exactly one chunk; with three, callers have to
  // join them through ToStr.
  EXPECT_EQ(nullptr, cache.GetTheOnlyString());
  EXPECT_EQ(3, cache.ChunkCount());
  EXPECT_EQ(4, cache.TotalLength());
  cache.ToStr(s);
  ASSERT_EQ(4u, s.Length());
  EXPECT_EQ(static_cast<wchar_t>(0xD840), s[2]) << "halves are not combined";
  cache.Clear();
  EXPECT_EQ(0, cache.ChunkCount());
  cache.Add(ab, 0);
  EXPECT_TRUE(cache.ToStr(s).IsEmpty()) << "only empty chunks";
}

TEST(PieceModel, Orderings) {
  // Length decides before the values do, so {5} sorts ahead of {1, 2}. Only vectors of equal
  // length are compared element by element.
  EKCompareCSSIDVec less;
  const std::vector<long> five{5}, oneTwo{1, 2}, oneThree{1, 3}, minus{-1, 9};
  EXPECT_TRUE(less(&five, &oneTwo));
  EXPECT_FALSE(less(&oneTwo, &five));
  EXPECT_TRUE(less(&oneTwo, &oneThree));
  EXPECT_TRUE(less(&minus, &oneTwo)) << "signed";
  EXPECT_FALSE(less(&oneTwo, &oneTwo));

  EKCompareXMLString16 xml;
  const unsigned short img[] = {'i', 'm', 'g', 0}, IMG[] = {'I', 'M', 'G', 0},
                       im[] = {'i', 'm', 0};
  // False in both directions means the two spellings are one key in an ordered map.
  EXPECT_FALSE(xml(img, IMG));
  EXPECT_FALSE(xml(IMG, img));
  EXPECT_TRUE(xml(im, img));

  EKCompareCOLORINFO colors;
  __EKCOLORINFO a, b;
  a.kind = 1;
  b.kind = 2;
  EXPECT_TRUE(colors(&a, &b));
  // With the kinds now equal, the colour decides: the default red of a has to sort below 3.
  b.kind = 1;
  b.red = 3;
  EXPECT_TRUE(colors(&a, &b));
  EXPECT_FALSE(colors(&b, &a));
}

TEST(PieceModel, FontKeyOrderings) {
  EKCompareFontCharset charset;
  __EKFONTFORCHARSET serif{L"Serif", 1, 1}, serifLower{L"serif", 1, 1}, noName{nullptr, 1, 1},
      otherCharset{L"A", 0, 5};
  EXPECT_FALSE(charset(serif, serifLower));
  EXPECT_FALSE(charset(serifLower, serif)) << "faces compare without case";
  EXPECT_TRUE(charset(noName, serif)) << "a missing name first";
  EXPECT_TRUE(charset(otherCharset, serif)) << "charset first";

  EKCompareExtFontKey ext;
  // Style 1 against 2 puts a first, although its weight 700 and face B would both place it after
  // b.
  __EKEXTFONTKEY a{1, L"B", 700, 1}, b{1, L"A", 400, 2}, c{1, L"a", 700, 1};
  EXPECT_TRUE(ext(a, b)) << "style before weight and face";
  EXPECT_TRUE(ext(a, c) != ext(c, a)) << "faces compare with case";

  EKCompareStyleFontKey style;
  // The second field is compared first: 0 sorts before 1 even though 9 is greater than 1.
  EXPECT_TRUE(style(__EKSTYLEFONTCACHKEY{9, 0}, __EKSTYLEFONTCACHKEY{1, 1}));
  EXPECT_TRUE(style(__EKSTYLEFONTCACHKEY{1, 1}, __EKSTYLEFONTCACHKEY{2, 1}));
}

TEST(PieceModel, CollectVecIDStopsOnCycles) {
  __EKCSSINCLUDEDATA self;
  self.id = 7;
  self.imports.push_back(&self);
  std::vector<long> ids;
  self.CollectVecID(ids);
  // The walk is bounded by depth, not by remembering visited ids, so a self-import yields 7 six
  // times. Parentheses matter here: braces would make a vector of the two elements 6 and 7.
  EXPECT_EQ(std::vector<long>(6, 7), ids);

  __EKCSSINCLUDEDATA a, b, c;
  a.id = 1;
  b.id = 2;
  c.id = 3;
  a.imports = {&b, &c};
  b.imports = {&c};
  ids.clear();
  a.CollectVecID(ids);
  // Each id is written before its imports, and a shared import appears once per route: 3 through
  // b, then 3 again directly from a.
  EXPECT_EQ((std::vector<long>{1, 2, 3, 3}), ids);
}

TEST(PieceModel, TimeCounterMeasures) {
  CEKTimeCounter timer;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  timer.Restart();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Only a lower bound is checked, since a sleep may last longer than asked but not shorter.
  EXPECT_GE(timer.GetTime(), 20);
}

TEST(PieceModel, IdGenerator) {
  CEKIDGenerator gen;
  EXPECT_EQ(1, gen.Next());
  EXPECT_EQ(2, gen.Next());
  EXPECT_EQ(3, gen.Peek());
}
