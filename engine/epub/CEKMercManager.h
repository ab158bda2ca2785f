// CEKMercManager: the chapter layout's pairs of layout-engine block processor and content block
// provider. Processors are made and destroyed through the book's callback.
#pragma once
#include "engine/epub/CEKContentBlockProvider.h"

#include <map>
#include <memory>

/// One pair: the processor reads its pieces from the provider.
struct __EKMERCITEM {
  long id = 0;
  IHTMLBlockProcessor* processor = nullptr;  // made and destroyed through the book callback
  std::unique_ptr<CEKContentBlockProvider> provider;
};

class CEKMercManager {
 public:
  /// capacity: how many pairs the owner expects; a hint only.
  CEKMercManager(IEKBlockProviderOwner* owner, unsigned capacity);
  ~CEKMercManager();
  CEKMercManager(const CEKMercManager&) = delete;
  CEKMercManager& operator=(const CEKMercManager&) = delete;

  /// A new pair, owned by the manager; null when the callback made no processor.
  __EKMERCITEM* GetMercItem();

 private:
  struct Entry {
    std::unique_ptr<__EKMERCITEM> item;
    CE2XBookCallBack* maker = nullptr;  // the callback that made the processor; borrowed
  };

  IEKBlockProviderOwner* m_pOwner;  // borrowed
  std::map<long, Entry> m_items;    // by item id
  long m_nLastId = 0;
};
