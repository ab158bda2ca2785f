// CExpatSAXReader: reads one plain-XML document through expat (8-bit, UTF-8 out) and delivers
// the engine's SAX events: 4-byte wide names and texts, one code point per character,
// attributes after their element's start, each run of text joined into one event, and whole
// subtrees skipped when StartElement refuses an element.
#pragma once
#include "engine/xml/XMLResult.h"
#include "engine/xml/sax/IEosXMLSAXReader.h"

#include <expat.h>

#include <vector>

#include <string>

/// Parse results: DKR_OK well formed to its end; DKR_FAILED malformed (events up to the error,
/// then EndDocument), or a handler threw (the parse stops at once, no EndDocument), or expat
/// could not be made; DKR_NOTSUPPORTED the binary form; DKR_INVALIDARG null or empty input;
/// DKR_OUTOFMEMORY no buffer; else the stream's code.
/// Neither external entities nor DTDs are loaded, and expat's protection against entity
/// amplification stays on.
struct XMLEventTape;

class CExpatSAXReader : public IEosXMLSAXReader {
 public:
  /// Bytes handed to expat per step; a part is never held whole.
  static constexpr int kChunkSize = 65536;

  CExpatSAXReader();
  ~CExpatSAXReader() override;
  CExpatSAXReader(const CExpatSAXReader&) = delete;
  CExpatSAXReader& operator=(const CExpatSAXReader&) = delete;

  void SetContentHandler(CEosXMLSAXContentHandler* handler) override { m_pContent = handler; }
  void SetErrorHandler(CEosXMLSAXErrorHandler* handler) override { m_pError = handler; }
  CEosXMLSAXContentHandler* GetContentHandler() const override { return m_pContent; }
  CEosXMLSAXErrorHandler* GetErrorHandler() const override { return m_pError; }

  /// The text goes to expat as UTF-8, whatever the locale's code set.
  long Parse(const wchar_t* text) override;
  long Parse(IEosStream* stream) override;
  long Parse(CSXCLibStream* stream) override;
  long Parse(const unsigned char* data, unsigned int size) override;
  /// The events a writer noted for a text, delivered as a parse of that text would deliver
  /// them; the tape is not checked against any text.
  long ParseTape(const XMLEventTape& tape);

 private:
  class ReadAhead;
  /// A stream read and tokenised on a thread of its own while this one runs the handlers,
  /// from its first chunk (`filled` bytes already in expat's buffer). kAheadDone with
  /// `status` set when expat reached the end or an error, kAheadUnavailable when no thread
  /// could be had (nothing more was read or parsed), else the code Parse answers.
  long ParseAhead(IEosStream* stream, int filled, XML_Status& status);
  static constexpr long kAheadDone = -1, kAheadUnavailable = -2;
  /// Runs a tape's records through the handlers; false once the parse is aborted.
  bool Replay(const XMLEventTape& tape, bool& known);
  static void XMLCALL ExpatCBStartElement(void* user, const XML_Char* name, const XML_Char** attrs);
  static void XMLCALL ExpatCBEndElement(void* user, const XML_Char* name);
  static void XMLCALL ExpatCBCharacters(void* user, const XML_Char* text, int length);

  // Each runs a handler call; an exception stops expat and marks the parse failed.
  void OnStart(const char* name, const char** attrs);
  void OnEnd(const char* name);
  /// Keeps a piece of the text run; an allocation failure is thrown.
  void OnText(const char* text, int length);
  void FlushText();
  void Abort();
  // The UTF-8 bytes as wide text in a reusable buffer.
  const wchar_t* Widen(const char* text, long length, std::wstring& into);

  CEosXMLSAXContentHandler* m_pContent = nullptr;
  CEosXMLSAXErrorHandler* m_pError = nullptr;
  XML_Parser m_pParser = nullptr;
  int m_nSkipDepth = 0;
  std::string m_strPending;  // UTF-8 of the text run not yet delivered
  std::wstring m_strName, m_strValue, m_strText;
  bool m_bAborted = false;
  ReadAhead* m_pAhead = nullptr;  // while the stream is read on another thread
  std::vector<const char*> m_vAttrs;  // a replayed start tag's attributes, expat's way
};
