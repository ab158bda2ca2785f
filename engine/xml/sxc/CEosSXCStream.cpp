/*
 * Wraps another stream that holds the SXC form, so that callers read and write XML text. The first
 * fill reads the whole inner stream and expands it into m_content, which then serves as the read
 * buffer. A flush goes the other way: it gathers the written blocks as text pieces, takes a coding
 * made ahead of time or encodes them now, and replaces the inner content. Both directions handle
 * the document as a whole, and the schema path given at construction serves both.
 */
#include "engine/xml/sxc/CEosSXCStream.h"

#include "engine/base/DKFile.h"
#include "engine/base/DKResult.h"
#include "engine/xml/sax/XMLEventTape.h"
#include "engine/xml/sxc/CSXCPrecoder.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <new>
#include <stdexcept>

namespace {

// Compares text only. The separator test keeps "/a/tmpx" from counting as under "/a/tmp", and the
// folder itself is not under itself.
bool IsUnder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0)
    return false;
  return folder.back() == L'/' || path[folder.size()] == L'/';
}

// A coding made ahead of this flush for exactly this text: the events the writer noted for
// the text leave this thread's shelf as the codec would have taken them.
bool TakePrecoded(const std::wstring& schema, bool shared, const unsigned char* checksum,
                  const std::vector<SXCTextPiece>& text, std::vector<unsigned char>& sxc) {
  CSXCPrecoder* precoder = CSXCPrecoder::Active();
  if (!precoder || !checksum) return false;
  precoder->OfferSchema(schema, shared);
  if (!precoder->Take(text.data(), text.size(), schema, checksum, sxc)) return false;
  // sxc is already filled at this point, so a failure while taking the tape must not turn the
  // result into a false.
  try {
    std::vector<XMLTextPiece> pieces;
    pieces.reserve(text.size());
    for (const SXCTextPiece& piece : text) pieces.push_back({piece.data, piece.size});
    XMLTakeEventTape(pieces.data(), pieces.size());
  } catch (...) {
    // The tape stays on the shelf until newer ones push it off.
  }
  return true;
}

}  // namespace

CEosSXCStream::CEosSXCStream(IEosStream*& inner, const wchar_t* schemaPath, const wchar_t* tempFolder)
    : CEosStreamDecorator(inner) {
  if (!schemaPath || !tempFolder)
    throw std::runtime_error("CEosSXCStream -- Cannot Decorate Stream - Arguments Error!");
  m_strSchema = schemaPath;
  m_strTempFolder = tempFolder;
  if (m_strTempFolder.empty()) {
    wchar_t buffer[260];
    if (DKGetTempFilePath(260, buffer) > 0) m_strTempFolder = buffer;
  }
  if (m_strTempFolder.empty() || m_strSchema.empty())
    throw std::runtime_error("CEosSXCStream -- Cannot Decorate Stream - Argument path is empty!");
  // A schema below the temp folder is not shared. FlushBuffer works out the same condition for
  // TakePrecoded, so the two must change together.
  m_pLib.reset(new CSXCLib(m_strSchema.c_str(), !IsUnder(m_strSchema, m_strTempFolder)));
}

// Closing here lets virtual calls still reach this class's overrides while m_pLib is alive; in the
// base destructor neither would hold.
CEosSXCStream::~CEosSXCStream() { Close(); }

IEosStream* CEosSXCStream::Make(IEosStream*& inner, const wchar_t* schemaPath,
                                const wchar_t* tempFolder) {
  return new CEosSXCStream(inner, schemaPath, tempFolder);
}

// Only the inner stream and the two paths go into the copy; text written here but not yet flushed
// does not.
IEosStream* CEosSXCStream::CreateCopy() {
  IEosStream* copy = m_pInner ? m_pInner->CreateCopy() : nullptr;
  if (!copy) return nullptr;
  try {
    return new CEosSXCStream(copy, m_strSchema.c_str(), m_strTempFolder.c_str());
  } catch (...) {
    return nullptr;  // the base already freed the copy
  }
}

