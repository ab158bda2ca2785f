// IXEKCBFileOP: file operations a caller hands to the engine (or receives from it) instead of
// a path. Positions and sizes are 64-bit; -1 reports a failure or an unknown value.
#pragma once

class IXEKCBFileOP {
 public:
  virtual IXEKCBFileOP* Clone() = 0;  // an independent operation over the same file, or null
  /// true on success; readOnly false asks for reading and writing.
  virtual bool Open(bool readOnly) = 0;
  virtual void Close() = 0;
  virtual long long GetFileLength() = 0;
  /// origin 0 start, 1 current, 2 end; the new position or -1.
  virtual long long Seek(long long offset, unsigned origin) = 0;
  virtual long long GetPos() = 0;
  virtual bool IsReadOnly() = 0;
  virtual long long Read(unsigned char* buffer, long long size) = 0;
  virtual long long Write(const unsigned char* data, long long size) = 0;
  virtual int Flush() = 0;
  virtual ~IXEKCBFileOP() = default;
};
