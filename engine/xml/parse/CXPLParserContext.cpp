// The context's operations are thin: each forwards to the container or the reader and turns a
// generic failure into the code of its step. The reader of a part follows what the container
// says it delivered, never what was asked for, so a part already decoded in the container's
// cache goes to expat even when binary XML was requested.
#include "engine/xml/parse/CXPLParserContext.h"

#include "engine/base/DKResult.h"
#include "engine/base/IEosStream.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/xml/dom/CXMLDOMDocument.h"
#include "engine/xml/parse/CXPLFontEngine.h"
#include "engine/xml/parse/CXPLIDBase.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Gives the parser one object through which parts are read, parsed and replaced, ids are handed
// out and the font engine is started and ended. A read takes the container's cached stream, makes
// a private copy of it and passes that to expat or to the binary XML reader; a write hands the
// data to the destination container with a short decoration list. Higher layers plug in through
// these process-wide atomic pointers, shared by all contexts and looked up at the moment of use,
// so they must be registered before the call that needs them. The first binary schema read leaves
// its checksum in the context, and later readers are made from that.
std::atomic<XPLFontEngineMaker> g_fontEngineMaker{nullptr};
// Only the pointer is kept, so the table must stay alive for as long as any context may parse
// binary XML.
std::atomic<const XPLSXCReaderMakers*> g_sxcMakers{nullptr};
std::atomic<XPLParagraphChangedHook> g_paragraphChanged{nullptr};

const wchar_t kPackageSchema[] = L"/__ECSEnv/01/Schema.bsg";
// A checksum returned by schemaChecksum must have at least this many bytes, since that many are
// copied from it.
constexpr size_t kChecksumBytes = 16;

// How file references read their stored parts through a context.
const XPLStoredFileReader kStoredFileReader = [] {
  XPLStoredFileReader reader;
  reader.readWhole = [](CXPLParserContext* context, const CUnicodeString& location,
                        unsigned char*& data, long long& length) {
    // Goes by the cached stream rather than the direct way; on success the caller owns data and
    // frees it with delete[].
    return context->ExtractFileToMemory(location, data, length, false);
  };
  reader.openCopy = [](CXPLParserContext* context, const CUnicodeString& location,
                       DKStreamPtr& stream) -> long {
    IEosContainer* package = context->SourceContainer();
    if (!package) return DKR_FAILED;
    __DKDECORATIONINFO request;
    request.code = DK_DECORATION_END;
    return package->ExtractFileCopy(location.GetBuffer(), stream, 0, &request);
  };
  reader.dataRange = [](CXPLParserContext* context, const CUnicodeString& location,
                        int64_t& offset, int64_t& length) -> long {
    IEosContainer* package = context->SourceContainer();
    if (!package) return DKR_FAILED;
    return package->GetDataRangeInPackage(location.GetBuffer(), offset, length);
  };
  return reader;
}();

}  // namespace

CXPLParserContext::CXPLParserContext(const wchar_t* resourceFolder)
    : m_strResourceFolder(resourceFolder) {
  // Both registrations are process-wide. The functions get the context as an argument and capture
  // nothing, so each new context can register them again without disturbing the others.
  XPLSetContextLoggerFinder([](CXPLParserContext* context) { return &context->Logger(); });
  XPLSetStoredFileReader(&kStoredFileReader);
}

CXPLParserContext::~CXPLParserContext() {
  m_pSignatureList.reset();
  delete m_pXMLParser;
  m_pRoadMap.reset();
  // The engine points back at this context, so it is shut down here, while the context's members
  // still exist.
  UnInitFontEngine();
  delete[] m_pSchemaChecksum;
  delete m_pIDBase;
}

void CXPLParserContext::SetSignatureList(std::unique_ptr<CXPLObject> list) {
  // With the same object in both pointers, the parameter would delete it on return and leave the
  // member dangling, so the parameter has to let go of it first.
  if (list && list.get() == m_pSignatureList.get()) {
    (void)list.release();  // the list held already: one owner stays
    return;
  }
  m_pSignatureList = std::move(list);
}

void CXPLParserContext::SetFontEngineMaker(XPLFontEngineMaker maker) { g_fontEngineMaker = maker; }
void CXPLParserContext::SetSXCReaderMakers(const XPLSXCReaderMakers* makers) {
  g_sxcMakers = makers;
}
void CXPLParserContext::SetParagraphChangedHook(XPLParagraphChangedHook hook) {
  g_paragraphChanged = hook;
}

