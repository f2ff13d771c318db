#include "velloc/auto_scroll.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/tests/test_app.h"

namespace velloc {
namespace {

using namespace std::chrono_literals;

TEST(AutoScroll, SpeedGrowsFromTheZoneBoundaryAndIsCapped) {
    // An area from y 100 to 300: zones below 116 and above 284.
    ui::Bounds<ui::Pixels> area { { ui::px(0), ui::px(100) }, { ui::px(50), ui::px(200) } };
    struct Case {
        float y;
        std::optional<float> speed;
    };
    const Case cases[] = {
        { 200, std::nullopt }, // the middle
        { 284, std::nullopt }, // exactly at the bottom zone's start
        { 116, std::nullopt }, // exactly at the top zone's end
        { 299, 20.125F },      // 1 px inside the bottom edge: 15 / 96 x 52 + 12
        { 290, 15.25F },       // 10 px above the bottom: 6 / 96 x 52 + 12
        { 110, -15.25F },      // the same distance below the top
        { 380, 64 },           // 96 px past the zone's start
        { 500, 64 },           // 200 px below the bottom edge
        { -500, -64 },
    };
    for (const Case& c : cases) {
        std::optional<float> speed = AutoScroll::compute_delta(area, c.y);
        ASSERT_EQ(speed.has_value(), c.speed.has_value()) << c.y;
        if (speed) {
            EXPECT_NEAR(*speed, *c.speed, 1e-4) << c.y;
        }
    }
    // Under 32 px high the bottom test wins.
    ui::Bounds<ui::Pixels> small { { ui::px(0), ui::px(0) }, { ui::px(50), ui::px(20) } };
    EXPECT_GT(*AutoScroll::compute_delta(small, 10), 0);
}

struct Owner {
    AutoScroll scroll;
    std::vector<float> ticks;
    bool keep_going { true };
};

TEST(AutoScroll, TicksEvery16MsUntilStoppedAndIdlesWithoutATask) {
    ui::test::TestApp t;
    auto owner = t.app.new_entity<Owner>([](ui::Context<Owner>&) { return Owner {}; });
    auto tick = [](Owner& o, float amount, ui::Context<Owner>&) {
        o.ticks.push_back(amount);
        return o.keep_going;
    };
    owner.update(t.app, [&](Owner& o, ui::Context<Owner>& cx) {
        o.scroll.stop();
        EXPECT_FALSE(o.scroll.delta().has_value());
        o.scroll.set(12.0F, cx, tick);
        EXPECT_TRUE(o.scroll.is_running());
    });
    t.platform.advance_clock(15ms);
    t.platform.run_until_parked();
    EXPECT_TRUE(owner.read(t.app).ticks.empty());
    t.platform.advance_clock(1ms);
    t.platform.run_until_parked();
    EXPECT_EQ(owner.read(t.app).ticks, std::vector<float> { 12 });
    // A new amount reaches the running task at its next tick.
    owner.update(t.app, [&](Owner& o, ui::Context<Owner>& cx) { o.scroll.set(30.0F, cx, tick); });
    t.platform.advance_clock(16ms);
    t.platform.run_until_parked();
    EXPECT_EQ(owner.read(t.app).ticks, (std::vector<float> { 12, 30 }));
    owner.update(t.app, [&](Owner& o, ui::Context<Owner>& cx) {
        o.scroll.last_position = ui::Point<ui::Pixels> { ui::px(1), ui::px(2) };
        o.scroll.set(std::nullopt, cx, tick);
        EXPECT_FALSE(o.scroll.is_running());
    });
    t.platform.advance_clock(100ms);
    t.platform.run_until_parked();
    EXPECT_EQ(owner.read(t.app).ticks.size(), 2u);
    owner.update(t.app, [&](Owner& o, ui::Context<Owner>& cx) {
        o.scroll.stop();
        EXPECT_FALSE(o.scroll.last_position.has_value());
        // A callback that answers false ends the task.
        o.keep_going = false;
        o.scroll.set(5.0F, cx, tick);
    });
    t.platform.advance_clock(64ms);
    t.platform.run_until_parked();
    EXPECT_EQ(owner.read(t.app).ticks.size(), 3u);
    EXPECT_FALSE(owner.read(t.app).scroll.is_running());
}

TEST(AutoScroll, AReleasedOwnerEndsItsTask) {
    ui::test::TestApp t;
    int ticks = 0;
    {
        auto owner = t.app.new_entity<Owner>([](ui::Context<Owner>&) { return Owner {}; });
        owner.update(t.app, [&](Owner& o, ui::Context<Owner>& cx) {
            o.scroll.set(12.0F, cx, [&](Owner&, float, ui::Context<Owner>&) { return ++ticks > 0; });
        });
    }
    t.platform.advance_clock(100ms);
    t.platform.run_until_parked();
    EXPECT_EQ(ticks, 0);
}

} // namespace
} // namespace velloc
