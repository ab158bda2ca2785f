// Every call is libsecret's synchronous form on a service proxy of our own (never the shared
// one libsecret keeps per process), so a keychain made after the service came or went sees
// the bus as it is now. Secrets travel over the encrypted session libsecret negotiates. That
// session belongs to one run of the service: when a call fails, a new proxy (a new session
// with the service as it is now) is opened once and the call tried again, so a service that
// restarted while we ran is reached again without restarting us.
#include "platform/keychain/secretservice.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qx {
namespace {

const SecretSchema kSchema = {
    "org.quorbel.Keychain",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// A locked or vanished service must not hold the caller for D-Bus's 25 s default.
constexpr int kCallTimeoutMs = 10000;

// Only a bus the session names: gio would otherwise try to autolaunch one.
bool SessionBusNamed() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st;
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

struct Attributes {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  Attributes(const std::string& service, const std::string* account) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    if (account) {
      g_hash_table_insert(table, const_cast<char*>("account"),
                          const_cast<char*>(account->c_str()));
    }
  }
  ~Attributes() { g_hash_table_unref(table); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
};

// Consumes the error: whether there was one.
bool Failed(GError* error) {
  if (!error) return false;
  g_error_free(error);
  return true;
}

// A proxy with a session on the service whose default collection is open; null otherwise.
::SecretService* OpenProxy() {
  if (!SessionBusNamed()) return nullptr;
  GError* error = nullptr;
  ::SecretService* proxy = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (Failed(error) || !proxy) {
    if (proxy) g_object_unref(proxy);
    return nullptr;
  }
  g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(proxy), kCallTimeoutMs);
  SecretCollection* collection = secret_collection_for_alias_sync(
      proxy, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  bool open = !Failed(error) && collection && !secret_collection_get_locked(collection);
  if (collection) g_object_unref(collection);
  if (!open) {
    g_object_unref(proxy);
    return nullptr;
  }
  return proxy;
}

}  // namespace

struct SecretService::Impl {
  ::SecretService* service = nullptr;
  ~Impl() {
    if (service) g_object_unref(service);
  }
  /// A fresh proxy in place of one whose call failed; false (the old one kept) when none opens.
  bool Reopen() {
    ::SecretService* fresh = OpenProxy();
    if (!fresh) return false;
    if (service) g_object_unref(service);
    service = fresh;
    return true;
  }
  /// `call` on the proxy, and once more on a fresh one when it failed.
  template <typename Call>
  int Retried(const Call& call) {
    int r = call(service);
    if (r == kFailed && Reopen()) r = call(service);
    return r;
  }
};

std::unique_ptr<SecretService> SecretService::Connect() {
  auto impl = std::make_unique<Impl>();
  impl->service = OpenProxy();
  if (!impl->service) return nullptr;
  return std::unique_ptr<SecretService>(new SecretService(std::move(impl)));
}

SecretService::SecretService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SecretService::~SecretService() = default;

namespace {

constexpr int kOk = SecretService::kOk;
constexpr int kNotFound = SecretService::kNotFound;
constexpr int kFailed = SecretService::kFailed;

int StoreOn(::SecretService* proxy, const std::string& service, const std::string& account,
            const std::string& secret) {
  Attributes attributes(service, &account);
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                        "application/octet-stream");
  const std::string label = "Quorbel: " + service + " (" + account + ")";
  GError* error = nullptr;
  gboolean stored = secret_service_store_sync(proxy, &kSchema, attributes.table,
                                              SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                              nullptr, &error);
  secret_value_unref(value);
  return Failed(error) || !stored ? kFailed : kOk;
}

int LookupOn(::SecretService* proxy, const std::string& service, const std::string& account,
             std::string* secret) {
  secret->clear();
  Attributes attributes(service, &account);
  GError* error = nullptr;
  SecretValue* value = secret_service_lookup_sync(proxy, &kSchema, attributes.table, nullptr, &error);
  if (Failed(error)) return kFailed;
  if (!value) return kNotFound;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  secret->assign(bytes, length);
  secret_value_unref(value);  // libsecret wipes its own copy
  return kOk;
}

int ClearOn(::SecretService* proxy, const std::string& service, const std::string& account) {
  Attributes attributes(service, &account);
  GError* error = nullptr;
  gboolean removed = secret_service_clear_sync(proxy, &kSchema, attributes.table, nullptr, &error);
  if (Failed(error)) return kFailed;
  return removed ? kOk : kNotFound;
}

int AccountsOn(::SecretService* proxy, const std::string& service, std::vector<std::string>* accounts) {
  accounts->clear();
  Attributes attributes(service, nullptr);
  GError* error = nullptr;
  GList* items = secret_service_search_sync(
      proxy, &kSchema, attributes.table,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL), nullptr, &error);
  if (Failed(error)) return kFailed;
  std::vector<std::pair<guint64, std::string>> found;
  for (GList* it = items; it; it = it->next) {
    SecretItem* item = SECRET_ITEM(it->data);
    GHashTable* a = secret_item_get_attributes(item);
    if (const char* account = static_cast<const char*>(g_hash_table_lookup(a, "account"))) {
      found.emplace_back(secret_item_get_created(item), account);
    }
    g_hash_table_unref(a);
  }
  g_list_free_full(items, g_object_unref);
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& f : found) accounts->push_back(std::move(f.second));
  return kOk;
}

}  // namespace

int SecretService::Store(const std::string& service, const std::string& account,
                         const std::string& secret) {
  return impl_->Retried([&](::SecretService* p) { return StoreOn(p, service, account, secret); });
}

int SecretService::Lookup(const std::string& service, const std::string& account,
                          std::string* secret) {
  return impl_->Retried([&](::SecretService* p) { return LookupOn(p, service, account, secret); });
}

int SecretService::Clear(const std::string& service, const std::string& account) {
  return impl_->Retried([&](::SecretService* p) { return ClearOn(p, service, account); });
}

int SecretService::Accounts(const std::string& service, std::vector<std::string>* accounts) {
  return impl_->Retried([&](::SecretService* p) { return AccountsOn(p, service, accounts); });
}

}  // namespace qx