// ---- Set-up

long CXPLParserContext::InitXMLParser() {
  if (m_pXMLParser) return DKR_OK;
  m_pXMLParser = new (std::nothrow) CEosXMLParser();
  if (!m_pXMLParser) return DKR_OUTOFMEMORY;
  // UnInitXMLParser deletes only the object; the white space setting made here stays in force for
  // later parses.
  CEosXMLParser::Initialize();
  return DKR_OK;
}

long CXPLParserContext::UnInitXMLParser() {
  delete m_pXMLParser;
  m_pXMLParser = nullptr;
  return DKR_OK;
}

long CXPLParserContext::UnInitRoadMap() {
  m_pRoadMap.reset();
  return DKR_OK;
}

long CXPLParserContext::InitFontEngine() {
  if (m_pFontEngine) return DKR_OK;
  XPLFontEngineMaker maker = g_fontEngineMaker.load();
  if (!maker) return DKR_NOTSUPPORTED;
  CXPLFontEngine* engine = maker();
  if (!engine) return DKR_OUTOFMEMORY;
  // Set before InitFreeType so that the engine can already reach its context while it starts.
  engine->m_pContext = this;
  long rc = engine->InitFreeType();
  if (rc != 0) {
    delete engine;
    return DKSiteCode(rc, XPLR_CTX_FONTENGINE);
  }
  engine->InitCodeConverter(m_strResourceFolder.GetBuffer());
  // Stored only when fully started: after a failure the member is still null, so InitFontEngine
  // can be tried again and UnInitFontEngine has nothing to end.
  m_pFontEngine = engine;
  return DKR_OK;
}

long CXPLParserContext::UnInitFontEngine() {
  if (!m_pFontEngine) return DKR_OK;
  m_pFontEngine->DoneFreeType();
  delete m_pFontEngine;
  m_pFontEngine = nullptr;
  return DKR_OK;
}

void CXPLParserContext::SetKTVFVersionSpec(KTVF_VERSION version, KTVF_SUBSET subset) {
  m_nVersion = version;
  m_nSubset = subset;
  // Only a container already attached is told here; one attached later gets nothing from this
  // call.
  if (m_pSourceContainer) m_pSourceContainer->SetSubsetAndVersion(subset, version);
  m_pParserTrees = CXPLParserTreesMgr::GetParserTrees(version, subset);
}

void CXPLParserContext::SetDocUnit(double unit) {
  // A NaN passes both tests and is kept, as the callers expect.
  if (unit < 0 || (unit > -0.0001 && unit < 0.0001)) unit = kDefaultDocUnit;
  m_dDocUnit = unit;
  // Worked out from the unit after the default has replaced negative and near-zero values, so the
  // division never meets a zero unit. Doubling the unit halves the factor.
  m_dPointFactor = kPointInMillimetres / unit;
}

void CXPLParserContext::SetStructureParagraphChanged() {
  XPLParagraphChangedHook hook = g_paragraphChanged.load();
  if (m_pStructureRoot && hook) hook(m_pStructureRoot);
}

// ---- Reading parts

namespace {

// The container's cached stream stays the container's; the reader gets a copy that reads the
// same bytes from a position of its own (a copy shares no state with the stream copied).
long OwnCopy(IEosStream* cached, DKStreamPtr& stream) {
  stream.reset();
  // The container can report success and still give no stream, so the pointer is tested apart from
  // the result code.
  if (!cached) return XPLR_CTX_NOSTREAM;
  IEosStream* copy = cached->CreateCopy();
  if (!copy) return DKR_OUTOFMEMORY;
  stream = DKHoldStream(copy, DKStreamRelease::kDelete);
  return 0;
}

}  // namespace

long CXPLParserContext::ExtractFile(const CUnicodeString& location, DKStreamPtr& stream,
                                    bool plain) {
  stream.reset();
  if (!m_pSourceContainer) return DKR_FAILED;
  __DKDECORATIONINFO request;
  request.code = DK_DECORATION_END;
  IEosStream* cached = nullptr;
  const long rc = m_pSourceContainer->ExtractFile(location.GetBuffer(), cached, 0, &request, plain);
  // The container's code goes back unchanged here, while ExtractFileToMemory and ParseXMLFile turn
  // it into the code of their step.
  if (rc != 0) return rc;
  return OwnCopy(cached, stream);
}

