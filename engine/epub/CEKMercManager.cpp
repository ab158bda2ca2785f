// The manager pairs a provider with the processor that reads from it; the processor is the
// book's to make and destroy, since only the book knows the font engine it measures with.
#include "engine/epub/CEKMercManager.h"

CEKMercManager::CEKMercManager(IEKBlockProviderOwner* owner, unsigned capacity)
    : m_pOwner(owner) {
  (void)capacity;
}

CEKMercManager::~CEKMercManager() {
  for (auto& entry : m_items) {
    // The processor goes first: it holds the provider as its reader.
    if (entry.second.maker) entry.second.maker->DestroyMercProcessor(entry.second.item->processor);
    entry.second.item->processor = nullptr;
  }
}

__EKMERCITEM* CEKMercManager::GetMercItem() {
  const long id = ++m_nLastId;
  CE2XBookCallBack* callback = m_pOwner ? m_pOwner->GetBookCallBack() : nullptr;
  if (!callback) return nullptr;
  Entry entry;
  entry.maker = callback;
  entry.item = std::make_unique<__EKMERCITEM>();
  entry.item->id = id;
  entry.item->provider = std::make_unique<CEKContentBlockProvider>(m_pOwner);
  entry.item->processor = callback->CreateMercProcessor(
      __DK_BOX(), entry.item->provider.get(), &CEKContentBlockProvider::ReadContentStream);
  if (!entry.item->processor) return nullptr;
  __EKMERCITEM* item = entry.item.get();
  m_items[id] = std::move(entry);
  return item;
}
