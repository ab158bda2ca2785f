// CXPLParserContext: the working context of one open KTVF document while it is read and saved:
// its package containers, version, subset and parser trees, the reader chosen per part, the
// document unit, unit and temporary graphic-reference ids, the parse log and the set of
// objects whose parts must be rewritten.
//
// Threads: no lock of its own. The container locks itself; the callers' document lock keeps
// two parses (main thread, structure thread) from using the logger or the schema checksum at
// once.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/storage/IEosContainer.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/xml/parser/CXPLParserLogger.h"
#include "engine/xml/XMLResult.h"
#include "engine/xml/sax/IEosXMLSAXReader.h"

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CEosXMLParser;
class CXMLDOMDocument;
class CXPLFontEngine;
typedef CXPLFontEngine* (*XPLFontEngineMaker)();
class CXPLIDBase;
class CXPLObject;
class CXPLRoadMap;
class CXPLStructureRoot;
class IEosStream;

/// The binary XML reader as the SXC layer provides it (registered once at start-up). A maker
/// may throw when its schema cannot be loaded; the context reports that as
/// XPLR_CTX_SXCSCHEMA.
struct XPLSXCReaderMakers {
  IEosXMLSAXReader* (*fromChecksum)(const unsigned char* checksum);  // 16 bytes
  IEosXMLSAXReader* (*fromSchemaStream)(IEosStream* schema);          // open for reading
  IEosXMLSAXReader* (*fromSchemaPath)(const wchar_t* path);
  const unsigned char* (*schemaChecksum)(IEosXMLSAXReader* reader);  // 16 bytes
};

/// Tells the flow structure that a paragraph changed (registered by the structure layer).
typedef void (*XPLParagraphChangedHook)(CXPLStructureRoot* root);

class CXPLParserContext {
 public:
  static constexpr double kDefaultDocUnit = 0.1;       // millimetres
  static constexpr double kPointInMillimetres = 0.35277777777777775;

  explicit CXPLParserContext(const wchar_t* resourceFolder);
  ~CXPLParserContext();
  CXPLParserContext(const CXPLParserContext&) = delete;
  CXPLParserContext& operator=(const CXPLParserContext&) = delete;

  // Set-up. Each 0, or DKR_OUTOFMEMORY when an object cannot be allocated.
  long InitXMLParser();
  long UnInitXMLParser();
  /// The package parts are read from (and written to, unless SetDestContainer names another).
  void SetSourceContainer(IEosContainer* container) { m_pSourceContainer = container; }
  /// Takes the road map of the package being read, made with its deleter by the model's
  /// resources (XPLInitRoadMap, which also makes the package the source container).
  using RoadMapPtr = std::unique_ptr<CXPLRoadMap, void (*)(CXPLRoadMap*)>;
  void SetRoadMap(RoadMapPtr roadMap) { m_pRoadMap = std::move(roadMap); }
  long UnInitRoadMap();
  /// DKR_OK at once when one exists; DKR_NOTSUPPORTED when no font layer has registered its
  /// engine.
  long InitFontEngine();
  long UnInitFontEngine();
  void SetKTVFVersionSpec(KTVF_VERSION version, KTVF_SUBSET subset);
  void SetDocUnit(double unit);
  double FontSize2DocUnit(double points) const { return points * m_dPointFactor; }

  static void SetFontEngineMaker(XPLFontEngineMaker maker);
  static void SetSXCReaderMakers(const XPLSXCReaderMakers* makers);
  static void SetParagraphChangedHook(XPLParagraphChangedHook hook);

  // Containers and flags.
  bool IsSaveAs() const { return m_pDestContainer != nullptr; }
  IEosContainer* DestContainer() const {
    return m_pDestContainer ? m_pDestContainer : m_pSourceContainer;
  }
  void SetDestContainer(IEosContainer* container) { m_pDestContainer = container; }
  IEosContainer* SourceContainer() const { return m_pSourceContainer; }
  void SetForceSave(bool force) { m_bForceSave = force; }
  bool IsForceSave() const { return m_bForceSave; }
  void SetVerify(bool verify) { m_bVerify = verify; }
  bool IsVerify() const { return m_bVerify; }
  /// Fonts marked for embedding ask the next save to subset them into clusters.
  void SetFontDownload(bool download) { m_bFontDownload = download; }
  bool IsFontDownload() const { return m_bFontDownload; }
  void SetStructureRoot(CXPLStructureRoot* root) { m_pStructureRoot = root; }
  void SetStructureParagraphChanged();

