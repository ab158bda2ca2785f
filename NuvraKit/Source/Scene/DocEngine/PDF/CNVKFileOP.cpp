/*
 * Serves the PDF engine's reads, writes and seeks from one stdio stream. The constructor opens it
 * read-only, and IsOK tells whether that worked; without a stream, length, seek, read and write
 * all give 0. The calls share the stream's single position, which GetFileLength puts back after
 * measuring at the end. ChangeMode carries it over to the reopened stream.
 */
#include "NuvraKit/Source/Scene/DocEngine/PDF/CNVKFileOP.h"

CNVKFileOP::CNVKFileOP(const wchar_t* path, int parameter) {
  std::string utf8 = DPKUtf8(path);
  if (utf8.empty()) return;
  file_ = std::fopen(utf8.c_str(), "rb");
  if (!file_) return;
  ok_ = true;
  mode_ = DPK_FILEOPENMODE_READ;
  parameter_ = parameter;
  path_ = utf8;
  refs_ = 0;
}

CNVKFileOP::~CNVKFileOP() {
  if (file_) std::fclose(file_);
}

int64_t CNVKFileOP::GetFileLength() {
  if (!file_) return 0;
  off_t at = ftello(file_);
  if (fseeko(file_, 0, SEEK_END) != 0) return 0;
  off_t end = ftello(file_);
  fseeko(file_, at, SEEK_SET);
  return end < 0 ? 0 : end;
}

int64_t CNVKFileOP::Seek(int64_t offset, int origin) {
  if (!file_ || origin < 0 || origin > 2) return 0;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (fseeko(file_, static_cast<off_t>(offset), kWhence[origin]) != 0) return 0;
  off_t at = ftello(file_);
  return at < 0 ? 0 : at;
}

size_t CNVKFileOP::Read(void* buffer, size_t count) {
  if (!file_ || !buffer) return 0;
  return std::fread(buffer, 1, count, file_);
}

size_t CNVKFileOP::Write(const void* buffer, size_t count) {
  if (!file_ || !buffer) return 0;
  return std::fwrite(buffer, 1, count, file_);
}

int CNVKFileOP::ChangeMode(DPK_FILEOPENMODE_TYPE mode) {
  if (mode != DPK_FILEOPENMODE_READWRITE || mode == mode_) return 1;  // nothing to change
  if (path_.empty()) return 0;
  off_t at = file_ ? ftello(file_) : 0;
  if (file_) std::fclose(file_);
  // This mode needs an existing file and keeps its bytes, where "w+b" would empty the book. The
  // position was taken before the close, since it goes with the old stream.
  file_ = std::fopen(path_.c_str(), "r+b");
  if (!file_) {
    // The book stays readable: a failed switch to writing is reported, not hidden.
    file_ = std::fopen(path_.c_str(), "rb");
    if (file_) fseeko(file_, at, SEEK_SET);
    return 0;
  }
  fseeko(file_, at, SEEK_SET);
  mode_ = DPK_FILEOPENMODE_READWRITE;
  return 1;
}
