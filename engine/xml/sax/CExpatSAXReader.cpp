// CExpatSAXReader. expat hands out UTF-8; pending text is kept as UTF-8 and widened once per
// run, so a character split across expat's calls (or a buffer border) still arrives whole.
// Handlers may throw (the tree driver does on a broken structure): no exception may unwind
// through expat's C frames, so each callback catches, stops the parser and marks the parse.
#include "engine/xml/sax/CExpatSAXReader.h"

#include "engine/xml/sax/XMLEventTape.h"

#include "engine/base/CEosMemoryStream.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKThread.h"
#include "engine/base/IEosStream.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A thread's idle parser, reset for the next reader: a new one allocated its 64 KiB buffer at
// the first chunk, a request that large making malloc sort its free lists, and a reader is
// made for every part read.
struct IdleParser {
  XML_Parser parser = nullptr;
  ~IdleParser();
};

// Trivially destroyed, so still readable when a reader goes after the thread's idle parser
// was freed (at exit, by a static's destructor).
thread_local bool t_idleGone = false;
thread_local IdleParser t_idle;

IdleParser::~IdleParser() {
  if (parser) XML_ParserFree(parser);
  parser = nullptr;
  t_idleGone = true;
}

XML_Parser TakeParser() {
  if (!t_idleGone && t_idle.parser) {
    XML_Parser parser = t_idle.parser;
    t_idle.parser = nullptr;
    if (XML_ParserReset(parser, nullptr)) return parser;
    XML_ParserFree(parser);
  }
  return XML_ParserCreate(nullptr);
}

void GiveBackParser(XML_Parser parser) {
  if (!parser) return;
  if (!t_idleGone && !t_idle.parser) {
    t_idle.parser = parser;
    return;
  }
  XML_ParserFree(parser);
}

}  // namespace

// A long part is read and tokenised by expat on a thread of its own, which notes each chunk's
// events as tape records; the reader's thread runs the handlers over them, chunk after chunk,
// exactly as a parse on one thread would deliver them. Tokenising is much of reading a part,
// and the handlers keep their thread, so nothing they touch is shared. At most kAhead
// pieces wait, each a chunk's events or kPieceBytes of them, so a handler that pauses (the
// structure thread reads a paragraph at a time) holds a few chunks' worth, never the part.
class CExpatSAXReader::ReadAhead {
 public:
  enum End { kMore, kParsed, kStreamFailed, kNoBuffer, kNoteFailed };
  struct Piece {
    std::string records;
    End end = kMore;
    long rc = 0;                        // kStreamFailed: the stream's code
    XML_Status status = XML_STATUS_OK;  // kParsed: expat's last answer
  };

  /// `filled`: bytes of the stream already in expat's buffer, not yet parsed.
  ReadAhead(XML_Parser parser, IEosStream* stream, int filled)
      : m_parser(parser), m_stream(stream), m_filled(filled) {}
  ~ReadAhead() { Finish(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool Start() {
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, NoteStart, NoteEnd);
    XML_SetCharacterDataHandler(m_parser, NoteText);
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (...) {  // no thread, or no memory for its start
      return false;
    }
    return true;
  }

  /// The next chunk's events, waiting for them; the last piece names how the read ended.
  Piece Next() {
    std::unique_lock<std::mutex> lock(m_mu);
    m_ready.wait(lock, [this] { return m_count > 0; });
    Piece piece = std::move(m_pieces[m_first]);
    m_first = (m_first + 1) % kAhead;
    --m_count;
    m_room.notify_one();
    return piece;
  }

  /// A walked piece's buffer, kept for a later piece: a chunk's records would otherwise be
  /// allocated afresh on one thread and freed on the other.
  void GiveBack(std::string records) {
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_spares < kSpares) m_spare[m_spares++] = std::move(records);
  }