long CXPLParserContext::ExtractFileToMemory(const CUnicodeString& location,
                                            unsigned char*& buffer, long long& length,
                                            bool direct) {
  // Cleared first and again after a late failure, so every failing path leaves a null buffer and
  // length 0. On success the caller owns the buffer and frees it with delete[].
  buffer = nullptr;
  length = 0;
  long rc = 0;
  __DKDECORATIONINFO request;
  request.code = DK_DECORATION_END;
  if (direct) {
    if (!m_pSourceContainer) return XPLR_CTX_MEMLENGTH;
    long long size = 0;
    // A null buffer asks for the size alone; the second call below fetches the bytes.
    rc = m_pSourceContainer->ExtractFile(location.GetBuffer(), nullptr, size, 0, &request);
    if (rc != 0) return DKSiteCode(rc, XPLR_CTX_MEMLENGTH);
    if (size < 0) return XPLR_CTX_MEMLENGTH;
    // An empty part still gets one byte, so success gives a non-null buffer with length 0.
    buffer = new (std::nothrow) unsigned char[size > 0 ? size : 1];
    if (!buffer) return DKR_OUTOFMEMORY;
    // The container writes what it delivered into the request, as ParseXMLFile relies on, so the
    // end mark is put back before the second call.
    request.code = DK_DECORATION_END;
    rc = m_pSourceContainer->ExtractFile(location.GetBuffer(), buffer, size, 0, &request);
    if (rc != 0) {
      delete[] buffer;
      buffer = nullptr;
      return DKSiteCode(rc, XPLR_CTX_MEMEXTRACT);
    }
    length = size;
    return DKR_OK;
  }
  if (!m_pSourceContainer) return XPLR_CTX_MEMSTREAM;
  IEosStream* cached = nullptr;
  rc = m_pSourceContainer->ExtractFile(location.GetBuffer(), cached, 0, &request, false);
  if (rc != 0) return DKSiteCode(rc, XPLR_CTX_MEMSTREAM);
  DKStreamPtr stream;
  // A missing stream is reported to callers of this method as DKR_OUTOFMEMORY; ExtractFile passes
  // XPLR_CTX_NOSTREAM on instead.
  if ((rc = OwnCopy(cached, stream)) != 0) return rc == XPLR_CTX_NOSTREAM ? DKR_OUTOFMEMORY : rc;
  rc = stream->Open(1);
  if (rc != 0) return DKSiteCode(rc, XPLR_CTX_MEMOPEN);
  rc = IEosStream::NewBufferForStreamData(stream.get(), buffer, length);
  // Closed before the result is tested, so both outcomes leave the stream closed.
  stream->Close();
  if (rc != 0) {
    delete[] buffer;
    buffer = nullptr;
    length = 0;
    return DKSiteCode(rc, XPLR_CTX_MEMCOPY);
  }
  return DKR_OK;
}

IEosXMLSAXReader* CXPLParserContext::NewSXCReader(long& rc) {
  rc = 0;
  const XPLSXCReaderMakers* makers = g_sxcMakers.load();
  if (!makers) {
    rc = 3;  // no binary XML reader in this build
    return nullptr;
  }
  try {
    if (m_pSchemaChecksum) {
      // Once a schema has been read, its checksum is enough and the container is not asked for the
      // schema again.
      IEosXMLSAXReader* reader = makers->fromChecksum(m_pSchemaChecksum);
      if (!reader) rc = 8;
      return reader;
    }
    IEosXMLSAXReader* reader = nullptr;
    IEosStream* cached = nullptr;
    // The package's own schema is preferred, and the schema file path is only the fallback. The
    // container is not tested here: ParseXMLFile has done so before calling.
    if (m_pSourceContainer->ExtractFile(kPackageSchema, cached, 0, nullptr, false) == 0) {
      DKStreamPtr schema;
      if (!cached) {
        rc = XPLR_CTX_SCHEMASTREAM;
        return nullptr;
      }
      if ((rc = OwnCopy(cached, schema)) != 0) return nullptr;
      long open = schema->Open(1);
      if (open != 0) {
        rc = DKSiteCode(open, XPLR_CTX_SCHEMASTREAM);
        return nullptr;
      }
      // The schema stream ends with this block, so the maker must have read all it needs from it
      // before it returns.
      reader = makers->fromSchemaStream(schema.get());
    } else {
      // The path is asked for only while none is known. If the lookup fails, the maker is called
      // with an empty path and decides itself whether it can give a reader.
      if (m_strSchemaFilePath.Length() == 0 &&
          m_pSourceContainer->GetSchemaFilePath(m_strSchemaFilePath) != 0)
        m_strSchemaFilePath = L"";
      reader = makers->fromSchemaPath(m_strSchemaFilePath.GetBuffer());
    }
    if (!reader) {
      rc = 8;
      return nullptr;
    }
    const unsigned char* checksum = makers->schemaChecksum(reader);
    unsigned char* copy = new (std::nothrow) unsigned char[kChecksumBytes];
    if (!copy) {
      // Without room for the checksum the finished reader is given up too, and the caller sees the
      // same code 8 as when no reader could be made.
      delete reader;
      rc = 8;
      return nullptr;
    }
    if (checksum)
      std::memcpy(copy, checksum, kChecksumBytes);
    else
      std::memset(copy, 0, kChecksumBytes);
    // Stored only after a reader was made, so a schema that failed leaves nothing behind and the
    // next part tries the whole search again.
    m_pSchemaChecksum = copy;
    return reader;
  } catch (...) {
    // The codec refuses a schema it cannot open by throwing; the part fails, not the process.
    rc = XPLR_CTX_SXCSCHEMA;
    return nullptr;
  }
}

