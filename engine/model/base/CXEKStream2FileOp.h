// CXEKStream2FileOp: a caller's file operation over an engine stream, the form in which the
// engine hands out a file of the package to read (CXPLContainerFile::GetDataStream).
#pragma once
#include "engine/base/IEosStream.h"
#include "engine/model/base/IXEKCBFileOP.h"
#include "engine/storage/DKZPRTypes.h"

#include <utility>

/// A caller's file operation over an engine stream: read-only, no clone. Owns the stream when
/// told so.
class CXEKStream2FileOp : public IXEKCBFileOP {
 public:
  CXEKStream2FileOp(IEosStream* stream, bool owns) : m_pStream(stream), m_bOwns(owns) {}
  /// Holds a stream released by its own rule.
  explicit CXEKStream2FileOp(DKStreamPtr stream)
      : m_pStream(stream.get()), m_bOwns(false), m_held(std::move(stream)) {}
  ~CXEKStream2FileOp() override;
  CXEKStream2FileOp(const CXEKStream2FileOp&) = delete;
  CXEKStream2FileOp& operator=(const CXEKStream2FileOp&) = delete;

  IXEKCBFileOP* Clone() override { return nullptr; }
  bool Open(bool readOnly) override;
  void Close() override;
  long long GetFileLength() override;
  long long Seek(long long offset, unsigned origin) override;
  long long GetPos() override;
  bool IsReadOnly() override { return true; }
  long long Read(unsigned char* buffer, long long size) override;
  long long Write(const unsigned char*, long long) override { return -1; }
  int Flush() override { return 0; }

 private:
  IEosStream* m_pStream;
  bool m_bOwns;
  DKStreamPtr m_held;
};