  /// Stops the read at the next event and waits for the thread; the parser is then the
  /// caller's again.
  void Finish() {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_stop.store(true, std::memory_order_relaxed);
    }
    m_room.notify_one();
    m_thread.join();
  }

 private:
  static constexpr size_t kAhead = 4;
  static constexpr size_t kSpares = kAhead + 1;
  // A chunk's events may expand far beyond its bytes (defaulted attributes, entities): past
  // this many bytes of records they go over before the chunk is through, so the pieces
  // waiting stay a few chunks' worth whatever the text expands to.
  static constexpr size_t kPieceBytes = 4 * kChunkSize;

  void Run() {
    for (;;) {
      Piece piece;
      {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_spares > 0) piece.records = std::move(m_spare[--m_spares]);
      }
      piece.records.clear();
      long long read = m_filled;
      if (m_filled >= 0) {
        m_filled = -1;
      } else {
        void* buffer = XML_GetBuffer(m_parser, kChunkSize);
        if (!buffer) {
          piece.end = kNoBuffer;
          Push(std::move(piece));
          return;
        }
        const long rc = m_stream->GetData(static_cast<unsigned char*>(buffer), kChunkSize, read);
        if (rc != 0) {
          piece.end = kStreamFailed;
          piece.rc = rc;
          Push(std::move(piece));
          return;
        }
      }
      const bool final = read < kChunkSize;
      m_noting = &piece.records;
      m_text = false;
      const XML_Status status = XML_ParseBuffer(m_parser, static_cast<int>(read), final);
      m_noting = nullptr;
      if (m_stop.load(std::memory_order_relaxed)) return;
      if (m_noteFailed) {
        piece.records.clear();
        piece.end = kNoteFailed;
      } else if (status != XML_STATUS_OK || final) {
        piece.end = kParsed;
        piece.status = status;
      }
      const bool last = piece.end != kMore;
      if (!Push(std::move(piece)) || last) return;
    }
  }

  // False when the reader stopped waiting.
  bool Push(Piece piece) {
    std::unique_lock<std::mutex> lock(m_mu);
    m_room.wait(lock, [this] {
      return m_count < kAhead || m_stop.load(std::memory_order_relaxed);
    });
    if (m_stop.load(std::memory_order_relaxed)) return false;
    m_pieces[(m_first + m_count++) % kAhead] = std::move(piece);
    m_ready.notify_one();
    return true;
  }

  // Expat's callbacks on the reading thread: note the event, or stop expat when the reader
  // has gone or memory ran out (no exception may cross expat's frames).
  bool Going() {
    if (m_stop.load(std::memory_order_relaxed) || m_noteFailed) {
      XML_StopParser(m_parser, XML_FALSE);
      return false;
    }
    return true;
  }
  void Field(const char* text) { m_noting->append(text, std::strlen(text) + 1); }
  // Hands the records noted so far over when they have grown past a piece's bound; the rest
  // of the chunk goes on in a buffer of its own. A text run cut here is joined again by the
  // replay, as one cut by a chunk's border is.
  void Spill() {
    if (m_noting->size() < kPieceBytes) return;
    Piece part;
    part.records.swap(*m_noting);
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (m_spares > 0) m_noting->swap(m_spare[--m_spares]);
    }
    m_noting->clear();
    m_text = false;
    if (!Push(std::move(part))) XML_StopParser(m_parser, XML_FALSE);
  }
  static void XMLCALL NoteStart(void* user, const XML_Char* name, const XML_Char** attrs) {
    auto* self = static_cast<ReadAhead*>(user);
    if (!self->Going()) return;
    try {
      self->m_noting->push_back(XMLEventTape::kStart);
      self->Field(name);
      for (const XML_Char** p = attrs; p && p[0] && p[1]; p += 2) {
        self->m_noting->push_back(XMLEventTape::kAttribute);
        self->Field(p[0]);
        self->Field(p[1]);
      }
      self->m_text = false;
      self->Spill();
    } catch (...) {
      self->m_noteFailed = true;
      XML_StopParser(self->m_parser, XML_FALSE);
    }
  }
  static void XMLCALL NoteEnd(void* user, const XML_Char* name) {
    auto* self = static_cast<ReadAhead*>(user);
    if (!self->Going()) return;
    try {
      self->m_noting->push_back(XMLEventTape::kEnd);
      self->Field(name);
      self->m_text = false;
      self->Spill();
    } catch (...) {
      self->m_noteFailed = true;
      XML_StopParser(self->m_parser, XML_FALSE);
    }
  }
  // Expat hands a run of text over in many calls: they join into one record. Well-formed XML
  // holds no NUL, so a text ends where its record's NUL is.
  static void XMLCALL NoteText(void* user, const XML_Char* text, int length) {
    auto* self = static_cast<ReadAhead*>(user);
    if (length <= 0 || !self->Going()) return;
    try {
      std::string& out = *self->m_noting;
      if (self->m_text) out.pop_back();
      else out.push_back(XMLEventTape::kText);
      out.append(text, static_cast<size_t>(length));
      out.push_back('\0');
      self->m_text = true;
      self->Spill();
    } catch (...) {
      self->m_noteFailed = true;
      XML_StopParser(self->m_parser, XML_FALSE);
    }
  }

  XML_Parser m_parser;
  IEosStream* m_stream;
  int m_filled;  // the reading thread's
  std::thread m_thread;
  std::mutex m_mu;
  std::condition_variable m_ready, m_room;
  // Fixed rings, so handing a piece over or a buffer back never allocates: a failure there
  // would have no thread left to answer it.
  Piece m_pieces[kAhead];
  size_t m_first = 0, m_count = 0;
  std::string m_spare[kSpares];
  size_t m_spares = 0;
  std::atomic<bool> m_stop{false};
  // The reading thread's own.
  std::string* m_noting = nullptr;
  bool m_text = false;
  bool m_noteFailed = false;
};