  // Reading parts. Every reader gets a stream of its own, closed, released with it: the
  // container's stream of a part is one object for every caller, and two readers of one part
  // (the structure thread pausing inside a parse, a verification reading the same part) would
  // move each other's position.
  long ExtractFile(const CUnicodeString& location, DKStreamPtr& stream, bool plain);
  /// A new[] copy of the whole decoded part; on failure null and 0.
  long ExtractFileToMemory(const CUnicodeString& location, unsigned char*& buffer,
                           long long& length, bool direct);
  /// Reads one part through the reader its stored form needs.
  long ParseXMLFile(const CUnicodeString& location, CEosXMLSAXContentHandler* content,
                    CEosXMLSAXErrorHandler* error);

  // Writing parts into DestContainer(); 1 when there is none or the input is empty.
  long ReplaceFile(const CUnicodeString& location, const unsigned char* data, long long length,
                   int decoration);
  long ReplaceFile(const CUnicodeString& location, const CUnicodeString& filePath, int decoration);
  long ReplaceFile(const CUnicodeString& location, IEosStream* stream, int decoration);
  long ReplaceFile(const CUnicodeString& location, const CXMLDOMDocument* document,
                   int decoration);

  // Ids.
  CXPLIDBase* InitBase(long maximum);
  void SetMaxUnitID(long maximum) { InitBase(maximum); }
  long GetMaxUnitID() const;
  long AssignUnitID();
  long AssignGraphicRefID();
  void ResetTempGRefID();

  // Objects whose parts must be rewritten, by identity.
  void RegisterChangedLoc(CXPLObject* object) { m_setChangedLocs.insert(object); }
  void UnregisterChangedLoc(CXPLObject* object) { m_setChangedLocs.erase(object); }
  const std::set<CXPLObject*>& ChangedLocs() const { return m_setChangedLocs; }
  /// The registered objects that are top or lie below it.
  std::vector<CXPLObject*> ChangedLocsUnder(const CXPLObject* top) const;
  /// Forgets them: top is about to be freed.
  void UnregisterChangedLocsUnder(const CXPLObject* top);

  KTVF_VERSION Version() const { return m_nVersion; }
  KTVF_SUBSET Subset() const { return m_nSubset; }
  CXPLParserTrees* ParserTrees() const { return m_pParserTrees; }
  double DocUnit() const { return m_dDocUnit; }
  double PointFactor() const { return m_dPointFactor; }
  CXPLParserLogger& Logger() { return m_logger; }
  CXPLFontEngine* FontEngine() const { return m_pFontEngine; }
  CXPLRoadMap* RoadMap() const { return m_pRoadMap.get(); }
  const unsigned char* SchemaChecksum() const { return m_pSchemaChecksum; }

  /// The document's list of signatures (a CXPLSignatures) as its listing part was read
  /// (owned); null when that part did not read, so nothing can be signed over a list that
  /// would lose entries.
  CXPLObject* SignatureList() const { return m_pSignatureList.get(); }
  /// Takes the list, freeing the one held before (giving back the one held keeps it).
  void SetSignatureList(std::unique_ptr<CXPLObject> list);

 private:
  // The reader for a part whose stream holds binary XML; rc says why there is none.
  IEosXMLSAXReader* NewSXCReader(long& rc);

  CUnicodeString m_strResourceFolder;
  CUnicodeString m_strSchemaFilePath;
  unsigned char* m_pSchemaChecksum = nullptr;  // 16 bytes, new[]
  IEosContainer* m_pSourceContainer = nullptr;
  IEosContainer* m_pDestContainer = nullptr;
  RoadMapPtr m_pRoadMap{nullptr, nullptr};
  bool m_bForceSave = false;
  bool m_bVerify = false;
  bool m_bFontDownload = false;
  CEosXMLParser* m_pXMLParser = nullptr;
  CXPLFontEngine* m_pFontEngine = nullptr;
  double m_dDocUnit = kDefaultDocUnit;
  double m_dPointFactor = kPointInMillimetres / kDefaultDocUnit;
  CXPLStructureRoot* m_pStructureRoot = nullptr;
  KTVF_VERSION m_nVersion = 0x102;
  KTVF_SUBSET m_nSubset = 16;
  CXPLParserTrees* m_pParserTrees = nullptr;
  CXPLParserLogger m_logger;
  int32_t m_nTempGRefID = 0;
  CXPLIDBase* m_pIDBase = nullptr;
  std::set<CXPLObject*> m_setChangedLocs;
  std::unique_ptr<CXPLObject> m_pSignatureList;
};
