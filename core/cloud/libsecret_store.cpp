#include "core/cloud/secret_store.h"

#include <libsecret/secret.h>

namespace quenza::cloud {

namespace {

const SecretSchema* session_schema() {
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

std::unexpected<base::Error> secret_error(GError* error) {
    std::string message = error && error->message ? error->message : "unknown failure";
    if (error) {
        g_error_free(error);
    }
    return base::fail("Secret Service: {}", message);
}

// The schema's fixed attributes; the strings outlive every call.
const std::string service_attribute(secret_service);
const std::string account_attribute(secret_account);

class LibsecretStore final : public SecretStore {
public:
    base::Result<std::optional<std::string>> read() override {
        GError* error = nullptr;
        gchar* password = secret_password_lookup_sync(session_schema(), nullptr, &error, "service",
                                                      service_attribute.c_str(), "account",
                                                      account_attribute.c_str(), nullptr);
        if (error) {
            return secret_error(error);
        }
        if (!password) {
            return std::optional<std::string>();
        }
        std::string text(password);
        secret_password_free(password);
        return std::optional<std::string>(std::move(text));
    }

    base::Result<void> write(std::string_view data) override {
        GError* error = nullptr;
        std::string text(data);
        bool stored = secret_password_store_sync(
            session_schema(), SECRET_COLLECTION_DEFAULT, "The Quenza cloud session", text.c_str(), nullptr,
            &error, "service", service_attribute.c_str(), "account", account_attribute.c_str(), nullptr);
        if (error || !stored) {
            return secret_error(error);
        }
        return {};
    }

    base::Result<void> remove() override {
        GError* error = nullptr;
        secret_password_clear_sync(session_schema(), nullptr, &error, "service", service_attribute.c_str(),
                                   "account", account_attribute.c_str(), nullptr);
        // Clearing reports false without an error when nothing matched: that is a success here.
        if (error) {
            return secret_error(error);
        }
        return {};
    }
};

} // namespace

std::unique_ptr<SecretStore> make_system_secret_store() {
    return std::make_unique<LibsecretStore>();
}

} // namespace quenza::cloud
