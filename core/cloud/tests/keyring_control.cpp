/*
 * Drives the Secret Service on the session bus for the keyring tests. Requests for the default
 * collection go through one blocking D-Bus helper that turns a GLib error into a base::Error,
 * while the foreign item is stored through libsecret. Locking and unlocking first resolve the
 * collection behind the "default" alias, and unlocking also opens a session whose path goes into
 * the password structure. No state is kept between calls; the environment supplies the password
 * and the mark of a private keyring.
 */
#include "core/cloud/tests/keyring_control.h"

#include <cstdlib>
#include <string>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "core/cloud/secret_store.h"

namespace quenza::cloud::keyring {

namespace {

constexpr const char* secrets_name = "org.freedesktop.secrets";
constexpr const char* secrets_path = "/org/freedesktop/secrets";
constexpr const char* service_interface = "org.freedesktop.Secret.Service";
// gnome-keyring's own interface for unlocking with a known password, without a prompt.
constexpr const char* master_interface = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

// Takes ownership of the error and frees it. The message is copied out first, and the caller's own
// pointer dangles afterwards, so callers return at once.
std::unexpected<base::Error> dbus_error(GError* error) {
    std::string message = error ? error->message : "unknown failure";
    g_clear_error(&error);
    return base::fail("D-Bus: {}", message);
}

// Calls a method of the service; the reply is unreffed by the caller.
base::Result<GVariant*> call(const char* interface, const char* method, GVariant* arguments,
                             const char* reply_type) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        return dbus_error(error);
    }
    // The call blocks for at most 5000 ms. GDBus checks the reply against reply_type and reports a
    // mismatch as an error, so callers can unpack a reply without checking its shape. Floating
    // arguments are consumed here.
    GVariant* reply = g_dbus_connection_call_sync(bus, secrets_name, secrets_path, interface, method,
                                                  arguments, G_VARIANT_TYPE(reply_type),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    // g_bus_get_sync hands out a reference to the shared connection, so this drops our reference
    // only.
    g_object_unref(bus);
    if (!reply) {
        return dbus_error(error);
    }
    return reply;
}

base::Result<std::string> default_collection() {
    auto reply = call(service_interface, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
    if (!reply) {
        return std::unexpected(std::move(reply).error());
    }
    const char* path = nullptr;
    // The & makes path point into the reply, so it must be copied into a std::string before the
    // unref.
    g_variant_get(*reply, "(&o)", &path);
    std::string collection(path);
    g_variant_unref(*reply);
    // The service answers "/" when the alias points to no collection; object paths cannot be
    // empty.
    if (collection == "/") {
        return base::fail("no default collection");
    }
    return collection;
}

} // namespace

bool is_private() {
    // Only the variable's presence counts: QUENZA_TEST_KEYRING=0 is also true.
    return std::getenv("QUENZA_TEST_KEYRING") != nullptr;
}

base::Result<void> lock() {
    auto collection = default_collection();
    if (!collection) {
        return std::unexpected(std::move(collection).error());
    }
    const char* paths[] = { collection->c_str() };
    auto reply =
        call(service_interface, "Lock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)");
    if (!reply) {
        return std::unexpected(std::move(reply).error());
    }
    // The returned object list and prompt path are dropped, so success means that the service
    // answered. A test that depends on the locked state confirms it with matches().
    g_variant_unref(*reply);
    return {};
}

base::Result<void> unlock() {
    // Checked before any bus traffic, so a missing password leaves the service untouched.
    const char* password = std::getenv("QUENZA_TEST_KEYRING_PASSWORD");
    if (!password) {
        return base::fail("no keyring password");
    }
    auto collection = default_collection();
    if (!collection) {
        return std::unexpected(std::move(collection).error());
    }
    // A plain session: the password travels over the private bus as it is.
    auto opened = call(service_interface, "OpenSession",
                       g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
    if (!opened) {
        return std::unexpected(std::move(opened).error());
    }
    GVariant* output = nullptr;
    const char* session = nullptr;
    // output is a new reference that needs its own unref, while session borrows from the reply.
    // The reply must therefore live until the path has been copied into master.
    g_variant_get(*opened, "(v&o)", &output, &session);
    // The Secret Service's secret structure: session path, cipher parameters (no bytes for a plain
    // session), value and content type. The password's length leaves out the terminating NUL,
    // which would otherwise count as part of the password.
    GVariant* master = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::string_view(password).size(), 1),
        "text/plain");
    // The @ inserts the finished master value as it is, and the outer tuple takes over its
    // floating reference.
    auto reply = call(master_interface, "UnlockWithMasterPassword",
                      g_variant_new("(o@(oayays))", collection->c_str(), master), "()");
    g_variant_unref(output);
    g_variant_unref(*opened);
    if (!reply) {
        return std::unexpected(std::move(reply).error());
    }
    g_variant_unref(*reply);
    return {};
}

base::Result<Matches> matches() {
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    // GVariant copies the text, so the temporary strings need to last only for the call. Both
    // attributes must match for an item to be found.
    g_variant_builder_add(&attributes, "{ss}", "service", std::string(secret_service).c_str());
    g_variant_builder_add(&attributes, "{ss}", "account", std::string(secret_account).c_str());
    // g_variant_new consumes the builder, so it needs no clearing.
    auto reply = call(service_interface, "SearchItems", g_variant_new("(a{ss})", &attributes), "(aoao)");
    if (!reply) {
        return std::unexpected(std::move(reply).error());
    }
    GVariant* unlocked = g_variant_get_child_value(*reply, 0);
    GVariant* locked = g_variant_get_child_value(*reply, 1);
    // The reply holds two arrays of item paths, unlocked first. One unlocked item and no locked
    // one gives { 1, 0 }; no secret is fetched.
    Matches found { g_variant_n_children(unlocked), g_variant_n_children(locked) };
    g_variant_unref(unlocked);
    g_variant_unref(locked);
    g_variant_unref(*reply);
    return found;
}

base::Result<void> store_foreign(std::string_view data) {
    // Without SECRET_SCHEMA_DONT_MATCH_NAME the schema name is part of the match. Storing
    // therefore leaves an item of another schema in place, even with the same service and account,
    // which is how a test gets two matches. The null name ends the attribute list.
    static const SecretSchema generic = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_NONE,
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
    GError* error = nullptr;
    // libsecret expects NUL-terminated text, which a string_view does not promise. Data with an
    // embedded NUL would be stored only up to it.
    std::string text(data);
    std::string service(secret_service);
    std::string account(secret_account);
    bool stored = secret_password_store_sync(&generic, SECRET_COLLECTION_DEFAULT, "Another program's item",
                                             text.c_str(), nullptr, &error, "service", service.c_str(),
                                             "account", account.c_str(), nullptr);
    if (!stored) {
        return dbus_error(error);
    }
    return {};
}

} // namespace quenza::cloud::keyring
