// CNVKFileOP: the kit's stdio file callback for the PDF engine, over one book file. It opens
// the file for reading at construction and reopens it for writing when the engine asks;
// reference counting is the engine's bookkeeping only (the owner deletes the object).
#pragma once
#include <cstdio>
#include <string>

#include "platform/pdf/dpkdoc.h"

class CNVKFileOP : public IDPKCBFileOP {
 public:
  /// Opens `path` (UTF-32, any length; code points beyond U+FFFF kept) read-only.
  CNVKFileOP(const wchar_t* path, int parameter);
  ~CNVKFileOP() override;
  CNVKFileOP(const CNVKFileOP&) = delete;
  CNVKFileOP& operator=(const CNVKFileOP&) = delete;

  long AddRef() override { return ++refs_; }
  /// Never deletes the object.
  long Release() override { return --refs_; }
  /// 0 without a file.
  int64_t GetFileLength() override;
  /// The new position; 0 without a file or for an origin above 2 (nothing moves then).
  int64_t Seek(int64_t offset, int origin) override;
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  void Close() override {}
  int IsLocalFile() override { return 1; }
  /// Reopens the file for reading and writing at the same position. 1 when the file is in
  /// that mode afterwards; 0 when the reopen failed, the file then open read-only again (or
  /// not at all when even that failed).
  int ChangeMode(DPK_FILEOPENMODE_TYPE mode) override;
  int64_t GetCurPdfDataPos() override { return 0; }
  void BeginWriteStream() override {}
  size_t WriteStream(const void* buffer, size_t count) override { return Write(buffer, count); }
  void EndWriteStream() override {}

  bool IsOK() const { return ok_; }
  int Init() { return 1; }
  void UnInit() {}
  void SetBrowseMode(bool) {}

  const std::string& path() const { return path_; }
  DPK_FILEOPENMODE_TYPE mode() const { return mode_; }
  long refs() const { return refs_; }

 private:
  std::string path_;  // UTF-8
  FILE* file_ = nullptr;
  DPK_FILEOPENMODE_TYPE mode_ = DPK_FILEOPENMODE_READ;
  long refs_ = 0;
  bool ok_ = false;
  int parameter_ = 0;
};
