// The node framework over a small tree read through the expat reader, with counting
// factories: log codes, refused and skipped elements, result codes of failing plug-ins, one
// Release or CleanUp per Create, and the building rules (references, indexes, null parsers,
// the 32-node bound).
#include "engine/xml/parser/CXPLXMLNodeParser.h"

#include "engine/xml/sax/CExpatSAXReader.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// ---- A small model: a book with attributes, chapters and a note.

struct Chapter {
  // The title also steers the plug-ins below: ChapterListWriter turns down "refuse" and
  // RejectChapter fails "reject".
  std::wstring title;
  std::wstring body;
};
// Owns the chapters in its list and deletes them. A chapter gets there only through
// ChapterListWriter; one that fails earlier is deleted by NewChapterFactory::CleanUp, so exactly
// one side frees it. A copy of a Book would delete the same pointers again, so pass it by address.
struct Book {
  std::wstring title;
  // 99 makes RefuseNote fail the pre-parse of a Note.
  int count = 0;
  std::wstring old;
  std::wstring note;
  std::vector<Chapter*> chapters;
  ~Book() {
    for (Chapter* c : chapters) delete c;
  }
};

// Every Create's object and how it ended: 0 open, 1 released, 2 cleaned up; more is a fault.
// Keyed by factory and target: a member may share its address with its owner.
struct Ledger {
  std::map<std::pair<const void*, void*>, int> ends;
  int creates = 0;
  int faults = 0;
  // Assigning overwrites an older entry. That matters for chapters: the heap may hand a new
  // Chapter the address of a deleted one, whose entry still reads 2. The price is that a second
  // Create over an open entry is not counted as a fault.
  void Created(const void* factory, void* p) {
    ++creates;
    ends[{factory, p}] = 0;
  }
  // An ending without a Create, or a second ending, adds a fault and leaves the first ending in
  // place.
  void Ended(const void* factory, void* p, int how) {
    auto it = ends.find({factory, p});
    if (it == ends.end() || it->second != 0) {
      ++faults;
      return;
    }
    it->second = how;
  }
  int Open() const {
    int n = 0;
    // The comparison adds 1 for an entry still at 0 and 0 for an ended one.
    for (const auto& e : ends) n += e.second == 0;
    return n;
  }
} g_ledger;

// The address of a member inside the parent.
template <typename M>
class MemberFactory : public CXPLObjectFactory {
 public:
  explicit MemberFactory(M Book::*member) : m_member(member) {}
  void* Create(void* parent) override {
    // Nothing is allocated: the target lives inside the Book, so Release and CleanUp have only the
    // ledger to update. The cast holds only if the parent pointer was a Book* when it became
    // void*.
    void* p = &(static_cast<Book*>(parent)->*m_member);
    g_ledger.Created(this, p);
    return p;
  }
  void Release(void*& target) override { g_ledger.Ended(this, target, 1); }
  void CleanUp(void*& target) override { g_ledger.Ended(this, target, 2); }

 private:
  M Book::*m_member;
};

// A chapter's title or body: a member of the chapter object.
class ChapterMemberFactory : public CXPLObjectFactory {
 public:
  explicit ChapterMemberFactory(std::wstring Chapter::*member) : m_member(member) {}
  void* Create(void* parent) override {
    // The parent here is the Chapter that NewChapterFactory made for the enclosing element, not
    // the Book.
    void* p = &(static_cast<Chapter*>(parent)->*m_member);
    g_ledger.Created(this, p);
    return p;
  }
  void Release(void*& target) override { g_ledger.Ended(this, target, 1); }
  void CleanUp(void*& target) override { g_ledger.Ended(this, target, 2); }

 private:
  std::wstring Chapter::*m_member;
};