CExpatSAXReader::CExpatSAXReader() {
  m_pParser = TakeParser();  // a reset parser has no handlers
  if (!m_pParser) return;
  XML_SetUserData(m_pParser, this);
  XML_SetElementHandler(m_pParser, ExpatCBStartElement, ExpatCBEndElement);
  XML_SetCharacterDataHandler(m_pParser, ExpatCBCharacters);
  // No parameter entities, so no external DTD subset is ever asked for.
  XML_SetParamEntityParsing(m_pParser, XML_PARAM_ENTITY_PARSING_NEVER);
}

CExpatSAXReader::~CExpatSAXReader() {
  GiveBackParser(m_pParser);
}

// expat hands out well-formed UTF-8 only, so a direct decode is safe; the shared iconv
// converter (one lock per call) would cost more than the parse itself. A malformed sequence
// can only come from a bug, and reads as U+FFFD.
const wchar_t* CExpatSAXReader::Widen(const char* text, long length, std::wstring& into) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = length < 0 ? p + std::strlen(text) : p + length;
  // Never more characters than bytes: sized once, written through a pointer, cut at the end.
  into.resize(static_cast<size_t>(end - p));
  wchar_t* out = into.empty() ? nullptr : &into[0];
  size_t k = 0;
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      out[k++] = static_cast<wchar_t>(c);
      ++p;
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || end - p <= extra) {
      out[k++] = static_cast<wchar_t>(0xFFFD);
      ++p;
      continue;
    }
    unsigned code = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) code = (code << 6) | (p[i] & 0x3F);
    out[k++] = static_cast<wchar_t>(code);
    p += extra + 1;
  }
  into.resize(k);
  return into.c_str();
}

void CExpatSAXReader::Abort() {
  m_bAborted = true;
  // While another thread reads ahead, the parser is that thread's: it is stopped when the
  // replay ends.
  if (!m_pAhead) XML_StopParser(m_pParser, XML_FALSE);
}

void CExpatSAXReader::FlushText() {
  if (m_strPending.empty()) return;
  Widen(m_strPending.data(), static_cast<long>(m_strPending.size()), m_strText);
  m_strPending.clear();
  m_pContent->TextNode(__DK_VARIANT::Text(m_strText.c_str()));
}