long CXPLParserContext::ParseXMLFile(const CUnicodeString& location,
                                     CEosXMLSAXContentHandler* content,
                                     CEosXMLSAXErrorHandler* error) {
  if (!m_pSourceContainer) return DKR_OUTOFMEMORY;
  IEosStream* cached = nullptr;
  __DKDECORATIONINFO request;
  request.code = DK_DECORATION_SXC;  // binary XML is read as it is stored
  long rc = m_pSourceContainer->ExtractFile(location.GetBuffer(), cached, 0, &request, false);
  if (rc != 0) return DKSiteCode(rc, XPLR_CTX_EXTRACT);
  // The parse may pause inside a callback with its stream open (the structure thread reads
  // its part a paragraph at a time): the stream must be this parse's alone.
  DKStreamPtr stream;
  if ((rc = OwnCopy(cached, stream)) != 0) return rc;

  std::unique_ptr<IEosXMLSAXReader> reader;
  if (request.code == DK_DECORATION_SXC) {
    reader.reset(NewSXCReader(rc));
    // NewSXCReader sets rc whenever it returns null, so this return carries the reason.
    if (!reader) return rc;
  } else {
    reader.reset(new (std::nothrow) CExpatSAXReader());
    if (!reader) return DKR_OUTOFMEMORY;
  }
  reader->SetContentHandler(content);
  reader->SetErrorHandler(error);
  rc = stream->Open(1);
  if (rc != 0) return DKSiteCode(rc, XPLR_CTX_OPEN);
  rc = reader->Parse(stream.get());
  stream.reset();
  if (rc != 0) {
    m_logger.AddFatal(XPL_LOG_PARSEFAILED, nullptr);
    // The reader's code does not show that a handler ran out of memory, so the handler is asked.
    // For a content handler of another class, or none, the cast gives null and the parse code is
    // returned.
    auto* handler = dynamic_cast<CXPLParserSAXHandler*>(content);
    if (handler && handler->Failure() == DKR_OUTOFMEMORY) return DKR_OUTOFMEMORY;
    return DKSiteCode(rc, XPLR_CTX_PARSE);
  }
  return DKR_OK;
}

// ---- Writing parts

long CXPLParserContext::ReplaceFile(const CUnicodeString& location, const unsigned char* data,
                                    long long length, int decoration) {
  IEosContainer* container = DestContainer();
  // Empty data is refused, so this call cannot replace a part with an empty one.
  if (!container || location.Length() == 0 || !data || length <= 0) return DKR_FAILED;
  __DKDECORATIONINFO steps[2];
  steps[0].code = static_cast<unsigned>(decoration);
  // The list is the wanted decoration followed by the end mark, and the count of 2 passed below
  // includes that mark.
  steps[1].code = DK_DECORATION_END;
  return container->ReplaceFile(location.GetBuffer(), data, length, steps, 2, false);
}

