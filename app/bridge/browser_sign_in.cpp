/*
 * Runs a browser session in two steps: `update` records the wanted attempt at once and schedules
 * the work, and `run_request` later checks that the wish still holds before it cancels, starts or
 * ignores. Each ending goes through `finish`, which guards the completion against a second run.
 * Deferred calls reach the object through a weak pointer to `m_self`, whose content the destructor
 * clears.
 */
#include "app/bridge/browser_sign_in.h"

#include <utility>

namespace quenza::bridge {

// Shared with the launch callback, so a late report still finds `finished` after `m_active` has
// moved on.
struct BrowserSignIn::Session {
    bool finished { false };
    std::string attempt;
    SignInCompletion completion;
};

namespace {

bool is_web_url(const std::string& url) {
    // Only the scheme matters here; the browser parses the rest.
    auto scheme_is = [&](std::string_view scheme) {
        if (url.size() <= scheme.size() + 3 || url.compare(scheme.size(), 3, "://") != 0) {
            return false;
        }
        for (size_t i = 0; i < scheme.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
                return false;
            }
        }
        return true;
    };
    for (char c : url) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return scheme_is("https") || scheme_is("http");
}

} // namespace

BrowserSignIn::BrowserSignIn(Hooks hooks)
    : m_hooks(std::move(hooks)), m_self(std::make_shared<BrowserSignIn*>(this)) {}

BrowserSignIn::~BrowserSignIn() {
    *m_self = nullptr;
}

bool BrowserSignIn::is_running() const {
    return m_active != nullptr;
}

void BrowserSignIn::update(std::optional<std::string> attempt, std::optional<std::string> url,
                           SignInCompletion completion) {
    m_desired = attempt;
    // With no URL there is work only when a running session belongs to another attempt or when no
    // attempt is wanted any more.
    if (!url && (!m_active || (attempt && m_active->attempt == *attempt))) {
        return;
    }
    std::weak_ptr<BrowserSignIn*> self = m_self;
    m_hooks.schedule([self, attempt = std::move(attempt), url = std::move(url),
                      completion = std::move(completion)]() mutable {
        if (auto bridge = self.lock(); bridge && *bridge) {
            (*bridge)->run_request(std::move(attempt), std::move(url), std::move(completion));
        }
    });
}

void BrowserSignIn::run_request(std::optional<std::string> attempt, std::optional<std::string> url,
                                SignInCompletion completion) {
    if (attempt != m_desired) {
        return;
    }
    if (m_active && (!attempt || m_active->attempt != *attempt)) {
        finish(m_active, std::nullopt, SignInResult::Cancelled);
    }
    // A session still active here is for this same attempt, so a repeated URL does not open a
    // second page.
    if (!attempt || !url || m_active) {
        return;
    }
    auto session = std::make_shared<Session>();
    session->attempt = *attempt;
    session->completion = std::move(completion);
    if (!is_web_url(*url)) {
        finish(session, std::nullopt, SignInResult::Failed);
        return;
    }
    // Set before the launch, so that a failure reported at once finds the session to clear.
    m_active = session;
    std::weak_ptr<BrowserSignIn*> self = m_self;
    m_hooks.launch(*url, [self, session](bool launched) {
        auto bridge = self.lock();
        if (!launched && bridge && *bridge) {
            (*bridge)->finish(session, std::nullopt, SignInResult::Failed);
        }
    });
}

void BrowserSignIn::cancel() {
    m_desired.reset();
    if (m_active) {
        finish(m_active, std::nullopt, SignInResult::Cancelled);
    }
}

bool BrowserSignIn::take_callback(const std::string& url) {
    if (!m_active) {
        return false;
    }
    finish(m_active, url, SignInResult::Callback);
    return true;
}

// By value: `session` is often `m_active`, which this resets.
void BrowserSignIn::finish(std::shared_ptr<Session> session, std::optional<std::string> url,
                           SignInResult result) {
    if (session->finished) {
        return;
    }
    session->finished = true;
    // Cleared before the completion runs, so the completion sees no running session.
    if (m_active == session) {
        m_active.reset();
    }
    session->completion(session->attempt, url, result);
}

} // namespace quenza::bridge