// Makes a chapter that belongs to no book yet. It ends in one of two ways: Release, when the
// Book's list has taken the pointer, or CleanUp, when some step refused it and it must be deleted
// here.
class NewChapterFactory : public CXPLObjectFactory {
 public:
  void* Create(void*) override {
    Chapter* c = new Chapter;
    g_ledger.Created(this, c);
    return c;
  }
  // Must not delete: by now ChapterListWriter has stored the pointer and ~Book will free it.
  void Release(void*& target) override { g_ledger.Ended(this, target, 1); }
  void CleanUp(void*& target) override {
    // Recorded before the delete, while the pointer is still a valid value to use as a key.
    g_ledger.Ended(this, target, 2);
    delete static_cast<Chapter*>(target);
    // The target comes by reference, so the caller's own pointer is cleared and cannot be used
    // after the delete.
    target = nullptr;
  }
};

// Text into a string; "bad" fails with 1, a non-text value with 5.
class TextWriter : public CXPLDataWriter {
 public:
  // The two failure codes are told apart by the tests: 5 reaches the caller unchanged, while 1
  // comes back as the code of the place that called the writer, XPLR_ATTR_WRITER or
  // XPLR_TEXT_WRITER. The type is checked first, so pText is read for text values only.
  long WriteData(void* target, __DK_VARIANT value) override {
    if (value.type != __DK_VARIANT::TEXT) return 5;
    if (std::wstring(value.pText) == L"bad") return 1;
    *static_cast<std::wstring*>(target) = value.pText;
    return 0;
  }
};
class IntWriter : public CXPLDataWriter {
 public:
  long WriteData(void* target, __DK_VARIANT value) override {
    if (value.type != __DK_VARIANT::TEXT) return 5;
    // Returned before std::stoi sees the text, since stoi throws on input without a leading
    // number.
    if (std::wstring(value.pText) == L"bad") return 5;
    *static_cast<int*>(target) = std::stoi(value.pText);
    return 0;
  }
};
// Appends a finished chapter; a chapter titled "refuse" is refused.
class ChapterListWriter : public CXPLDataWriter {
 public:
  // Here the value carries the finished object and the target is the Book. On refusal the pointer
  // is not stored, so the chapter stays with its factory and is deleted through CleanUp.
  long WriteData(void* target, __DK_VARIANT value) override {
    Chapter* c = static_cast<Chapter*>(value.pObject);
    if (c->title == L"refuse") return 1;
    static_cast<Book*>(target)->chapters.push_back(c);
    return 0;
  }
};
// Post-parse: a chapter titled "reject" fails. Pre-parse of a note: a book of count 99 fails.
class RejectChapter : public CXPLFuncPtr {
 public:
  // Needs the title to be written already, which holds because Driver runs the post-parse at the
  // end tag.
  long Execute(void* object, void*) override {
    return static_cast<Chapter*>(object)->title == L"reject" ? 1 : 0;
  }
};
class RefuseNote : public CXPLFuncPtr {
 public:
  // Relies on the parent's attributes arriving before its child elements: with count='99' the Book
  // already holds 99 when the Note starts.
  long Execute(void*, void* parent) override {
    return static_cast<Book*>(parent)->count == 99 ? 1 : 0;
  }
};

// ---- A minimal driver that applies a tree to one part, as the part parsers' SAX handler
// does: a stack of (parser, object, seen-set).
class Driver : public CEosXMLSAXContentHandler {
 public:
  // Keeps plain pointers and owns none of them; the tree, the root object and the logger must
  // outlive the driver. The root object comes from the caller, so no factory creates or ends it.
  Driver(CXPLXMLElementParser* root, void* object, CXPLParserLogger* logger)
      : m_root(root), m_object(object), m_logger(logger) {}