void XMLCALL CExpatSAXReader::ExpatCBStartElement(void* user, const XML_Char* name,
                                                  const XML_Char** attrs) {
  static_cast<CExpatSAXReader*>(user)->OnStart(name, attrs);
}

void XMLCALL CExpatSAXReader::ExpatCBEndElement(void* user, const XML_Char* name) {
  static_cast<CExpatSAXReader*>(user)->OnEnd(name);
}

void XMLCALL CExpatSAXReader::ExpatCBCharacters(void* user, const XML_Char* text, int length) {
  CExpatSAXReader* self = static_cast<CExpatSAXReader*>(user);
  try {
    self->OnText(text, length);
  } catch (...) {
    self->Abort();  // the pending text could not grow
  }
}

void CExpatSAXReader::OnText(const char* text, int length) {
  if (!m_pContent || m_nSkipDepth > 0 || length < 0 || m_bAborted) return;
  m_strPending.append(text, static_cast<size_t>(length));
}

void CExpatSAXReader::OnStart(const char* name, const char** attrs) {
  if (!m_pContent || m_bAborted) return;
  if (m_nSkipDepth > 0) {
    ++m_nSkipDepth;
    return;
  }
  try {
    FlushText();
    if (m_pContent->StartElement(Widen(name, -1, m_strName)) != 0) {
      m_nSkipDepth = 1;
      return;
    }
    for (const char** p = attrs; p && p[0] && p[1]; p += 2) {
      Widen(p[0], -1, m_strName);
      Widen(p[1], -1, m_strValue);
      m_pContent->AttributeNode(m_strName.c_str(), __DK_VARIANT::Text(m_strValue.c_str()));
    }
  } catch (...) {
    Abort();
  }
}

void CExpatSAXReader::OnEnd(const char* name) {
  if (!m_pContent || m_bAborted) return;
  if (m_nSkipDepth > 0) {
    --m_nSkipDepth;
    return;
  }
  try {
    FlushText();
    m_pContent->EndElement(Widen(name, -1, m_strName));
  } catch (...) {
    Abort();
  }
}

