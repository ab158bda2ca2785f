// The registry keeps classes in registration order with a count each; a class whose count
// drops to zero leaves the list, one registered again goes to the front.
#include "libs/network/urlload/urlprotocol.h"

#include <vector>


namespace qx::url {

namespace {

struct Entry {
  const URLProtocolClass* cls;
  int count;
};

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;  // newest first
  return entries;
}

}  // namespace

void URLProtocolRegistry::registerClass(const URLProtocolClass& cls) {
  for (Entry& e : Entries()) {
    if (e.cls == &cls) {
      ++e.count;
      return;
    }
  }
  Entries().insert(Entries().begin(), Entry{&cls, 1});
}

void URLProtocolRegistry::unregisterClass(const URLProtocolClass& cls) {
  auto& entries = Entries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->cls != &cls) continue;
    if (--it->count <= 0) entries.erase(it);
    return;
  }
}

int URLProtocolRegistry::registrationCount(const URLProtocolClass& cls) {
  for (const Entry& e : Entries()) {
    if (e.cls == &cls) return e.count;
  }
  return 0;
}

const URLProtocolClass* URLProtocolRegistry::classForRequest(const URLRequest& request) {
  for (const Entry& e : Entries()) {
    if (e.cls->canInitWithRequest && e.cls->canInitWithRequest(request)) return e.cls;
  }
  return nullptr;
}

void URLProtocolRegistry::resetForTesting() { Entries().clear(); }

}  // namespace qx::url
