// CTTFBuffer: the subset's output file. Bytes go to a new private file beside the target and
// replace the target only when every write and the close succeeded, so a failed generation
// leaves no partial font.
#pragma once
#include "engine/base/DKResult.h"

#include <cstdio>
#include <string>

class CTTFBuffer {
 public:
  CTTFBuffer() = default;
  /// Removes a file that was created but not committed.
  ~CTTFBuffer();
  CTTFBuffer(const CTTFBuffer&) = delete;
  CTTFBuffer& operator=(const CTTFBuffer&) = delete;

  /// Makes the temporary file (mode 0600) in path's folder; DKR_OK, or DKR_FAILED when it
  /// cannot be made.
  long Create(const wchar_t* path);
  /// DKR_OK, or DKR_FAILED once any write has failed (later writes then do nothing).
  long WriteBuffer(const unsigned char* data, unsigned long length);
  long Seek(long offset, unsigned int origin);
  unsigned long GetCurrentFileOffset() const;
  /// Flushes and closes; when nothing failed, renames the file over the target and returns
  /// DKR_OK. Otherwise removes it and returns DKR_FAILED.
  long Close();

 private:
  void Discard();
  FILE* m_file = nullptr;
  std::string m_temp, m_target;
  bool m_failed = false;
};
