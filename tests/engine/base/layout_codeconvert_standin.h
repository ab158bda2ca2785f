// Stand-in for the layout library's code conversion: the same global names as the engine
// base's forms, over a plain int code page in which 2 means GBK. Only the link test uses it.
#pragma once

typedef int MP_MULTIBYTE_TYPE;
typedef int MP_CODECONVERT_TYPE;

long CodeConvert(MP_CODECONVERT_TYPE type, char** in, unsigned long* inLeft, char** out,
                 unsigned long* outLeft);
wchar_t* CharToWChar(const char* text, MP_MULTIBYTE_TYPE type);
char* WCharToChar(const wchar_t* text, MP_MULTIBYTE_TYPE type);
