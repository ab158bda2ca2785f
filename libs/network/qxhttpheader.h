// HTTP messages of the business layer: header tables (QXHttpHeader), the request a caller
// hands to QXHttpC (QXHTTPReqHeader, with body or multipart fields) and the response header
// it gets back (QXHTTPRspHeader).
#pragma once
#include <memory>
#include <string>

#include "libs/network/qxurl.h"
#include "libs/tools/qxlist.h"
#include "libs/tools/qxmap.h"
#include "libs/tools/qxstring.h"

inline constexpr const wchar_t* HH_HOST = L"Host";
inline constexpr const wchar_t* HH_AGENT = L"User-Agent";
inline constexpr const wchar_t* HH_ATYPE = L"Accept";
inline constexpr const wchar_t* HH_ACHARSET = L"Accept-Charset";
inline constexpr const wchar_t* HH_CTYPE = L"content-type";
inline constexpr const wchar_t* HH_CLENGTH = L"content-length";
inline constexpr const wchar_t* HH_RANGER = L"Range";
inline constexpr const wchar_t* HH_CRANGE = L"content-range";
inline constexpr const wchar_t* HH_CTENCODER = L"transfer-encoding";
inline constexpr const wchar_t* HH_LOCATION = L"location";

/// One field of a multipart form: a text field, or (type 2) a file sent from the path in value.
struct FormData {
  enum { TYPE_TEXT = 1, TYPE_FILE = 2 };
  FormData() : type(0) {}
  FormData(const FormData& other) = default;
  FormData(std::string k, std::string v, int t) : key(std::move(k)), value(std::move(v)), type(t) {}
  ~FormData() = default;
  FormData& operator=(const FormData& other) = default;
  bool operator==(const FormData& o) const { return key == o.key && value == o.value && type == o.type; }

  std::string key;
  std::string value;
  int type;
};

/// Header lines by name. Names are stored as spelled (so "Range" and "range" are two entries)
/// and ordered by code point; GetValue ignores ASCII case and finds the first in that order.
/// Threads: the map is not thread-safe (see QXMap); a header stays on one thread.
class QXHttpHeader {
 public:
  QXHttpHeader() = default;
  QXHttpHeader(const QXHttpHeader&) = default;
  QXHttpHeader& operator=(const QXHttpHeader&) = default;
  virtual ~QXHttpHeader() = default;
  virtual void Clean();

  /// Sets the entry spelled exactly so (adding it when absent); true.
  bool AddValue(const QXString& name, const QXString& value);
  bool AddValue(QXString&& name, QXString&& value);
  /// The value of the first entry whose name matches ignoring case; false (value untouched)
  /// when there is none.
  bool GetValue(const QXString& name, QXString& value) const;
  /// Removes every entry whose name matches ignoring case.
  void RemoveValue(const QXString& name);
  const QXMap<QXString, QXString>& Entries() const { return m_entries; }
  /// Whether two header names are the same ignoring ASCII case, as GetValue compares them.
  static bool SameName(const wchar_t* a, const wchar_t* b);

 private:
  QXMap<QXString, QXString> m_entries;
};

/// A request: headers, URL, method and either a body or multipart fields (a POST without a
/// body sends its fields as multipart/form-data).
class QXHTTPReqHeader : public QXHttpHeader {
 public:
  enum _TYPE { HTTP_GET = 0, HTTP_POST = 1 };

  explicit QXHTTPReqHeader(_TYPE type = HTTP_GET);
  QXHTTPReqHeader(const QXHTTPReqHeader& other);
  /// Copies URL, type, entries and body; shares the form list (QXList copy).
  QXHTTPReqHeader& operator=(const QXHTTPReqHeader& other);
  ~QXHTTPReqHeader() override;

  void SetType(_TYPE type) { m_type = type; }
  _TYPE GetType() const { return m_type; }
  /// Clean, then "Host" (empty), "User-Agent" Quorbel, "Accept" */*, "Connection" keep-alive.
  bool CreateDefault();
  /// Parses the URL; on success sets "Host" to host:port and answers true. On failure the URL
  /// is emptied, the (masked) URL logged, and false answered.
  bool SetUrl(const QXString& url);
  bool SetUrl(const QXUrl& url);
  const QXUrl& GetUrl() const { return m_url; }

  /// Keeps a copy of len bytes (none for len <= 0 or null data) and sets "content-length".
  /// The body is logged only at the trace level, masked.
  void SetPostData(const char* data, int len);
  const char* GetPostData() const { return m_postData.get(); }
  int GetPostDataLen() const { return m_postLen; }
  /// Takes the fields (shared list); a POST without body sends them as a multipart form.
  bool SetFormPostData(QXList<FormData>& fields);
  const QXList<FormData>& GetFormPostData() const { return m_form; }

  /// Entries, body and fields; URL and type stay.
  void Clean() override;

 private:
  bool TakeUrl();  // parses m_url and sets "Host" from it

  QXUrl m_url;
  _TYPE m_type;
  std::unique_ptr<char[]> m_postData;
  int m_postLen;
  QXList<FormData> m_form;
};

/// A response header: the entries of the final header block and the status code.
class QXHTTPRspHeader : public QXHttpHeader {
 public:
  QXHTTPRspHeader() : m_code(0) {}
  /// The status code (200, 404 ...); the status text goes to text when given.
  int GetHttpReturn(QXString* text = nullptr) const;
  void SetHttpReturn(int code, const QXString& text);
  void Clean() override;

 private:
  QXString m_text;
  int m_code;
};
