// The CJK line-rule environment every processor holds by value: characters that may not
// begin or end a line, punctuation that may be compressed, and the marks that change in
// vertical text. Constant after construction, so processors may share nothing else.
#pragma once
#include <cwchar>
#include <string>

class CMercEnviroment {
 public:
  CMercEnviroment();
  virtual ~CMercEnviroment() = default;

  /// The character may not end a line (an opening bracket, a currency sign).
  bool IsTailForbiddenChar(wchar_t ch) const;
  /// The character may not begin a line (closing punctuation). No processor asks this:
  /// where a line may begin follows from the break opportunities.
  bool IsHeadForbiddenChar(wchar_t ch) const;
  /// The character is CJK punctuation that may be set narrower.
  bool IsChsAllowCompressPunc(wchar_t ch) const;

  // Vertical text: marks that turn with the line, marks whose place in the cell moves,
  // horizontal quotation marks and the vertical ones that replace them, in that order.
  static const wchar_t MC_STRING_CHS_CHANGE_DIREC_PUNC[];
  static const wchar_t MC_STRING_CHS_POS_CHANGED_PUNC[];
  static const wchar_t MC_STRING_CHS_QUOTATION_MARK[];
  static const wchar_t MC_STRING_VERTICAL_CHS_QUOTATION_MARK[];

  const std::wstring& HeadForbidden() const { return m_strHeadForbidden; }
  const std::wstring& TailForbidden() const { return m_strTailForbidden; }
  const std::wstring& AllowCompressPunc() const { return m_strAllowCompressPunc; }

 private:
  std::wstring m_strHeadForbidden;
  std::wstring m_strTailForbidden;
  std::wstring m_strAllowCompressPunc;
  wchar_t m_nLeastCompressPunc = WCHAR_MAX;  // below it nothing is compressed
};