void CEosSXCStream::ClearBuffer() {
  // After a fill m_pStart points into m_content, so that pointer is dead once the memory is given
  // back.
  m_content.clear();
  m_content.shrink_to_fit();
  CEosStreamDecorator::ClearBuffer();
}

long CEosSXCStream::FillBuffer() {
  if (!m_bEnded) {
    m_bEnded = m_bFirstFillComplete = true;
    try {
      std::vector<unsigned char> stored;
      // The length is only a hint for reserving; the loop reads until the inner stream has no
      // more.
      const long long length = m_pInner->GetLength();
      if (length > 0) stored.reserve(static_cast<size_t>(length));
      unsigned char chunk[65536];
      for (;;) {
        long long got = 0;
        if (m_pInner->GetData(chunk, sizeof chunk, got) != 0) return DKR_STREAM_EXPANDFAILED;
        if (got <= 0) break;
        stored.insert(stored.end(), chunk, chunk + got);
      }
      // An empty inner stream is an empty document, but stored bytes that expand to no text are a
      // failure.
      if (!stored.empty()) {
        if (m_pLib->Decompress(std::move(stored), m_content) != 1 || m_content.empty()) {
          m_content.clear();
          return DKR_STREAM_EXPANDFAILED;
        }
      }
    } catch (const std::bad_alloc&) {
      m_content.clear();
      return DKR_OUTOFMEMORY;
    } catch (...) {
      m_content.clear();
      return DKR_STREAM_EXPANDFAILED;
    }
    m_pStart = m_content.empty() ? nullptr : m_content.data();
    m_nCursor = 0;
    m_nDataEnd = m_nCapacity = static_cast<long long>(m_content.size());
    m_nPos = 0;
    m_nTotal = m_nDataEnd;
  }
  return 0;
}

long CEosSXCStream::FlushBuffer(bool) {
  if (!m_bUnflushed) return 0;
  if (m_nTotal == 0 || m_vBlocks.empty()) {
    if (m_pInner->Clear() != 0 || m_pInner->Flush() != 0) return DKR_STREAM_COMPRESSFAILED;
    m_bUnflushed = false;
    return 0;
  }
  // The block count must equal the total divided by kBlockSize, rounded up: kBlockSize bytes need
  // one block, one byte more needs two. This makes the loop below give each block a piece of at
  // least one byte, with the remainder in the last.
  if (static_cast<size_t>((m_nTotal - 1) / kBlockSize + 1) != m_vBlocks.size())
    return DKR_STREAM_COMPRESSFAILED;
  std::vector<unsigned char> sxc;
  try {
    std::vector<SXCTextPiece> text;
    text.reserve(m_vBlocks.size());
    long long left = m_nTotal;
    for (unsigned char* block : m_vBlocks) {
      const long long n = left < kBlockSize ? left : kBlockSize;
      text.push_back({block, static_cast<size_t>(n)});
      left -= n;
    }
    if (!TakePrecoded(m_strSchema, !IsUnder(m_strSchema, m_strTempFolder),
                      m_pLib->GetSchemaChecksum(), text, sxc) &&
        m_pLib->Compress(text.data(), text.size(), sxc) != 1)
      return DKR_STREAM_COMPRESSFAILED;
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  } catch (...) {
    return DKR_STREAM_COMPRESSFAILED;
  }
  // The inner stream is cleared only once the encoding has succeeded, so a refused document leaves
  // its old content in place. m_bUnflushed stays set on any failure, and a later flush tries
  // again.
  if (m_pInner->Clear() != 0 ||
      m_pInner->WriteData(sxc.data(), static_cast<long long>(sxc.size())) != 0)
    return DKR_STREAM_COMPRESSFAILED;
  // The blocks stay: text written after this flush joins them, and the next flush encodes
  // the whole again.
  m_bUnflushed = false;
  return 0;
}

void SXCRegisterStreamMaker() { IEosStream::RegisterSXCStreamMaker(&CEosSXCStream::Make); }