  long StartElement(const wchar_t* name) override {
    if (m_stack.empty()) {
      // The root has no parent parser to look its name up, so the driver compares it itself.
      if (std::wstring(name) != m_root->Name()) throw std::runtime_error("root");
      m_stack.push_back({m_root, m_object, 0});
      return 0;
    }
    Open& top = m_stack.back();
    CXPLXMLElementParser* child = nullptr;
    void* object = nullptr;
    top.parser->OnStartElement(name, top.object, child, object, top.seen, m_logger);
    // The parser refused the element. Returning 1 has the reader skip the whole subtree; nothing
    // was pushed, so no EndElement may follow for it, or the stack would lose its parent entry.
    if (!child) return 1;
    // Copied out before the push: push_back may move the vector's storage and leave the reference
    // top dangling.
    void* parentObject = top.object;
    m_stack.push_back({child, object, 0});
    // The object already exists when the hook runs, so a refusal has to end it through
    // OnCleanUpResult. Without that the refused Note would stay open in the ledger.
    if (child->OnPreParse(parentObject, object, m_logger) != 0) {
      child->OnCleanUpResult(m_stack.back().object);
      m_stack.pop_back();
      return 1;
    }
    return 0;
  }
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override {
    Open& top = m_stack.back();
    long rc = top.parser->OnAttribute(name, value, top.object, top.seen, m_logger);
    // Keeps the first failure, and the return of 0 lets the parse go on. After title='bad' in one
    // chapter, the good title of the next does not reset the result.
    if (firstAttributeResult == 0) firstAttributeResult = rc;
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    Open& top = m_stack.back();
    // Drops whitespace between child elements, which would otherwise be reported as unexpected
    // text. Elements that take text get it unfiltered, and "hi" inside Book still goes through and
    // logs 1004.
    if (!top.parser->HasTextNode() &&
        std::wstring(value.pText).find_first_not_of(L" \t\r\n") == std::wstring::npos)
      return 0;
    long rc = top.parser->OnTextNode(value, top.object, m_logger);
    if (firstTextResult == 0) firstTextResult = rc;
    return 0;
  }
  long EndElement(const wchar_t* name) override {
    // A copy, because the entry is popped on the next line and the parent must become the top of
    // the stack.
    Open top = m_stack.back();
    m_stack.pop_back();
    void* parentObject = m_stack.empty() ? nullptr : m_stack.back().object;
    // The first failing step stops the rest. A chapter without a title logs 1009 in the attribute
    // check and never reaches its post-parse hook, so one code is logged and not two.
    long rc = top.parser->OnCheckAttributes(top.object, top.seen, m_logger);
    if (rc == 0) rc = top.parser->OnCheckElements(top.object, top.seen, m_logger);
    if (rc == 0) rc = top.parser->OnPostParse(parentObject, top.object, m_logger);
    if (rc != 0) {
      // A failed root has no parent that could go on without it, so the exception ends the parse;
      // the table expects it to surface as XMLR_SAX_MEMPARSE. Its object is the caller's and is
      // not cleaned up here.
      if (m_stack.empty()) throw std::runtime_error("Failed to parse root element.");
      // A failed child is local: its object is ended, the parent never receives it, and returning
      // 0 continues with the next sibling.
      top.parser->OnCleanUpResult(top.object);
      return 0;
    }
    // Hands the finished object to the parent's parser, where the child's member writer runs. The
    // driver never calls Release itself, so a successful object has to be ended within this call.
    if (!m_stack.empty()) {
      Open& parent = m_stack.back();
      parent.parser->OnEndElement(name, parent.object, top.parser, top.object, parent.seen,
                                  m_logger);
    }
    return 0;
  }

  long firstAttributeResult = 0;  // the first failure, if any
  long firstTextResult = 0;

 private:
  // One open element. The seen-set belongs to this occurrence and starts at 0, so two chapters may
  // each have a title while a second title in one chapter is a duplicate.
  struct Open {
    CXPLXMLElementParser* parser;
    void* object;
    XPL_SEENSET seen;
  };
  CXPLXMLElementParser* m_root;
  void* m_object;
  CXPLParserLogger* m_logger;
  std::vector<Open> m_stack;
};

