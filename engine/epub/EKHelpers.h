// Small helpers the EPUB kit's readers share: package path resolution, white-space collapsing,
// language tags, the kit's resource folder.
#pragma once
#include "engine/base/CUnicodeString.h"

typedef long EK_WHITESPACE_TYPE;
enum : long { EK_WHITESPACE_PRELINE = 5 };  // line breaks are kept, other runs collapse

/// Resolves href against the folder of the referring file's path. 1 when resolved (or already
/// absolute, "/..."); 0 with href copied unchanged when it is no package path (a scheme before
/// "://", "mailto:", a bare "#fragment"). Leading "./" and "../" segments are consumed; ".."
/// never climbs above the package root.
long GetPackagePath(CUnicodeString& result, const CUnicodeString& href,
                    const CUnicodeString& base);

/// Collapses runs of U+0001..U+0020 in place to one space and drops soft hyphens. A run at the
/// very start is dropped unless *previousEndsInText is true; in pre-line mode line feeds and
/// carriage returns stay. *previousEndsInText, when given, says afterwards whether the text ends
/// in a non-space. Returns the new length.
long TrimTextWhiteSpace(wchar_t* text, long length, EK_WHITESPACE_TYPE mode,
                        bool* previousEndsInText);

/// The language bits (EK_PIECEFLAG_JAPANESE, _KOREAN, _TRADITIONAL, or 0) of a language tag:
/// "ja", "ko", and Chinese in the Hant script or of Taiwan, Hong Kong or Macao.
unsigned long EKLanguageFlag(const wchar_t* tag);

/// result (new[], replaced): folder when not null or empty, else the current folder with "/".
bool EKGenerateResPath(wchar_t*& result, const wchar_t* folder, const void* unused);
