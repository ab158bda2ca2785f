// Every call is libsecret's synchronous form on a service proxy of our own (never the shared
// one libsecret keeps per process), so a keychain made after the service came or went sees
// the bus as it is now. Secrets travel over the encrypted session libsecret negotiates.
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

}  // namespace

struct SecretService::Impl {
  ::SecretService* service = nullptr;
  ~Impl() {
    if (service) g_object_unref(service);
  }
};

std::unique_ptr<SecretService> SecretService::Connect() {
  if (!SessionBusNamed()) return nullptr;
  auto impl = std::make_unique<Impl>();
  GError* error = nullptr;
  impl->service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                           SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (Failed(error) || !impl->service) return nullptr;
  g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(impl->service), kCallTimeoutMs);
  SecretCollection* collection = secret_collection_for_alias_sync(
      impl->service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  bool open = !Failed(error) && collection && !secret_collection_get_locked(collection);
  if (collection) g_object_unref(collection);
  if (!open) return nullptr;
  return std::unique_ptr<SecretService>(new SecretService(std::move(impl)));
}

SecretService::SecretService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SecretService::~SecretService() = default;

int SecretService::Store(const std::string& service, const std::string& account,
                         const std::string& secret) {
  Attributes attributes(service, &account);
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                        "application/octet-stream");
  const std::string label = "Quorbel: " + service + " (" + account + ")";
  GError* error = nullptr;
  gboolean stored = secret_service_store_sync(impl_->service, &kSchema, attributes.table,
                                              SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                              nullptr, &error);
  secret_value_unref(value);
  return Failed(error) || !stored ? kFailed : kOk;
}

int SecretService::Lookup(const std::string& service, const std::string& account,
                          std::string* secret) {
  secret->clear();
  Attributes attributes(service, &account);
  GError* error = nullptr;
  SecretValue* value =
      secret_service_lookup_sync(impl_->service, &kSchema, attributes.table, nullptr, &error);
  if (Failed(error)) return kFailed;
  if (!value) return kNotFound;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  secret->assign(bytes, length);
  secret_value_unref(value);  // libsecret wipes its own copy
  return kOk;
}

int SecretService::Clear(const std::string& service, const std::string& account) {
  Attributes attributes(service, &account);
  GError* error = nullptr;
  gboolean removed =
      secret_service_clear_sync(impl_->service, &kSchema, attributes.table, nullptr, &error);
  if (Failed(error)) return kFailed;
  return removed ? kOk : kNotFound;
}

int SecretService::Accounts(const std::string& service, std::vector<std::string>* accounts) {
  accounts->clear();
  Attributes attributes(service, nullptr);
  GError* error = nullptr;
  GList* items = secret_service_search_sync(
      impl_->service, &kSchema, attributes.table,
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

}  // namespace qx