// Book (title required, count, old deprecated), Chapter (1 or more; title required, text),
// Note (at most once, its own writer, refused by a pre-parse hook), Old (deprecated, any).
CXPLXMLElementParser* BuildTree() {
  auto* book = new CXPLXMLElementParser(L"Book", XPL_OCCUR_ONCE);
  // Marks the tree as held by the caller, who ends it with delete.
  book->AddRef();
  auto* title = new CXPLXMLAttributeParser(L"title", XPL_OCCUR_ONCE);
  title->SetFactory(new MemberFactory<std::wstring>(&Book::title));
  title->SetDataWriter(new TextWriter);
  auto* count = new CXPLXMLAttributeParser(L"count", XPL_OCCUR_OPTIONAL);
  count->SetFactory(new MemberFactory<int>(&Book::count));
  count->SetDataWriter(new IntWriter);
  auto* old = new CXPLXMLAttributeParser(L"old", XPL_OCCUR_OPTIONAL);
  old->SetFactory(new MemberFactory<std::wstring>(&Book::old));
  old->SetDataWriter(new TextWriter);
  old->SetDeprecated(true);

  // A chapter is built detached and joined to the Book last: the factory allocates it, its title
  // and body are filled in, the post-parse hook judges it and the member writer appends it.
  auto* chapter = new CXPLXMLElementParser(L"Chapter", XPL_OCCUR_ONEORMORE);
  chapter->SetFactory(new NewChapterFactory);
  chapter->SetMemberWriter(new ChapterListWriter);
  chapter->SetPostParseFunc(new RejectChapter);
  auto* ctitle = new CXPLXMLAttributeParser(L"title", XPL_OCCUR_ONCE);
  ctitle->SetFactory(new ChapterMemberFactory(&Chapter::title));
  ctitle->SetDataWriter(new TextWriter);
  auto* body = new CXPLXMLTextNodeParser;
  body->SetFactory(new ChapterMemberFactory(&Chapter::body));
  body->SetDataWriter(new TextWriter);
  chapter->AddAttribute(ctitle)->AddTextNode(body);

  // Needs no member writer, unlike Chapter: its factory returns the address of Book::note, so the
  // text lands in the book directly.
  auto* note = new CXPLXMLElementParser(L"Note", XPL_OCCUR_OPTIONAL);
  note->SetFactory(new MemberFactory<std::wstring>(&Book::note));
  note->SetDataWriter(new TextWriter);
  note->SetPreParseFunc(new RefuseNote);

  // Has neither factory nor writer, so its one visible effect is the 1006 logged for each
  // occurrence.
  auto* oldElem = new CXPLXMLElementParser(L"Old", XPL_OCCUR_ANY);
  oldElem->SetDeprecated(true);

  // Each Add call returns the element added to, which allows the chain. Attributes and children
  // share one numbering in order of adding: title 0, count 1, old 2, Chapter 3, Note 4, Old 5.
  book->AddAttribute(title)->AddAttribute(count)->AddAttribute(old);
  book->AddChildElem(chapter)->AddChildElem(note)->AddChildElem(oldElem);
  return book;
}