long CExpatSAXReader::Parse(IEosStream* stream) {
  if (!stream) return DKR_INVALIDARG;
  if (!m_pParser) return DKR_FAILED;
  try {
    if (m_pContent) m_pContent->StartDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  XML_Status status = XML_STATUS_OK;
  // A part of one chunk is tokenised here; a longer one on another thread when there is a
  // processor for it.
  for (int chunk = 0;; ++chunk) {
    void* buffer = XML_GetBuffer(m_pParser, kChunkSize);
    if (!buffer) return m_bAborted ? 1 : 8;
    long long read = 0;
    long rc = stream->GetData(static_cast<unsigned char*>(buffer), kChunkSize, read);
    if (rc == DKR_FAILED) return XMLR_SAX_STREAMREAD;
    if (rc != 0) return rc;
    bool final = read < kChunkSize;
    // On one processor a read ahead would only take turns with the handlers.
    if (chunk == 0 && !final && DKUsableProcessors() >= 2) {
      rc = ParseAhead(stream, static_cast<int>(read), status);
      if (rc == kAheadDone) break;
      if (rc != kAheadUnavailable) return rc;
    }
    status = XML_ParseBuffer(m_pParser, static_cast<int>(read), final);
    if (m_bAborted) return DKR_FAILED;
    if (status != XML_STATUS_OK || final) break;
  }
  try {
    if (m_pContent) m_pContent->EndDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  return status == XML_STATUS_OK ? DKR_OK : DKR_FAILED;
}

long CExpatSAXReader::ParseAhead(IEosStream* stream, int filled, XML_Status& status) {
  ReadAhead ahead(m_pParser, stream, filled);
  // Whichever way this ends, the parser is this thread's again, with its own handlers.
  struct Restore {
    CExpatSAXReader* reader;
    ReadAhead& ahead;
    ~Restore() {
      ahead.Finish();
      reader->m_pAhead = nullptr;
      XML_SetUserData(reader->m_pParser, reader);
      XML_SetElementHandler(reader->m_pParser, ExpatCBStartElement, ExpatCBEndElement);
      XML_SetCharacterDataHandler(reader->m_pParser, ExpatCBCharacters);
    }
  } restore{this, ahead};
  if (!ahead.Start()) return kAheadUnavailable;
  m_pAhead = &ahead;
  XMLEventTape tape;
  for (;;) {
    ReadAhead::Piece piece = ahead.Next();
    tape.records = std::move(piece.records);
    bool known = true;
    try {
      if (!Replay(tape, known)) return DKR_FAILED;
    } catch (const std::bad_alloc&) {
      return DKR_FAILED;  // the attribute list could not grow: as a handler that threw
    }
    if (!known) return DKR_FAILED;
    ahead.GiveBack(std::move(tape.records));
    switch (piece.end) {
      case ReadAhead::kMore:
        continue;
      case ReadAhead::kParsed:
        status = piece.status;
        return kAheadDone;
      case ReadAhead::kStreamFailed:
        return piece.rc == DKR_FAILED ? XMLR_SAX_STREAMREAD : piece.rc;
      case ReadAhead::kNoBuffer:
        return 8;
      case ReadAhead::kNoteFailed:
        return DKR_FAILED;  // memory ran out: as a handler that threw
    }
  }
}

bool CExpatSAXReader::Replay(const XMLEventTape& tape, bool& known) {
  if (m_bAborted) return false;
  known = XMLWalkEventTape(
      tape, m_vAttrs,
      [this](const char* name, const char** attrs) {
        OnStart(name, attrs);
        return !m_bAborted;
      },
      [this](const char* text, int length) {
        OnText(text, length);
        return !m_bAborted;
      },
      [this](const char* name) {
        OnEnd(name);
        return !m_bAborted;
      });
  return !m_bAborted;
}

long CExpatSAXReader::ParseTape(const XMLEventTape& tape) {
  try {
    if (m_pContent) m_pContent->StartDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  bool known = true;
  try {
    Replay(tape, known);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  if (!known) return DKR_FAILED;
  if (m_bAborted) return DKR_FAILED;
  try {
    if (m_pContent) m_pContent->EndDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  return DKR_OK;
}

long CExpatSAXReader::Parse(const unsigned char* data, unsigned int size) {
  if (!data || size == 0) return DKR_INVALIDARG;
  std::unique_ptr<CEosMemoryStream> stream;
  try {
    stream.reset(new CEosMemoryStream(const_cast<unsigned char*>(data), size, size));
  } catch (...) {
    return DKR_OUTOFMEMORY;
  }
  long rc = stream->Open(DK_OPENMODE_READ);
  if (rc == DKR_FAILED) return XMLR_SAX_MEMOPEN;
  if (rc != 0) return rc;
  rc = Parse(static_cast<IEosStream*>(stream.get()));
  return rc == DKR_FAILED ? XMLR_SAX_MEMPARSE : rc;
}

long CExpatSAXReader::Parse(const wchar_t* text) {
  if (!m_pParser || !text) return DKR_FAILED;
  // expat reads an undeclared document as UTF-8, so the text is handed over as UTF-8
  // whatever the locale's code set is.
  char* utf8 = nullptr;
  long bytes = WCharToUTF8(utf8, text, -1);
  std::unique_ptr<char[]> hold(utf8);
  if (bytes < 0 || !utf8) return DKR_FAILED;
  try {
    if (m_pContent) m_pContent->StartDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  XML_Status status = XML_Parse(m_pParser, utf8, static_cast<int>(bytes), XML_TRUE);
  if (m_bAborted) return DKR_FAILED;
  try {
    if (m_pContent) m_pContent->EndDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  return status == XML_STATUS_OK ? DKR_OK : DKR_FAILED;
}

long CExpatSAXReader::Parse(CSXCLibStream* stream) {
  (void)stream;
  return DKR_NOTSUPPORTED;
}
