// QXVersion: the platform id the log-in request sends as "os".
#pragma once

struct TSystemVersion {
  int m_nPlatID;  // 44 phone, 45 pad
  int m_nMajor;   // 1; not read by anyone
  int m_nMinor;   // 0
  int m_nBuild;   // 0
};

class QXVersion {
 public:
  /// The record, made on first use (thread-safe); lives for the process.
  static const TSystemVersion* SystemVersion();
  /// 44: a desktop reports no pad idiom.
  static int GetPlatID();
};