TEST(CXPLXMLNodeParser, ParseTable) {
  struct Case {
    const char* name;
    const char* xml;
    long parse;                  // the reader's result
    std::vector<long> logs;      // codes in order
    std::vector<const wchar_t*> chapters;
    const wchar_t* note;
    long attributeResult;        // the first failing attribute's
    long textResult;             // the first failing text's
  };
  // Apart from the case that tests its absence, each document has a good chapter titled "a".
  // Chapter is required at least once, so without it 1010 would join the expected codes and the
  // root would fail too.
  const Case kCases[] = {
      {"valid", "<Book title='T' count='3'><Chapter title='a'>x</Chapter><Note>n</Note>"
                "<Chapter title='b'/></Book>",
       0, {}, {L"a", L"b"}, L"n", 0, 0},
      {"unknown attribute 1002", "<Book title='T' zz='1'><Chapter title='a'/></Book>", 0,
       {1002}, {L"a"}, L"", 0, 0},
      {"unknown element 1003 skipped with subtree",
       "<Book title='T'><X><Chapter title='in'/></X><Chapter title='a'/></Book>", 0, {1003},
       {L"a"}, L"", 0, 0},
      {"text where none is taken 1004", "<Book title='T'>hi<Chapter title='a'/></Book>", 0,
       {1004}, {L"a"}, L"", 0, 0},
      {"deprecated attribute 1005 still parsed",
       "<Book title='T' old='o'><Chapter title='a'/></Book>", 0, {1005}, {L"a"}, L"", 0, 0},
      {"deprecated element 1006", "<Book title='T'><Old/><Old/><Chapter title='a'/></Book>", 0,
       {1006, 1006}, {L"a"}, L"", 0, 0},
      {"second Note 1008 skipped", "<Book title='T'><Note>1</Note><Note>2</Note>"
                                   "<Chapter title='a'/></Book>",
       0, {1008}, {L"a"}, L"1", 0, 0},
      {"chapter without title 1009", "<Book title='T'><Chapter>x</Chapter>"
                                     "<Chapter title='a'/></Book>",
       0, {1009}, {L"a"}, L"", 0, 0},
      {"root without chapter 1010 fails the parse", "<Book title='T'/>", XMLR_SAX_MEMPARSE,
       {1010}, {}, L"", 0, 0},
      {"attribute writer 5: 1022, passes through",
       "<Book title='T' count='bad'><Chapter title='a'/></Book>", 0, {1022}, {L"a"}, L"", 5,
       0},
      {"attribute writer 1: 1022, the attribute's site code",
       "<Book title='T'><Chapter title='bad'/><Chapter title='a'/></Book>", 0, {1022, 1009},
       {L"a"}, L"", XPLR_ATTR_WRITER, 0},
      {"text writer 1: 1024, the text node's site code",
       "<Book title='T'><Chapter title='a'>bad</Chapter></Book>", 0, {1024}, {L"a"}, L"", 0,
       XPLR_TEXT_WRITER},
      {"member writer refuses: 1023", "<Book title='T'><Chapter title='refuse'/>"
                                      "<Chapter title='a'/></Book>",
       0, {1023}, {L"a"}, L"", 0, 0},
      {"post-parse rejects: 1023", "<Book title='T'><Chapter title='reject'/>"
                                   "<Chapter title='a'/></Book>",
       0, {1023}, {L"a"}, L"", 0, 0},
      {"pre-parse refuses Note and its text", "<Book title='T' count='99'><Note>n</Note>"
                                              "<Chapter title='a'/></Book>",
       0, {1023}, {L"a"}, L"", 0, 0},
  };
  // One tree serves all cases: what belongs to a single parse lives in the Driver, the Book and
  // the logger, which are made anew for each case.
  CXPLXMLElementParser* tree = BuildTree();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_ledger = Ledger();
    CXPLParserLogger logger;
    logger.SetEnabled(true);
    Book book;
    Driver driver(tree, &book, &logger);
    CExpatSAXReader reader;
    reader.SetContentHandler(&driver);
    std::string xml = c.xml;
    EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()),
              c.parse);
    std::vector<long> logs;
    for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
      __XEK_VERIFYRESULT r;
      logger.GetLog(i, r);
      logs.push_back(r.code);
      // Every result filled by GetLog is given back once its code has been copied.
      CXPLParserLogger::FreeResult(r);
    }
    EXPECT_EQ(logs, c.logs);
    // After a failed root the book is not a usable result, so its contents are compared only for
    // parses that succeed. Ledger faults count in either case.
    if (c.parse == 0) {
      std::vector<std::wstring> titles;
      for (Chapter* ch : book.chapters) titles.push_back(ch->title);
      EXPECT_EQ(titles, std::vector<std::wstring>(c.chapters.begin(), c.chapters.end()));
      EXPECT_EQ(book.note, c.note);
      // Every Create ended exactly once.
      EXPECT_EQ(g_ledger.Open(), 0);
    }
    EXPECT_EQ(g_ledger.faults, 0);
    EXPECT_EQ(driver.firstAttributeResult, c.attributeResult);
    EXPECT_EQ(driver.firstTextResult, c.textResult);
  }
  delete tree;
}

