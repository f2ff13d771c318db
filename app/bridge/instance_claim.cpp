/*
 * Decides whether this start becomes the app or gives way, by alternating between the file lock
 * and the socket until one of them settles it or the time is up. The lock alone makes a start the
 * holder; the socket only delivers a request.
 */
#include "app/bridge/instance_claim.h"

#include <thread>

#include "app/bridge/single_instance.h"

namespace quenza::bridge {

namespace {

constexpr std::chrono::milliseconds claim_retry_pause { 100 };

} // namespace

base::Result<std::optional<InstanceLock>> claim_instance(const InstancePlace& place,
                                                         std::optional<std::string_view> url,
                                                         std::chrono::milliseconds patience) {
    // A URL goes to whoever answers on the socket first: a sign-in callback is the browser's
    // answer to the app that listens there, which need not be the lock's holder.
    if (url && place.socket) {
        switch (hand_over_url(*place.socket, *url)) {
        case Handover::Accepted:
            return std::optional<InstanceLock>();
        case Handover::Refused:
            return base::fail("The running app did not take {}", *url);
        case Handover::NoInstance:
            break;
        }
    }
    // The deadline is checked after a round, so even zero patience makes one full try. With 5000
    // ms and a 100 ms pause there are about 50 rounds at most; time spent on the socket lowers
    // that.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        auto lock = TRY(InstanceLock::try_take(place.key));
        if (lock) {
            return lock;
        }
        // Without a socket the loop can only wait for the lock to come free.
        Handover handover = Handover::NoInstance;
        if (place.socket) {
            handover = url ? hand_over_url(*place.socket, *url) : ask_to_come_forward(*place.socket);
        }
        // A refusal ends the wait at once; only NoInstance is tried again.
        switch (handover) {
        case Handover::Accepted:
            return std::optional<InstanceLock>();
        case Handover::Refused:
            if (url) {
                return base::fail("The running app did not take {}", *url);
            }
            return base::fail("The Quenza is already running with {} and does not answer.",
                              place.key.native());
        case Handover::NoInstance:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return base::fail("The Quenza is already running with {} and does not answer.",
                              place.key.native());
        }
        std::this_thread::sleep_for(claim_retry_pause);
    }
}

} // namespace quenza::bridge
