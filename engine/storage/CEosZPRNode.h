// The package's in-memory views of paths: the entry item (one record of an item list with its
// data), the folder tree node, and the normaliser every caller path passes through.
#pragma once
#include "engine/storage/DKZPRTypes.h"

#include <list>
#include <map>

/// One item of an entry block. Owned by its block; the container only points to it.
struct __ZPR_ENTRYITEM {
  virtual ~__ZPR_ENTRYITEM();
  void Init();
  /// Takes the item out of the package: destroys its data stream and forgets its codes.
  void Disable();
  /// false when eight codes are held already.
  bool AddCode(unsigned char code);
  void ClearCodes() { codeCount = 0; }

  uint32_t revisionIndex = 0;
  int32_t linearizeId = -1;
  int32_t linearizeSeq = 0;
  uint32_t spare = 0;
  uint8_t enabled = 1;
  uint8_t opType = DK_ITEM_OP_INSERT;
  uint8_t decorationCodes[8] = {0};
  uint32_t codeCount = 0;
  CUnicodeString name;
  DKStreamPtr dataStream;  // over the stored bytes (after the codes); destroyed with the item
  int64_t srcDataOffset = 0;
  int64_t dstDataOffset = 0;
  uint8_t checkByte = 0;
  uint8_t skippable = 0;
};

class IEosNode {
 public:
  virtual ~IEosNode() = default;
  virtual const CUnicodeString& GetName() const = 0;
  virtual bool HasChild() const = 0;
  virtual bool IsRoot() const = 0;
  virtual bool IsFolder() const = 0;
  virtual IEosNode* GetParent() const = 0;
  virtual IEosNode* FindFirstChild() = 0;
  virtual IEosNode* FindNextChild() = 0;
  virtual IEosNode* FindChild(const wchar_t* name) const = 0;
  virtual long AddFileChild(const wchar_t* name, IEosNode*& out) = 0;
  virtual long AddFolderChild(const wchar_t* name, IEosNode*& out) = 0;
  virtual long DeleteChild(const wchar_t* name) = 0;
  virtual long GetAbsoluteFileLoc(CUnicodeString& out) const = 0;
};

/// A folder or file of the path tree; a node owns its children.
class CEosZPRNode : public IEosNode {
 public:
  CEosZPRNode(IEosNode* parent, const wchar_t* name, bool folder);
  ~CEosZPRNode() override;
  CEosZPRNode(const CEosZPRNode&) = delete;
  CEosZPRNode& operator=(const CEosZPRNode&) = delete;

  const CUnicodeString& GetName() const override { return m_strName; }
  bool HasChild() const override { return !m_children.empty(); }
  bool IsRoot() const override { return m_pParent == nullptr; }
  bool IsFolder() const override { return m_bFolder; }
  IEosNode* GetParent() const override { return m_pParent; }
  IEosNode* FindFirstChild() override;
  /// Null once the cursor is at the end (every add or delete puts it there).
  IEosNode* FindNextChild() override;
  IEosNode* FindChild(const wchar_t* name) const override;
  /// Finds an existing file child of that name; DKR_ZPR_NODEMISSING when a folder holds the name.
  long AddFileChild(const wchar_t* name, IEosNode*& out) override;
  /// Adopts a prepared file node (prepared becomes null when adopted or dropped).
  long AddNewFileChild(CEosZPRNode*& prepared, IEosNode*& out);
  /// Finds an existing child of that name, whatever its kind.
  long AddFolderChild(const wchar_t* name, IEosNode*& out) override;
  long DeleteChild(const wchar_t* name) override;
  long GetAbsoluteFileLoc(CUnicodeString& out) const override;

 private:
  CUnicodeString m_strName;
  IEosNode* m_pParent;
  bool m_bFolder;
  std::list<IEosNode*> m_children;
  std::list<IEosNode*>::iterator m_cursor;
  std::map<CUnicodeString, IEosNode*, CompareWString> m_index;
};

/// The normalised absolute form of path ('\' counts as '/', runs of separators fold, "." and
/// ".." segments resolve), a relative path taken against base (an absolute folder path).
/// DKR_ZPR_BADPATH for an empty or over-long path or a forbidden character, DKR_ZPR_PATH_ABOVEROOT
/// for ".." above the root; out is then empty.
long GetAbsoluteFileLoc(CUnicodeString& out, const CUnicodeString& path, const CUnicodeString& base);