TEST(CXPLXMLNodeParser, DuplicateAttributeAndSiteCodes) {
  CXPLXMLElementParser* tree = BuildTree();
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  Book book;
  // Passing the same set to several calls makes them attributes of one start tag.
  XPL_SEENSET seen = 0;
  g_ledger = Ledger();
  EXPECT_EQ(tree->OnAttribute(L"title", __DK_VARIANT::Text(L"a"), &book, seen, &logger), 0);
  EXPECT_EQ(tree->OnAttribute(L"title", __DK_VARIANT::Text(L"b"), &book, seen, &logger), 0);
  EXPECT_EQ(book.title, L"a");
  // A writer given an Int would return 5, so the 0 shows that the duplicate is dropped before the
  // writer is reached.
  EXPECT_EQ(tree->OnAttribute(L"title", __DK_VARIANT::Int(1), &book, seen, &logger), 0);
  XPL_SEENSET fresh = 0;
  // With an empty set the same value does reach the writer, and its 5 passes through.
  EXPECT_EQ(tree->OnAttribute(L"title", __DK_VARIANT::Int(1), &book, fresh, &logger), 5);
  ASSERT_EQ(logger.GetLogCount(), 3u);  // 1007, 1007, 1022
  __XEK_VERIFYRESULT r;
  logger.GetLog(1, r);
  EXPECT_EQ(r.code, 1007);
  EXPECT_STREQ(r.message, L"Duplicated XML attribute \"title\".");
  CXPLParserLogger::FreeResult(r);

  // An attribute parser without a value writer, and a text node without one.
  CXPLXMLAttributeParser bare(L"x", XPL_OCCUR_OPTIONAL);
  bare.SetFactory(new MemberFactory<std::wstring>(&Book::title));
  EXPECT_EQ(bare.OnAttribute(__DK_VARIANT::Text(L"v"), &book), XPLR_ATTR_NOWRITER);
  CXPLXMLTextNodeParser text;
  text.SetFactory(new MemberFactory<std::wstring>(&Book::note));
  EXPECT_EQ(text.OnText(__DK_VARIANT::Text(L"v"), &book), XPLR_TEXT_NOWRITER);
  CXPLXMLAttributeParser dropped(L"x", XPL_OCCUR_OPTIONAL);  // no factory: accepted, dropped
  EXPECT_EQ(dropped.OnAttribute(__DK_VARIANT::Text(L"v"), &book), 0);
  EXPECT_EQ(g_ledger.Open(), 0);
  EXPECT_EQ(g_ledger.faults, 0);
  delete tree;
}

TEST(CXPLXMLNodeParser, NoChildrenOrAttributesRefuseSilently) {
  CXPLXMLElementParser leaf(L"Leaf", XPL_OCCUR_ONCE);
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  XPL_SEENSET seen = 0;
  // Starts out non-null, so the check below proves that the call itself clears it.
  CXPLXMLElementParser* child = &leaf;
  void* object = nullptr;
  EXPECT_EQ(leaf.OnStartElement(L"Any", nullptr, child, object, seen, &logger), 0);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(leaf.OnAttribute(L"a", __DK_VARIANT::Text(L"1"), nullptr, seen, &logger), 0);
  // Book, which has nodes, logs 1002 and 1003 for unknown names; an element with no nodes at all
  // logs nothing.
  EXPECT_EQ(logger.GetLogCount(), 0u);
}

