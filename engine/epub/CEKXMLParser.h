// CEKXMLParser: the SAX reader base of the EPUB kit's XML readers (container, OPF, NCX, XHTML)
// over expat, with the re-read of GBK and Big5 documents through their code page.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/epub/EKResult.h"
#include "engine/epub/EKVocabulary.h"

#include <expat.h>

#include <memory>
#include <vector>

class IEosStream;

/// Names, attribute names, values and text reach the callbacks as zero-terminated EK_XMLCHAR
/// strings, one code point per unit; attributes are a null-terminated array of name, value
/// pairs. Callback results are ignored. Input is never trusted: no external entity is ever
/// read, parameter entities are not parsed, and internal entities may add no more than a
/// small bound of text (kExpansionThreshold, then kMaxAmplification times the document):
/// past it the read stops with EKR_XML_PARSE and ExpansionRefused() says why.
class CEKXMLParser {
 public:
  CEKXMLParser() = default;
  virtual ~CEKXMLParser();
  CEKXMLParser(const CEKXMLParser&) = delete;
  CEKXMLParser& operator=(const CEKXMLParser&) = delete;

  virtual long OnStartElement(const EK_XMLCHAR* name, const EK_XMLCHAR** attributes);
  virtual long OnEndElement(const EK_XMLCHAR* name);
  virtual long OnCharacter(const EK_XMLCHAR* text, int length);
  virtual bool IgnoreTagCase() const { return false; }
  /// The value of the first attribute whose name passes NameEqualTo; null when none.
  virtual const EK_XMLCHAR* AttrValue(const EK_XMLCHAR** attributes, const EK_XMLCHAR* name);

  /// Entities expand freely up to this many bytes of text; beyond it the text they make may
  /// not exceed kMaxAmplification times the document's own bytes. A book's own entities
  /// (a few names for characters) stay far below both; a billion laughs meets them at once.
  static constexpr unsigned long long kExpansionThreshold = 1024 * 1024;
  static constexpr float kMaxAmplification = 4.0f;

  /// Opens the stream, reads it to the end and closes it. 0; EKR_INVALIDARG without a stream;
  /// EKR_XML_OPEN, EKR_XML_READ; EKR_XML_PARSE for malformed or truncated input, and for
  /// entities expanding past the bound; codes of the transcoded re-read. A stop asked for
  /// with RequestStop ends the read with 0.
  long ParseStream(IEosStream* stream);
  /// Creates or resets expat with this reader's callbacks; false without memory.
  bool Reset();
  /// Records the code page, stops and asks for a re-read through it; EKR_XML_RESTART.
  long SetRestartWithTranscoding(DK_MULTIBYTE_TYPE codePage);
  bool IsTranscoded() const { return m_nCodePage != 0; }
  /// Ends the current parse from a callback as a success: the reader has what it wanted.
  void RequestStop();
  bool StopRequested() const { return m_bStopRequested; }
  /// Whether the last ParseStream stopped because entities expanded past the bound: the
  /// document is damaged, not merely cut short.
  bool ExpansionRefused() const { return m_bExpansionRefused; }

  bool NameEqualTo(const EK_XMLCHAR* a, const EK_XMLCHAR* b) const;
  bool NameEqualWithoutNS(const EK_XMLCHAR* fullName, const EK_XMLCHAR* localName) const;
  bool NameWithNS(const EK_XMLCHAR* name, const EK_XMLCHAR* prefix,
                  const EK_XMLCHAR*& rest) const;
  /// The prefix that the last non-empty "xmlns:" declaration among `attributes` binds to
  /// `uri` (namespace names compared ignoring ASCII case); null when none does.
  const EK_XMLCHAR* DeclaredPrefix(const EK_XMLCHAR** attributes, const EK_XMLCHAR* uri) const;

  /// Ceiling on a document held whole in memory (the transcoded re-read; the package readers
  /// refuse larger entries before reading). Default 64 MB.
  static void SetMaxDocumentSize(long long bytes);
  static long long GetMaxDocumentSize();

 protected:
  bool m_bFlag = false;  // free for derived readers

 private:
  long ParseChunks(IEosStream* stream);
  long ParseStreamWithTranscoding(IEosStream* stream);
  /// EKR_XML_PARSE for a failed XML_Parse, noting an expansion refused.
  long ParseFailure();
  friend class CEKExpatXMLParser;
  const EK_XMLCHAR* Widen(const char* text, long bytes);

  XML_Parser m_parser = nullptr;
  std::vector<unsigned char> m_buffer;
  bool m_bStopped = false;        // waiting for the transcoded re-read
  bool m_bStopRequested = false;  // the reader's own stop: not a failure
  bool m_bOutOfMemory = false;    // a text could not be decoded for want of memory
  bool m_bExpansionRefused = false;
  DK_MULTIBYTE_TYPE m_nCodePage = 0;
  std::vector<std::unique_ptr<wchar_t[]>> m_wide;  // decoded texts of one callback
  std::vector<const EK_XMLCHAR*> m_attrs;
};

/// expat's callbacks; user data is the reader. While the reader waits for its transcoded
/// re-read nothing reaches it.
class CEKExpatXMLParser {
 public:
  static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** atts);
  static void XMLCALL EndElement(void* data, const XML_Char* name);
  static void XMLCALL Characters(void* data, const XML_Char* text, int len);
  /// GB2312, GBK, GB18030 and Big5 are recorded for the re-read; expat then fails the first
  /// pass with "unknown encoding", which ParseStream turns into the re-read.
  static int XMLCALL UnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info);
};
