// The engine's SAX events: the tagged value that carries an attribute value or a text, the
// content and error handler interfaces, and the reader interface shared by the plain-XML and
// the binary readers.
#pragma once

#include <cstdint>

class IEosStream;
class CSXCLibStream;

/// An attribute value or a text as it travels through the SAX events into the parser
/// plug-ins. Borrowed: a text points into the reader's buffer and is valid during the call.
struct __DK_VARIANT {
  enum : int32_t { OBJECT = 0, TEXT = 1, BOOL = 2, INT = 3, DOUBLE = 4 };
  int32_t type = OBJECT;
  union {
    void* pObject;
    const wchar_t* pText;
    bool bValue;
    int32_t nValue;
    double dValue;
  };
  __DK_VARIANT() : pObject(nullptr) {}

  static __DK_VARIANT Object(void* p) { __DK_VARIANT v; v.type = OBJECT; v.pObject = p; return v; }
  static __DK_VARIANT Text(const wchar_t* p) { __DK_VARIANT v; v.type = TEXT; v.pText = p; return v; }
  static __DK_VARIANT Bool(bool b) { __DK_VARIANT v; v.type = BOOL; v.bValue = b; return v; }
  static __DK_VARIANT Int(int32_t n) { __DK_VARIANT v; v.type = INT; v.nValue = n; return v; }
  static __DK_VARIANT Double(double d) { __DK_VARIANT v; v.type = DOUBLE; v.dValue = d; return v; }
};

/// Receives one document's events. Every default does nothing and returns 0. Only the
/// result of StartElement is read: non-zero skips the element with its whole subtree
/// (no attributes, children, text or end tag of it arrive). Names and texts are valid only
/// during the call.
class CEosXMLSAXContentHandler {
 public:
  virtual ~CEosXMLSAXContentHandler() = default;
  virtual long StartDocument() { return 0; }
  virtual long AttributeNode(const wchar_t* name, __DK_VARIANT value) {
    (void)name; (void)value; return 0;
  }
  virtual long StartElement(const wchar_t* name) { (void)name; return 0; }
  virtual long TextNode(__DK_VARIANT value) { (void)value; return 0; }
  virtual long EndElement(const wchar_t* name) { (void)name; return 0; }
  virtual long EndDocument() { return 0; }
};

/// Kept by a reader and handed back; parse errors travel through Parse's result alone.
class CEosXMLSAXErrorHandler {
 public:
  virtual ~CEosXMLSAXErrorHandler() = default;
};

/// One reader parses one document. Handlers are borrowed and must outlive Parse.
class IEosXMLSAXReader {
 public:
  virtual ~IEosXMLSAXReader() = default;
  virtual void SetContentHandler(CEosXMLSAXContentHandler* handler) = 0;
  virtual void SetErrorHandler(CEosXMLSAXErrorHandler* handler) = 0;
  virtual CEosXMLSAXContentHandler* GetContentHandler() const = 0;
  virtual CEosXMLSAXErrorHandler* GetErrorHandler() const = 0;
  virtual long Parse(const wchar_t* text) = 0;
  /// From the stream's current position to its end; the stream is open and stays so.
  virtual long Parse(IEosStream* stream) = 0;
  virtual long Parse(CSXCLibStream* stream) = 0;
  virtual long Parse(const unsigned char* data, unsigned int size) = 0;
};
