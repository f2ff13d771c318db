/*
 * Exercises entities and globals held by an app: reading, updating, weak handles, events,
 * notifications, deferred work and release. Counter is the usual source of changes, and Watcher
 * records them through subscriptions that it stores in itself. Events, notifications and deferred
 * calls wait until the running update ends, so the tests act inside an update and check after it
 * returns. Every test builds its own TestApp, so no state passes between them.
 */
#include <gtest/gtest.h>

#include "ui/tests/test_app.h"

namespace ui {
namespace {

struct Changed {
    int value;
};

struct Counter {
    int value { 0 };
    // Points to a count owned by the test, or is null when nobody is counting. The int must
    // outlive the counter.
    int* destroyed { nullptr };
    // Counts every destroyed object that carries the pointer, copies included. A test that expects
    // exactly 1 therefore also requires that the counter is not copied on its way into the app.
    ~Counter() {
        if (destroyed) {
            ++*destroyed;
        }
    }
};

void increment(Counter& counter, Context<Counter>& cx) {
    ++counter.value;
    // The event carries the value at this moment, so two increments from 0 deliver 1 and then 2,
    // even though both arrive after the counter has reached 2.
    cx.emit(Changed { counter.value });
    cx.notify();
}

// A view that listens to a counter for as long as it lives.
struct Watcher {
    std::vector<int> seen;
    int notifications { 0 };
    // Destroying the watcher destroys both subscriptions and so ends delivery. Each can also be
    // reset alone without affecting the other.
    Subscription events;
    Subscription observation;
};

Entity<Watcher> watch(App& app, const Entity<Counter>& counter) {
    // The watcher is built inside the factory because subscribing needs its context before the
    // entity is complete. The callbacks take self as a parameter instead of capturing the local
    // watcher, which is gone once the factory returns.
    return app.new_entity<Watcher>([&](Context<Watcher>& cx) {
        Watcher watcher;
        watcher.events =
            cx.subscribe<Changed>(counter, [](Watcher& self, const Entity<Counter>&, const Changed& e,
                                              Context<Watcher>&) { self.seen.push_back(e.value); });
        watcher.observation = cx.observe(
            counter, [](Watcher& self, const Entity<Counter>&, Context<Watcher>&) { ++self.notifications; });
        return watcher;
    });
}

TEST(Entity, UpdateReturnsItsResultAndReadSeesTheChange) {
    test::TestApp t;
    auto counter = t.app.new_entity<Counter>([] { return Counter { 41 }; });
    // The callback's return value becomes the result of update. Starting from 41, the increment
    // gives 42 both here and in the stored state.
    int result = counter.update(t.app, [](Counter& c, Context<Counter>&) { return ++c.value; });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(counter.read(t.app).value, 42);
    auto other = t.app.new_entity<Counter>([] { return Counter {}; });
    EXPECT_NE(counter.entity_id(), other.entity_id());
}

TEST(Entity, WeakHandlesReportGoneOnceTheLastStrongHandleDrops) {
    test::TestApp t;
    int destroyed = 0;
    std::optional<Entity<Counter>> counter = t.app.new_entity<Counter>([&] {
        return Counter { 0, &destroyed };
    });
    WeakEntity<Counter> weak = counter->downgrade();
    // The copy is a second strong handle, so resetting the first leaves the counter alive and the
    // weak handle usable.
    auto copy = *counter;
    counter.reset();
    EXPECT_TRUE(weak.upgrade().has_value());
    EXPECT_TRUE(weak.update(t.app, [](Counter& c, Context<Counter>&) { return c.value; }).has_value());

    // Assigning over the last strong handle releases the old counter at once. The new one has a
    // null pointer and can't disturb the count.
    copy = t.app.new_entity<Counter>([] { return Counter {}; });
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(weak.is_released());
    EXPECT_FALSE(weak.upgrade());
    // On a released entity the callback is not run, and the caller gets an error to handle.
    auto result = weak.update(t.app, [](Counter& c, Context<Counter>&) { return c.value; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "entity released");
}

TEST(Entity, EventsAndNotificationsReachSubscribersAfterTheUpdate) {
    test::TestApp t;
    auto counter = t.app.new_entity<Counter>([] { return Counter {}; });
    auto watcher = watch(t.app, counter);
    counter.update(t.app, [&](Counter& c, Context<Counter>& cx) {
        increment(c, cx);
        increment(c, cx);
        // Nothing is delivered while the update runs.
        EXPECT_TRUE(watcher.read(t.app).seen.empty());
    });
    // Notifications are not merged: two calls to notify in one update reach the observer twice,
    // just as the two events do.
    EXPECT_EQ(watcher.read(t.app).seen, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(watcher.read(t.app).notifications, 2);
}

TEST(Entity, DroppedSubscriptionsAndDroppedViewsReceiveNothing) {
    test::TestApp t;
    auto counter = t.app.new_entity<Counter>([] { return Counter {}; });
    auto kept = watch(t.app, counter);
    std::optional<Entity<Watcher>> dropped = watch(t.app, counter);
    WeakEntity<Watcher> dropped_weak = dropped->downgrade();
    dropped.reset();
    // The subscriptions made for a view must not keep it alive, or this check would fail.
    EXPECT_TRUE(dropped_weak.is_released());

    counter.update(t.app, increment);
    EXPECT_EQ(kept.read(t.app).seen, std::vector<int> { 1 });

    // Ends only the event subscription. The next increment then leaves seen at one entry while
    // notifications still goes from 1 to 2.
    kept.update(t.app, [](Watcher& w, Context<Watcher>&) { w.events.reset(); });
    counter.update(t.app, increment);
    EXPECT_EQ(kept.read(t.app).seen, std::vector<int> { 1 });
    EXPECT_EQ(kept.read(t.app).notifications, 2);
}

TEST(Entity, SubscriptionsMayEndThemselvesWhileBeingCalled) {
    test::TestApp t;
    auto counter = t.app.new_entity<Counter>([] { return Counter {}; });
    int calls = 0;
    // Optional and declared ahead of the callback, so that the callback can capture it by
    // reference and destroy its own subscription while it is being called. The second update then
    // finds no subscriber and calls stays at 1.
    std::optional<Subscription> once;
    once = t.app.subscribe<Changed>(counter, [&](const Entity<Counter>&, const Changed&, App&) {
        ++calls;
        once.reset();
    });
    counter.update(t.app, increment);
    counter.update(t.app, increment);
    EXPECT_EQ(calls, 1);
}

TEST(Entity, DeferRunsAfterTheCurrentUpdate) {
    test::TestApp t;
    auto counter = t.app.new_entity<Counter>([] { return Counter {}; });
    std::vector<std::string> order;
    counter.update(t.app, [&](Counter& c, Context<Counter>& cx) {
        // The deferred callback is handed the counter again when it runs, so it sees the 7 set
        // after it was queued and not the 0 from before. It runs before the outer update returns,
        // which keeps the captured order vector valid.
        cx.defer([&](Counter& c, Context<Counter>&) {
            order.push_back("deferred sees " + std::to_string(c.value));
        });
        c.value = 7;
        order.push_back("update");
    });
    EXPECT_EQ(order, (std::vector<std::string> { "update", "deferred sees 7" }));
}

TEST(Entity, ReleaseObserversSeeTheLastState) {
    test::TestApp t;
    std::optional<Entity<Counter>> counter = t.app.new_entity<Counter>([] { return Counter { 5 }; });
    int last = 0;
    // Detached because no handle is kept to hold the observer. The callback receives the counter
    // before it is destroyed, so its fields can still be read.
    t.app.observe_release(*counter, [&](Counter& c, App&) { last = c.value; }).detach();
    counter.reset();
    EXPECT_EQ(last, 5);
}

TEST(Entity, ListenersDoNothingOnceTheViewIsGone) {
    test::TestApp t;
    std::optional<Entity<Counter>> view = t.app.new_entity<Counter>([] { return Counter {}; });
    // The listener is stored outside the view and outlives it. It is given self at each call and
    // does not keep the view alive.
    std::function<void(const int&, Window&, App&)> listener =
        view->update(t.app, [](Counter&, Context<Counter>& cx) {
            return std::function<void(const int&, Window&, App&)>(cx.listener(
                [](Counter& self, const int& amount, Window&, Context<Counter>&) { self.value += amount; }));
        });
    auto handle = t.open_window();
    listener(3, t.window(handle), t.app);
    EXPECT_EQ(view->read(t.app).value, 3);
    view.reset();
    // There is no state left to check: the call passes by returning without touching the released
    // view.
    listener(3, t.window(handle), t.app);
}

TEST(Entity, EntitiesHoldingEachOtherAreFreedWithTheApp) {
    struct Node {
        std::optional<Entity<Node>> next;
    };
    test::TestApp t;
    auto a = t.app.new_entity<Node>([] { return Node {}; });
    auto b = t.app.new_entity<Node>([&] { return Node { a }; });
    // b already holds a strong handle to a, so this closes the cycle, and dropping the local
    // handles can't release either node.
    a.update(t.app, [&](Node& n, Context<Node>&) { n.next = b; });
    // The cycle keeps both alive while the app runs; ASan checks they go with the app.
    EXPECT_EQ(t.app.entity_count(), 2u);
}

TEST(EntityDeathTest, UpdatingAnEntityInsideItsOwnUpdateAborts) {
    test::TestApp t;
    auto counter = t.app.new_entity<Counter>([] { return Counter {}; });
    // The statement runs in a child process, so the abort ends only that process and the counter
    // here stays usable for the second check.
    EXPECT_DEATH(counter.update(t.app,
                                [&](Counter&, Context<Counter>& cx) {
                                    counter.update(cx, [](Counter& c, Context<Counter>&) { ++c.value; });
                                }),
                 "already being updated");
    // Reading is refused as well as updating, because the running callback already holds the
    // counter by mutable reference.
    EXPECT_DEATH(counter.update(t.app, [&](Counter&, Context<Counter>& cx) { (void)counter.read(cx); }),
                 "already being updated");
}

struct Theme {
    int accent { 1 };
};

TEST(Globals, SetReadUpdateAndObserve) {
    test::TestApp t;
    EXPECT_FALSE(t.app.has_global<Theme>());
    EXPECT_EQ(t.app.try_global<Theme>(), nullptr);
    int changes = 0;
    // Counts changes made by either route: set_global makes it 1 and update_global makes it 2.
    // After the reset, setting accent to 9 is no longer seen.
    Subscription observer = t.app.observe_global<Theme>([&](App&) { ++changes; });
    t.app.set_global(Theme { 2 });
    EXPECT_TRUE(t.app.has_global<Theme>());
    EXPECT_EQ(t.app.global<Theme>().accent, 2);
    // The callback's value is returned here too: 2 doubled is 4, which is also what stays stored.
    int doubled = t.app.update_global<Theme>([](Theme& theme, App&) { return theme.accent *= 2; });
    EXPECT_EQ(doubled, 4);
    EXPECT_EQ(t.app.try_global<Theme>()->accent, 4);
    EXPECT_EQ(changes, 2);
    observer.reset();
    t.app.set_global(Theme { 9 });
    EXPECT_EQ(changes, 2);

    struct Registry {
        std::vector<int> items;
    };
    // Creates the global on first use and returns the same one afterwards, so the two items add up
    // in one vector.
    t.app.default_global<Registry>().items.push_back(1);
    t.app.default_global<Registry>().items.push_back(2);
    EXPECT_EQ(t.app.global<Registry>().items.size(), 2u);
}

TEST(GlobalsDeathTest, AMissingGlobalIsAProgrammingError) {
    test::TestApp t;
    // Code that can't be sure a global is set has to ask with has_global or try_global, since this
    // accessor aborts.
    EXPECT_DEATH(t.app.global<Theme>(), "no global");
}

} // namespace
} // namespace ui
