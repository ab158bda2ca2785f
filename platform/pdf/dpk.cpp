// One MuPDF base context for the process, made at the first start and dropped at the last
// stop, with MuPDF's lock callbacks so every thread can work on a clone of its own (a context
// must never be used by two threads at once). The face table is ours: MuPDF has no registry of
// named faces, so its system-font hooks ask the table when a document names a font it does not
// embed, the table asks the application's supplier for a name it does not hold, and the
// charset defaults stand in for faces neither knows.
#include "platform/pdf/dpk.h"
#include "platform/foundation/utf8.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

fz_context* g_ctx = nullptr;
int g_starts = 0;
unsigned g_generation = 0;  // bumped at every real start, so stale per-thread clones are remade
std::string g_resourceFolder;
std::mutex g_facesLock;  // the table is read by render threads inside MuPDF's font hooks
std::map<std::string, std::string> g_faces;
std::map<int, std::string> g_defaults;  // charset -> face name
std::atomic<DPKFaceSupplier> g_supplier{nullptr};

std::mutex g_mupdfLocks[FZ_LOCK_MAX];
void LockMuPDF(void*, int lock) { g_mupdfLocks[lock].lock(); }
void UnlockMuPDF(void*, int lock) { g_mupdfLocks[lock].unlock(); }
fz_locks_context g_locks = {nullptr, LockMuPDF, UnlockMuPDF};

// Clones are dropped by their thread at its end, or all together at the last stop.
std::mutex g_clonesLock;
std::vector<fz_context*> g_clones;

struct ThreadContext {
  fz_context* ctx = nullptr;
  unsigned generation = 0;
  ~ThreadContext() {
    std::lock_guard<std::mutex> hold(g_clonesLock);
    for (size_t i = 0; i < g_clones.size(); ++i) {
      if (g_clones[i] != ctx) continue;
      g_clones.erase(g_clones.begin() + static_cast<long>(i));
      fz_drop_context(ctx);
      break;
    }
  }
};
thread_local ThreadContext t_context;

std::string Utf8(const wchar_t* w) {
  std::string out;
  for (; w && *w; ++w) qx::AppendUtf8(&out, static_cast<uint32_t>(*w));
  return out;
}

// Kept apart from any C++ object: fz_try is setjmp, and a longjmp must not skip destructors.
// The file is mapped, not read: a kit start checks every system face, CJK collections run to
// tens of megabytes, and FreeType touches only the tables it parses.
__attribute__((noinline)) bool LoadsAsFont(fz_context* ctx, const char* name, const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  void* data = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (data == MAP_FAILED) return false;
  const size_t size = static_cast<size_t>(st.st_size);
  fz_buffer* bytes = nullptr;
  fz_font* font = nullptr;
  int ok = 1;
  fz_var(bytes);
  fz_var(font);
  fz_var(ok);
  fz_try(ctx) {
    bytes = fz_new_buffer_from_shared_data(ctx, static_cast<const unsigned char*>(data), size);
    font = fz_new_font_from_buffer(ctx, name, bytes, 0, 0);
  }
  fz_catch(ctx) { ok = 0; }
  fz_drop_font(ctx, font);
  fz_drop_buffer(ctx, bytes);
  munmap(data, size);
  return ok != 0;
}

// The file kept under exactly this name, else the supplier's when MuPDF loads it (then kept).
std::string Known(const std::string& name) {
  {
    std::lock_guard<std::mutex> hold(g_facesLock);
    auto it = g_faces.find(name);
    if (it != g_faces.end()) return it->second;
  }
  DPKFaceSupplier supplier = g_supplier.load();
  const std::string file = supplier && !name.empty() ? supplier(name) : std::string();
  fz_context* ctx = file.empty() ? nullptr : DPKThreadContext();
  if (!ctx || !LoadsAsFont(ctx, name.c_str(), file.c_str())) return std::string();
  std::lock_guard<std::mutex> hold(g_facesLock);
  return g_faces.emplace(name, file).first->second;
}

// The file of a face name; a subset prefix ("ABCDEF+") and a style suffix after a comma are
// not part of the name a document means.
std::string FaceFile(const char* name) {
  if (!name) return std::string();
  std::string n = name;
  if (n.size() > 7 && n[6] == '+') n = n.substr(7);
  std::string file = Known(n);
  const size_t comma = n.find(',');
  if (file.empty() && comma != std::string::npos) file = Known(n.substr(0, comma));
  return file;
}

std::string DefaultFaceFile(int charset) {
  std::string face;
  {
    std::lock_guard<std::mutex> hold(g_facesLock);
    auto it = g_defaults.find(charset);
    if (it == g_defaults.end()) return std::string();
    face = it->second;
  }
  return FaceFile(face.c_str());
}

// MuPDF calls the hooks inside its own fz_try; a failed load answers null (MuPDF then falls
// back to its built-in faces) and never throws through our frames.
__attribute__((noinline)) fz_font* LoadFontFile(fz_context* ctx, const char* name,
                                                const char* path) {
  fz_font* font = nullptr;
  fz_var(font);
  fz_try(ctx) { font = fz_new_font_from_file(ctx, name, path, 0, 0); }
  fz_catch(ctx) { font = nullptr; }
  return font;
}