long CXPLParserContext::ReplaceFile(const CUnicodeString& location,
                                    const CUnicodeString& filePath, int decoration) {
  IEosContainer* container = DestContainer();
  if (!container || location.Length() == 0 || filePath.Length() == 0) return DKR_FAILED;
  __DKDECORATIONINFO steps[2];
  steps[0].code = static_cast<unsigned>(decoration);
  steps[1].code = DK_DECORATION_END;
  return container->ReplaceFile(location.GetBuffer(), filePath.GetBuffer(), steps, 2, false);
}

long CXPLParserContext::ReplaceFile(const CUnicodeString& location, IEosStream* stream,
                                    int decoration) {
  IEosContainer* container = DestContainer();
  if (!container || location.Length() == 0 || !stream) return DKR_FAILED;
  __DKDECORATIONINFO steps[2];
  steps[0].code = static_cast<unsigned>(decoration);
  steps[1].code = DK_DECORATION_END;
  return container->ReplaceFile(location.GetBuffer(), stream, steps, 2, false);
}

long CXPLParserContext::ReplaceFile(const CUnicodeString& location,
                                    const CXMLDOMDocument* document, int decoration) {
  // Tested before saving, so a document is not written out in memory when there is no container to
  // take it.
  if (!DestContainer() || !document) return DKR_FAILED;
  unsigned char* buffer = nullptr;
  long length = 0;
  if (!document->SaveXML(0, buffer, length)) {
    CXMLDOMDocument::ReleaseBuffer(buffer);
    return DKR_FAILED;
  }
  // The buffer type selects the overload for bytes, which also refuses a saved length of 0.
  long rc = ReplaceFile(location, buffer, length, decoration);
  CXMLDOMDocument::ReleaseBuffer(buffer);
  return rc;
}

// ---- Ids

std::vector<CXPLObject*> CXPLParserContext::ChangedLocsUnder(const CXPLObject* top) const {
  std::vector<CXPLObject*> under;
  if (!top) return under;
  for (CXPLObject* object : m_setChangedLocs) {
    int depth = 0;
    // Climbs from each changed object towards the root, starting at the object itself, so top is
    // included when it is registered. The limit ends the climb even if parents form a loop: a top
    // 255 levels up is still found, one 256 levels up is not.
    for (const CXPLObject* at = object; at && depth < 256; at = at->GetParent(), ++depth) {
      if (at == top) {
        under.push_back(object);
        break;
      }
    }
  }
  return under;
}

void CXPLParserContext::UnregisterChangedLocsUnder(const CXPLObject* top) {
  // ChangedLocsUnder returns a separate list, so erasing from the set does not upset the loop.
  for (CXPLObject* object : ChangedLocsUnder(top)) m_setChangedLocs.erase(object);
}

CXPLIDBase* CXPLParserContext::InitBase(long maximum) {
  // An existing allocator is kept and only its maximum changes, so pointers to it stay good.
  // Setting a lower maximum makes AssignUnitID hand out numbers again that were already given.
  if (m_pIDBase)
    m_pIDBase->m_nMaxID = static_cast<int32_t>(maximum);
  else
    m_pIDBase = new (std::nothrow) CXPLIDBase(maximum);
  return m_pIDBase;
}

long CXPLParserContext::GetMaxUnitID() const { return m_pIDBase ? m_pIDBase->m_nMaxID : 0; }

long CXPLParserContext::AssignUnitID() {
  // Without an allocator DKR_OK comes back in place of a new id, and no counter moves.
  if (!m_pIDBase) return DKR_OK;
  // Raised before it is returned: after a maximum of 41 the next id is 42, which is then the new
  // maximum.
  return ++m_pIDBase->m_nMaxID;
}

long CXPLParserContext::AssignGraphicRefID() {
  // Up to 1.0 graphic references take no unit ids: they count down from -1 until the writer
  // turns them into real ids.
  if (m_nVersion <= 0x100) return --m_nTempGRefID;
  // Later versions draw from the same counter as the units, so a reference and a unit never get
  // the same number from it.
  return AssignUnitID();
}

void CXPLParserContext::ResetTempGRefID() {
  // The temporary counter is zero or negative, so subtracting it raises the maximum. After three
  // references it is -3, and a maximum of 40 becomes 43, which sets aside 41 to 43 for them.
  if (m_pIDBase) m_pIDBase->m_nMaxID -= m_nTempGRefID;
  // Back to zero so that the next reference starts at -1 again and a second call does not raise
  // the maximum twice.
  m_nTempGRefID = 0;
}