TEST(CXPLXMLNodeParser, Building) {
  // Indexes, references, self links, the later index of a twice-added child.
  auto* root = new CXPLXMLElementParser(L"R", XPL_OCCUR_ONCE);
  auto* a = new CXPLXMLAttributeParser(L"a", XPL_OCCUR_ONCE);
  auto* c = new CXPLXMLElementParser(L"C", XPL_OCCUR_ANY);
  root->AddAttribute(a)->AddChildElem(c)->AddChildElem(root)->AddChildElem(c);
  EXPECT_EQ(a->Index(), 0);
  // The adds take slots a 0, C 1, R 2 and C 3; the second add of C overwrites its index 1 with 3
  // and counts a second reference.
  EXPECT_EQ(c->Index(), 3);
  EXPECT_EQ(c->RefCount(), 2);
  EXPECT_EQ(root->RefCount(), 0);  // the self link is not counted
  EXPECT_EQ(root->NodeCount(), 4);

  // A text node drops the element's own writer; HasTextNode sees either.
  EXPECT_FALSE(c->HasTextNode());
  c->SetDataWriter(new TextWriter);
  EXPECT_TRUE(c->HasTextNode());
  c->AddTextNode(new CXPLXMLTextNodeParser);
  EXPECT_EQ(c->DataWriter(), nullptr);
  EXPECT_TRUE(c->HasTextNode());
  c->AddTextNode(new CXPLXMLTextNodeParser);  // the first is destroyed (ASan checks)

  // Null parsers are ignored by real elements.
  root->AddChildElem(XPLNullElementParser())->AddAttribute(XPLNullAttributeParser());
  root->AddTextNode(XPLNullTextNodeParser());
  EXPECT_EQ(root->NodeCount(), 4);
  EXPECT_EQ(root->TextNode(), nullptr);
  // R links to itself and holds C twice, so this delete must still free each node only once.
  delete root;

  // The null element frees a fresh subtree and leaves a held node alone.
  auto* fresh = new CXPLXMLElementParser(L"F", XPL_OCCUR_ONCE);
  fresh->AddChildElem(new CXPLXMLElementParser(L"G", XPL_OCCUR_ONCE));
  EXPECT_EQ(XPLNullElementParser()->AddChildElem(fresh), XPLNullElementParser());
  auto* held = new CXPLXMLAttributeParser(L"h", XPL_OCCUR_ONCE);
  // The one reference keeps the null element from destroying the node, which therefore is still
  // the test's to delete.
  held->AddRef();
  XPLNullElementParser()->AddAttribute(held);
  EXPECT_EQ(held->RefCount(), 1);
  delete held;
  XPLNullElementParser()->AddTextNode(new CXPLXMLTextNodeParser);
  EXPECT_TRUE(XPLNullElementParser()->IsNull());
  EXPECT_STREQ(XPLMainVersionElementParser()->Name(), L"__main");
}

TEST(CXPLXMLNodeParser, ThirtyThirdNodeIsRefusedWhenBuilt) {
  static const wchar_t* kNames[33];
  // The array is static and its strings are not changed after the loop, so the pointers taken with
  // c_str stay valid for the parsers built from them.
  static std::wstring storage[33];
  for (int i = 0; i < 33; ++i) {
    storage[i] = L"n" + std::to_wstring(i);
    kNames[i] = storage[i].c_str();
  }
  struct Case {
    const char* name;
    bool attributeLast;
  };
  const Case kCases[] = {{"33rd is a child", false}, {"33rd is an attribute", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLXMLElementParser element(L"E", XPL_OCCUR_ONCE);
    for (int i = 0; i < 32; ++i) {
      // Even i adds a child and odd i an attribute, 16 of each, which shows that the bound of 32
      // covers both kinds together.
      if (i % 2)
        element.AddAttribute(new CXPLXMLAttributeParser(kNames[i], XPL_OCCUR_ONCE));
      else
        element.AddChildElem(new CXPLXMLElementParser(kNames[i], XPL_OCCUR_ONCE));
    }
    // The refusal is thrown as a plain long. A catch clause does no integer conversions, so the
    // handler has to name exactly that type.
    long thrown = 0;
    try {
      if (c.attributeLast)
        element.AddAttribute(new CXPLXMLAttributeParser(kNames[32], XPL_OCCUR_ONCE));
      else
        element.AddChildElem(new CXPLXMLElementParser(kNames[32], XPL_OCCUR_ONCE));
    } catch (long code) {
      thrown = code;
    }
    EXPECT_EQ(thrown, XPLR_NODE_TOOMANY);
    EXPECT_EQ(element.NodeCount(), 32);
    EXPECT_EQ(XPLCheckParserTree(&element), 0);  // what was kept fits
  }
}

TEST(CXPLXMLNodeParser, CheckTreeWalksSharedAndSelfLinks) {
  CXPLXMLElementParser* tree = BuildTree();
  auto* shared = new CXPLXMLElementParser(L"Shared", XPL_OCCUR_ANY);
  // The link to itself would send a walk that does not remember visited nodes round forever.
  shared->AddChildElem(shared);
  tree->AddChildElem(shared);
  EXPECT_EQ(XPLCheckParserTree(tree), 0);
  // A null tree has nothing that could exceed the bound and counts as fitting.
  EXPECT_EQ(XPLCheckParserTree(nullptr), 0);
  delete tree;
}

}  // namespace