fz_font* LoadByPath(fz_context* ctx, const char* name, const std::string& file) {
  if (file.empty()) return nullptr;
  char path[4096];
  if (file.size() >= sizeof(path)) return nullptr;
  std::memcpy(path, file.c_str(), file.size() + 1);
  return LoadFontFile(ctx, name, path);
}

fz_font* LoadSystemFont(fz_context* ctx, const char* name, int, int, int) {
  return LoadByPath(ctx, name, FaceFile(name));
}

int CharsetOfOrdering(int ordering) {
  switch (ordering) {
    case FZ_ADOBE_CNS: return DPK_CHARSET_BIG5;
    case FZ_ADOBE_JAPAN: return DPK_CHARSET_SHIFTJIS;
    case FZ_ADOBE_KOREA: return DPK_CHARSET_JOHAB;
    default: return DPK_CHARSET_GB2312;
  }
}

fz_font* LoadSystemCJKFont(fz_context* ctx, const char* name, int ordering, int) {
  std::string file = FaceFile(name);
  if (file.empty()) file = DefaultFaceFile(CharsetOfOrdering(ordering));
  return LoadByPath(ctx, name, file);
}

// Glyphs no face of the document has: the Chinese default covers most scripts a book uses.
fz_font* LoadFallbackFont(fz_context* ctx, int, int, int, int, int) {
  return LoadByPath(ctx, "fallback", DefaultFaceFile(DPK_CHARSET_GB2312));
}

void Quiet(void*, const char*) {}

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
  g_ctx = fz_new_context(nullptr, &g_locks, FZ_STORE_DEFAULT);
  if (!g_ctx) return DPKR_OUT_OF_MEMORY;
  fz_install_load_system_font_funcs(g_ctx, LoadSystemFont, LoadSystemCJKFont, LoadFallbackFont);
  // A library prints nothing: failures reach callers as result codes (clones inherit this).
  fz_set_warning_callback(g_ctx, Quiet, nullptr);
  fz_set_error_callback(g_ctx, Quiet, nullptr);
  if (!RegisterHandlers()) {
    fz_drop_context(g_ctx);
    g_ctx = nullptr;
    return DPKR_OUT_OF_MEMORY;
  }
  g_resourceFolder = Utf8(resourceFolder);
  g_starts = 1;
  ++g_generation;
  return 0;
}

extern "C" long DPK_Destroy() {
  if (g_starts < 1) return DPKR_NOT_STARTED;
  if (--g_starts > 0) return 0;
  {
    std::lock_guard<std::mutex> hold(g_clonesLock);
    for (fz_context* clone : g_clones) fz_drop_context(clone);
    g_clones.clear();
  }
  {
    std::lock_guard<std::mutex> hold(g_facesLock);
    g_faces.clear();
    g_defaults.clear();
  }
  g_resourceFolder.clear();
  fz_drop_context(g_ctx);
  g_ctx = nullptr;
  return 0;
}

extern "C" long DPK_RegisterFontFaceName(const wchar_t* faceName, const wchar_t* fontPath) {
  if (g_starts < 1) return DPKR_NOT_STARTED;
  if (!faceName || !*faceName || !fontPath || !*fontPath) return DPKR_BAD_ARGUMENT;
  std::string name = Utf8(faceName), path = Utf8(fontPath);
  if (!LoadsAsFont(g_ctx, name.c_str(), path.c_str())) return DPKR_FACE_REFUSED;
  std::lock_guard<std::mutex> hold(g_facesLock);
  g_faces[name] = path;
  return 0;
}

fz_context* DPKContext() { return g_ctx; }

fz_context* DPKThreadContext() {
  if (!g_ctx) return nullptr;
  if (t_context.ctx && t_context.generation == g_generation) return t_context.ctx;
  std::lock_guard<std::mutex> hold(g_clonesLock);
  // A clone of an earlier start was dropped with it at the last stop.
  fz_context* clone = fz_clone_context(g_ctx);
  if (!clone) return nullptr;
  g_clones.push_back(clone);
  t_context.ctx = clone;
  t_context.generation = g_generation;
  return clone;
}

std::string DPKLookupFontFace(const std::string& faceName) { return Known(faceName); }

void DPKSetFaceSupplier(DPKFaceSupplier supplier) { g_supplier.store(supplier); }

void DPKSetDefaultFace(int charset, const std::string& faceName) {
  std::lock_guard<std::mutex> hold(g_facesLock);
  g_defaults[charset] = faceName;
}

std::string DPKDefaultFaceFile(int charset) { return DefaultFaceFile(charset); }

std::string DPKUtf8(const wchar_t* text) { return Utf8(text); }

std::string DPKResourceFolder() { return g_resourceFolder; }
int DPKStartCount() { return g_starts; }
