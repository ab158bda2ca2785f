#include "sxc_corpus.h"

#include "engine/xml/sxc/CDataManager.h"
#include "engine/xml/sxc/CSchemaGraph.h"

#include <algorithm>
#include <random>
#include <vector>

namespace sxctest {

const char* const kSchemaText = R"(# the test schema
attr aId ID int required
attr aName Name text optional
attr aFlag Flag bool optional
attr aScale Scale double optional
attr aNote Note text optional
elem eDoc Doc text 1 1
elem ePara Para text 0 -1 mixed
elem eB B text 0 -1
elem eBox Box text 0 -1
elem eX X double 1 1
elem eY Y double 1 1
elem eW W int 0 1
elem eLabel Label text 0 1
elem eShape Shape text 0 -1
elem eCircle Circle text 1 1
elem eRect Rect text 1 1
elem eMeta Meta text 0 1
elem eAuthor Author text 0 1
elem eDate Date text 0 1
elem eTitle Title text 1 1
seq sBody 1 1
choice cItem 0 -1
all aMeta 1 1
seq sBox 1 1
choice cShape 1 1
attrs eDoc aId aName
attrs ePara aFlag aNote
attrs eBox aId aScale aName
attrs eShape aId
attrs eCircle aScale
children eDoc sBody
children sBody eMeta cItem
children cItem ePara eBox eShape
children eMeta aMeta
children aMeta eAuthor eDate eTitle
children ePara eB
children eBox sBox
children sBox eX eY eW eLabel
children eShape cShape
children cShape eCircle eRect
root eDoc eBox
)";

std::string SchemaBytes() {
  CBinarySchemaWriter writer;
  std::string error;
  if (!CBinarySchemaWriter::FromText(kSchemaText, writer, error)) return std::string();
  return writer.Write();
}

namespace {

class Gen {
 public:
  Gen(uint32_t seed, bool schemaOrder) : m_rng(seed), m_schemaOrder(schemaOrder) {}

  std::string Document(size_t target) {
    m_out.clear();
    m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    Open("Doc", {{"ID", Int()}, {"Name", Maybe(2) ? Text(12, true) : std::string()}});
    if (Maybe(2)) Meta();
    do Item(); while (m_out.size() < target);
    Close("Doc");
    return m_out;
  }

 private:
  bool Maybe(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(m_rng) == 0; }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

  std::string Int() { return std::to_string(static_cast<int32_t>(m_rng())); }
  std::string Double() {
    double v;
    switch (Pick(4)) {
      case 0: v = Pick(1000) - 500; break;
      case 1: v = std::uniform_real_distribution<double>(-1, 1)(m_rng); break;
      case 2: v = std::uniform_real_distribution<double>(0, 1)(m_rng) * 1e-7; break;
      default: v = std::uniform_real_distribution<double>(-1e12, 1e12)(m_rng); break;
    }
    return SXCFormatDouble(v);
  }

  // Text escaped for where it goes; pieces chosen to cover the escapes, CJK, characters
  // beyond the BMP and white space that a parser would otherwise normalise.
  std::string Text(int maxPieces, bool attribute) {
    static const char* const kPieces[] = {
        "alpha", "beta ", " gamma", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "\xE4\xB8\xAD\xE6\x96\x87",
        "\xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9", " ", "42", "&#13;", "line\n", "tab\t"};
    std::string s;
    int n = Pick(maxPieces + 1);
    for (int i = 0; i < n; ++i) {
      std::string p = kPieces[Pick(16)];
      if (attribute && p == "line\n") p = "line&#10;";
      if (attribute && p == "tab\t") p = "tab&#9;";
      s += p;
    }
    return s;
  }

  void Open(const char* name, std::vector<std::pair<std::string, std::string>> attrs,
            bool keepEmpty = false) {
    if (!m_schemaOrder) std::shuffle(attrs.begin(), attrs.end(), m_rng);
    m_out += '<';
    m_out += name;
    for (const auto& a : attrs) {
      if (a.second.empty() && !keepEmpty) continue;
      m_out += ' ' + a.first + "=\"" + a.second + '"';
    }
    m_out += '>';
  }
  void Close(const char* name) { m_out += std::string("</") + name + '>'; }
  void Leaf(const char* name, const std::string& text) {
    Open(name, {});
    m_out += text;
    Close(name);
  }

  void Meta() {
    Open("Meta", {});
    std::vector<int> order{0, 1, 2};
    std::shuffle(order.begin(), order.end(), m_rng);
    for (int k : order) {
      if (k == 0 && Maybe(2)) Leaf("Author", Text(3, false));
      if (k == 1 && Maybe(2)) Leaf("Date", Text(2, false));
      if (k == 2) Leaf("Title", Text(4, false));
    }
    Close("Meta");
  }

  void Item() {
    switch (Pick(3)) {
      case 0: {
        int run = 1 + Pick(3);
        for (int i = 0; i < run; ++i) Para();
        break;
      }
      case 1: Box(); break;
      default: Shape(); break;
    }
  }

  void Para() {
    Open("Para", {{"Flag", Maybe(3) ? (Maybe(2) ? "true" : "false") : ""},
                  {"Note", Maybe(3) ? Text(3, true) : ""}});
    m_out += Text(4, false);
    int kids = Pick(4);
    for (int i = 0; i < kids; ++i) {
      Leaf("B", Text(2, false));
      m_out += Text(3, false);
    }
    Close("Para");
  }

  void Box() {
    Open("Box", {{"ID", Int()}, {"Scale", Maybe(2) ? Double() : ""}, {"Name", Maybe(3) ? Text(2, true) : ""}});
    Leaf("X", Double());
    Leaf("Y", Double());
    if (Maybe(2)) Leaf("W", Int());
    if (Maybe(2)) Leaf("Label", Text(5, false));
    Close("Box");
  }

  void Shape() {
    Open("Shape", {{"ID", Int()}});
    if (Maybe(2)) {
      Open("Circle", {{"Scale", Maybe(2) ? Double() : ""}});
      m_out += Text(2, false);
      Close("Circle");
    } else {
      Leaf("Rect", Text(2, false));
    }
    Close("Shape");
  }

  std::mt19937 m_rng;
  bool m_schemaOrder;
  std::string m_out;
};

}  // namespace

std::string MakeDocument(uint32_t seed, size_t targetBytes, bool schemaOrder) {
  return Gen(seed, schemaOrder).Document(targetBytes);
}

}  // namespace sxctest
