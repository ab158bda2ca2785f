// One MuPDF context for the process, made at the first start and dropped at the last stop.
// The face table is ours: MuPDF has no registry of named faces, so the PDF adapter asks the
// table when a document names a font that it does not embed.
#include "platform/pdf/dpk.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <map>

namespace {

fz_context* g_ctx = nullptr;
int g_starts = 0;
std::string g_resourceFolder;
std::map<std::string, std::string> g_faces;

std::string Utf8(const wchar_t* w) {
  std::string out;
  for (; w && *w; ++w) {
    uint32_t c = static_cast<uint32_t>(*w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Kept apart from any C++ object: fz_try is setjmp, and a longjmp must not skip destructors.
__attribute__((noinline)) bool LoadsAsFont(const char* name, const char* path) {
  fz_font* font = nullptr;
  int ok = 1;
  fz_var(font);
  fz_var(ok);
  fz_try(g_ctx) { font = fz_new_font_from_file(g_ctx, name, path, 0, 0); }
  fz_catch(g_ctx) { ok = 0; }
  fz_drop_font(g_ctx, font);
  return ok != 0;
}

__attribute__((noinline)) bool RegisterHandlers() {
  int ok = 1;
  fz_var(ok);
  fz_try(g_ctx) { fz_register_document_handlers(g_ctx); }
  fz_catch(g_ctx) { ok = 0; }
  return ok != 0;
}

}  // namespace

extern "C" long DPK_Initialize(const wchar_t* resourceFolder, const void*, const void*) {
  if (g_starts > 0) {
    ++g_starts;
    return 0;
  }
  if (!resourceFolder || !*resourceFolder) return DPKR_BAD_ARGUMENT;
  g_ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!g_ctx) return DPKR_OUT_OF_MEMORY;
  if (!RegisterHandlers()) {
    fz_drop_context(g_ctx);
    g_ctx = nullptr;
    return DPKR_OUT_OF_MEMORY;
  }
  g_resourceFolder = Utf8(resourceFolder);
  g_starts = 1;
  return 0;
}

extern "C" long DPK_Destroy() {
  if (g_starts < 1) return DPKR_NOT_STARTED;
  if (--g_starts > 0) return 0;
  g_faces.clear();
  g_resourceFolder.clear();
  fz_drop_context(g_ctx);
  g_ctx = nullptr;
  return 0;
}

extern "C" long DPK_RegisterFontFaceName(const wchar_t* faceName, const wchar_t* fontPath) {
  if (g_starts < 1) return DPKR_NOT_STARTED;
  if (!faceName || !*faceName || !fontPath || !*fontPath) return DPKR_BAD_ARGUMENT;
  std::string name = Utf8(faceName), path = Utf8(fontPath);
  if (!LoadsAsFont(name.c_str(), path.c_str())) return DPKR_FACE_REFUSED;
  g_faces[name] = path;
  return 0;
}

fz_context* DPKContext() { return g_ctx; }

std::string DPKLookupFontFace(const std::string& faceName) {
  auto it = g_faces.find(faceName);
  return it == g_faces.end() ? std::string() : it->second;
}

std::string DPKResourceFolder() { return g_resourceFolder; }
int DPKStartCount() { return g_starts; }
