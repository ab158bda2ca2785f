// The constant sets of the CJK line rules (GB/T 15834 and JIS X 4051 style kinsoku).
#include "engine/layout/core/CMercEnviroment.h"

#include <algorithm>

namespace {

const wchar_t MC_STRING_HEAD_FORBIDDEN[] =
    L"\u0021\u0025\u0029\u002C\u002E\u003A\u003B\u003E\u003F\u005D\u007D\u00A2\u00A8\u00B0"
    L"\u00B7\u02C7\u00AF\u2014\u2016\u2019\u201D\u2026\u2030\u2032\u2033\u203A\u2103\u2236"
    L"\u3001\u3002\u3003\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u301E\uFE36\uFE3A\uFE3E"
    L"\uFE40\uFE44\uFE5A\uFE5C\uFE5E\uFF01\uFF02\uFF05\uFF07\uFF09\uFF0C\uFF0E\uFF1A\uFF1B"
    L"\uFF1F\uFF3D\uFF40\uFF5C\uFF5D\uFF5E\uFFE0";

const wchar_t MC_STRING_TAIL_FORBIDDEN[] =
    L"\u0024\u0028\u005B\u007B\u00A3\u00A5\u00B7\u2018\u201C\u3008\u300A\u300C\u300E\u3010"
    L"\u3014\u3016\u301D\uFE59\uFE5B\uFE5D\uFE69\uFF08\uFF0E\uFF3B\uFF5B\uFFE1\uFFE5";

const wchar_t MC_STRING_ALLOW_COMPRESS_PUNC[] =
    L"\uFEFF\u3002\uFF1F\uFF01\uFF0C\u3001\uFF1B\u201C\u201D\u2018\u2019\uFF1A\uFF08\uFF09"
    L"\u3010\u3011\u300A\u300B";

}  // namespace

const wchar_t CMercEnviroment::MC_STRING_CHS_CHANGE_DIREC_PUNC[] =
    L"\u2014\u2026\uFF08\uFF09\u300A\u300B\u3010\u3011";
const wchar_t CMercEnviroment::MC_STRING_CHS_POS_CHANGED_PUNC[] =
    L"\u3002\uFF0C\u3001\uFF1B\uFF1F\uFF1A\uFF01";
const wchar_t CMercEnviroment::MC_STRING_CHS_QUOTATION_MARK[] = L"\u2018\u2019\u201C\u201D";
const wchar_t CMercEnviroment::MC_STRING_VERTICAL_CHS_QUOTATION_MARK[] =
    L"\u300C\u300D\u300E\u300F";

CMercEnviroment::CMercEnviroment()
    : m_strHeadForbidden(MC_STRING_HEAD_FORBIDDEN),
      m_strTailForbidden(MC_STRING_TAIL_FORBIDDEN),
      m_strAllowCompressPunc(MC_STRING_ALLOW_COMPRESS_PUNC) {
  for (wchar_t c : m_strAllowCompressPunc) m_nLeastCompressPunc = std::min(m_nLeastCompressPunc, c);
}

bool CMercEnviroment::IsTailForbiddenChar(wchar_t ch) const {
  return ch != 0 && m_strTailForbidden.find(ch) != std::wstring::npos;
}

bool CMercEnviroment::IsHeadForbiddenChar(wchar_t ch) const {
  return ch != 0 && m_strHeadForbidden.find(ch) != std::wstring::npos;
}

bool CMercEnviroment::IsChsAllowCompressPunc(wchar_t ch) const {
  // Asked of every character laid out: Latin text never reaches the search.
  return ch >= m_nLeastCompressPunc && m_strAllowCompressPunc.find(ch) != std::wstring::npos;
}
