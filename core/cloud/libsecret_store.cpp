/*
 * Keeps the session as an item in the desktop's Secret Service, calling libsecret through a table
 * of functions looked up at run time. Reading, writing and removing each start with search(),
 * which connects to the service when needed and returns the matching items as an owning list.
 * Several items may match, so reads and writes settle on one through preferred(), writes delete
 * the others, and removal goes over all of them. Locked items are reported as an error, never as a
 * missing session.
 */
#include "core/cloud/secret_store.h"

#include <utility>

#include <libsecret/secret.h>

#include "base/lazy_library.h"

namespace quenza::cloud {

namespace {

// libsecret, and the D-Bus and crypto libraries under it, load when the keyring is first used:
// after the window is up, on the cloud worker.
struct Libsecret {
    decltype(&::secret_error_get_quark) error_get_quark;
    decltype(&::secret_value_unref) value_unref;
    decltype(&::secret_value_new) value_new;
    decltype(&::secret_value_get) value_get;
    decltype(&::secret_item_get_locked) item_get_locked;
    decltype(&::secret_item_get_schema_name) item_get_schema_name;
    decltype(&::secret_item_get_secret) item_get_secret;
    decltype(&::secret_item_delete_sync) item_delete_sync;
    decltype(&::secret_item_set_secret_sync) item_set_secret_sync;
    decltype(&::secret_service_store_sync) service_store_sync;
    decltype(&::secret_service_get_sync) service_get_sync;
    decltype(&::secret_service_search_sync) service_search_sync;
};

// Both statics are built on the first call, the library first because the table is filled from it.
// The table is initialised by position, so its entries must stay in the order of the struct's
// fields.
const Libsecret& libsecret() {
    static base::LazyLibrary library("libsecret-1.so.0");
    static const Libsecret api {
        library.function<decltype(::secret_error_get_quark)>("secret_error_get_quark"),
        library.function<decltype(::secret_value_unref)>("secret_value_unref"),
        library.function<decltype(::secret_value_new)>("secret_value_new"),
        library.function<decltype(::secret_value_get)>("secret_value_get"),
        library.function<decltype(::secret_item_get_locked)>("secret_item_get_locked"),
        library.function<decltype(::secret_item_get_schema_name)>("secret_item_get_schema_name"),
        library.function<decltype(::secret_item_get_secret)>("secret_item_get_secret"),
        library.function<decltype(::secret_item_delete_sync)>("secret_item_delete_sync"),
        library.function<decltype(::secret_item_set_secret_sync)>("secret_item_set_secret_sync"),
        library.function<decltype(::secret_service_store_sync)>("secret_service_store_sync"),
        library.function<decltype(::secret_service_get_sync)>("secret_service_get_sync"),
        library.function<decltype(::secret_service_search_sync)>("secret_service_search_sync"),
    };
    return api;
}

// Items are matched by their service and account attributes only: an item that another tool
// made with the same attributes under another schema is the same item here.
const SecretSchema* session_schema() {
    // The name is left out of matching but still matters: preferred() compares it with each item's
    // schema name. The entry with the null name ends the attribute list.
    static const SecretSchema schema = {
        "com.ostrel.thequenza.cloud.Session",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Shared by the locks found by looking at the items and those the service reports, so both give
// the same text.
constexpr std::string_view locked_message = "The keyring is locked";

// Takes ownership of `error` and frees it on every path, so callers must not use it afterwards.
// Null is accepted and reads as "unknown failure", for calls that fail without setting an error.
std::unexpected<base::Error> secret_error(GError* error) {
    // Error codes are unique only within their domain, so the domain is compared before the code.
    if (error && error->domain == libsecret().error_get_quark() && error->code == SECRET_ERROR_IS_LOCKED) {
        g_error_free(error);
        return base::fail(std::string(locked_message));
    }
    std::string message = error && error->message ? error->message : "unknown failure";
    if (error) {
        g_error_free(error);
    }
    return base::fail("Secret Service: {}", message);
}

// The schema's fixed attributes; the strings outlive every call.
const std::string service_attribute(secret_service);
const std::string account_attribute(secret_account);

struct UnrefAttributes {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, UnrefAttributes>;

// The table is made without destroy functions: it borrows its keys and values and frees none of
// them. They must therefore outlive it, which the literals and the two namespace-level strings do.
// The casts only satisfy GLib's non-const parameters.
Attributes session_attributes() {
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                        const_cast<char*>(service_attribute.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                        const_cast<char*>(account_attribute.c_str()));
    return attributes;
}

struct UnrefValue {
    void operator()(SecretValue* value) const { libsecret().value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, UnrefValue>;

// The items a search returned; owns the list and one reference to each item.
class Items {
public:
    explicit Items(GList* list) : m_list(list) {}
    ~Items() { g_list_free_full(m_list, g_object_unref); }
    // The moved-from list becomes null, which the destructor accepts, so the items are released
    // once. The move is what lets search() return the list inside a Result.
    Items(Items&& other) noexcept : m_list(std::exchange(other.m_list, nullptr)) {}
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;

    bool empty() const { return m_list == nullptr; }
    bool any_locked() const {
        for (GList* it = m_list; it; it = it->next) {
            if (libsecret().item_get_locked(item(it))) {
                return true;
            }
        }
        return false;
    }
    // Our own item when several match, so a read does not depend on the service's order.
    SecretItem* preferred() const {
        // Null means that the list is empty or that every item in it is locked; callers tell the
        // two apart with empty() or any_locked(). For a foreign item A followed by our item B, A
        // is remembered in `first` but B is returned; without B the answer is A.
        SecretItem* first = nullptr;
        for (GList* it = m_list; it; it = it->next) {
            if (libsecret().item_get_locked(item(it))) {
                continue;
            }
            // The name is a fresh copy that the caller must free, so the comparison is finished
            // before g_free().
            gchar* schema = libsecret().item_get_schema_name(item(it));
            bool ours = schema && std::string_view(schema) == session_schema()->name;
            g_free(schema);
            if (ours) {
                return item(it);
            }
            first = first ? first : item(it);
        }
        return first;
    }
    // Visits the whole list with no way to stop early; visitors that must stop after a failure
    // keep a flag of their own.
    template<typename F> void each(F&& visit) const {
        for (GList* it = m_list; it; it = it->next) {
            visit(item(it));
        }
    }

private:
    static SecretItem* item(GList* it) { return static_cast<SecretItem*>(it->data); }

    GList* m_list;
};

class LibsecretStore final : public SecretStore {
public:
    ~LibsecretStore() override {
        if (m_service) {
            g_object_unref(m_service);
        }
    }

    // An empty optional means that the search worked and found nothing; every other way of having
    // no data is an error.
    base::Result<std::optional<std::string>> read() override {
        // Unlocking may ask the user; when the keyring stays locked the item is still found, and
        // that is a failure, not a missing session.
        auto items = search(static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                           SECRET_SEARCH_LOAD_SECRETS));
        if (!items) {
            return std::unexpected(std::move(items).error());
        }
        if (items->empty()) {
            return std::optional<std::string>();
        }
        // The list is not empty here, so a null result can only mean that all items are locked.
        SecretItem* item = items->preferred();
        if (!item) {
            return base::fail(std::string(locked_message));
        }
        Value value(libsecret().item_get_secret(item));
        if (!value) {
            return base::fail("Secret Service: the session could not be read");
        }
        // The length comes from the service's value, so the data may contain zero bytes. The
        // string is a copy, made before `value` is released.
        gsize length = 0;
        const gchar* bytes = libsecret().value_get(value.get(), &length);
        return std::optional<std::string>(std::string(bytes, length));
    }

    base::Result<void> write(std::string_view data) override {
        auto items = search(static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
        if (!items) {
            return std::unexpected(std::move(items).error());
        }
        // A locked item cannot be replaced, and a new one beside it would leave two.
        if (items->any_locked()) {
            return base::fail(std::string(locked_message));
        }
        // The size is passed because a string_view need not end in a zero byte.
        Value value(libsecret().value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
        GError* error = nullptr;
        // No item is locked at this point, so null means that the list is empty and a new item has
        // to be stored.
        SecretItem* keep = items->preferred();
        if (!keep) {
            auto attributes = session_attributes();
            bool stored = libsecret().service_store_sync(m_service, session_schema(), attributes.get(),
                                                    SECRET_COLLECTION_DEFAULT, "The Quenza cloud session",
                                                    value.get(), nullptr, &error);
            if (error || !stored) {
                return secret_error(error);
            }
            return {};
        }
        // Extra copies go first, so a failure leaves the kept item's data as it was.
        bool failed = false;
        // After the first failure no more deletes are tried: `error` is already set, and GLib
        // calls expect it to be null on entry.
        items->each([&](SecretItem* item) {
            if (item != keep && !failed && !libsecret().item_delete_sync(item, nullptr, &error)) {
                failed = true;
            }
        });
        // The order of the operands matters: after a failed delete the kept item is not written
        // and `error` still holds the delete's reason.
        if (failed || !libsecret().item_set_secret_sync(keep, value.get(), nullptr, &error)) {
            return secret_error(error);
        }
        return {};
    }

    base::Result<void> remove() override {
        // No unlock prompt here: a failed delete is retried before every command.
        auto items = search(SECRET_SEARCH_ALL);
        if (!items) {
            return std::unexpected(std::move(items).error());
        }
        GError* error = nullptr;
        bool failed = false;
        // Locked items are passed over here and left for the second search to report. With one
        // unlocked and one locked item, the first is deleted and the call then fails with the
        // locked message.
        items->each([&](SecretItem* item) {
            if (!failed && !libsecret().item_get_locked(item) && !libsecret().item_delete_sync(item, nullptr, &error)) {
                failed = true;
            }
        });
        if (failed) {
            return secret_error(error);
        }
        // Only an empty search proves the session is gone: the service may skip what it cannot
        // delete without saying so.
        auto left = search(SECRET_SEARCH_ALL);
        if (!left) {
            return std::unexpected(std::move(left).error());
        }
        if (left->any_locked()) {
            return base::fail(std::string(locked_message));
        }
        if (!left->empty()) {
            return base::fail("Secret Service: the session could not be deleted");
        }
        return {};
    }

private:
    // On success m_service is set, which write() relies on when it stores a new item. A failed
    // connection leaves it null, so the next call tries again. Callers pass SECRET_SEARCH_ALL
    // because a search without it returns a single match and would hide duplicates.
    base::Result<Items> search(SecretSearchFlags flags) {
        GError* error = nullptr;
        if (!m_service) {
            m_service = libsecret().service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
            if (!m_service) {
                return secret_error(error);
            }
        }
        auto attributes = session_attributes();
        GList* found =
            libsecret().service_search_sync(m_service, session_schema(), attributes.get(), flags, nullptr, &error);
        // Failure is read from `error` and not from the list, since a null list is also GLib's
        // form of an empty result.
        if (error) {
            g_list_free_full(found, g_object_unref);
            return secret_error(error);
        }
        return Items(found);
    }

    SecretService* m_service { nullptr };
};

} // namespace

std::unique_ptr<SecretStore> make_system_secret_store() {
    return std::make_unique<LibsecretStore>();
}

} // namespace quenza::cloud
