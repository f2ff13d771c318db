// Pings: setting, clearing, acknowledging, falling due, and the local-midnight boundaries
// across daylight-saving changes.

#include <cstdlib>
#include <ctime>

#include "core/store/tests/store_fixture.h"

namespace quenza::store::testing {
namespace {

// Exercises how a store moves a task from having a ping time to being pinged and back, and how
// next_ping_boundary picks a local midnight. The fixture tests set a time with ping_many, let
// reconcile_pings turn a time that has come into pinged, and take that away with acknowledge_ping
// or clear_pings_many. Some compare the undo stack's size before and after, because a call that
// changes nothing must leave no step. The boundary test uses no store and depends on the process
// time zone, which TimeZone swaps and puts back.
class Pings : public StoreTest {};

TEST_F(Pings, PingingSkipsCompletedTasksAndRefusesNegativeTimes) {
    auto open = create("open");
    auto done = create("done");
    EXPECT_OK(store().toggle_many({ done }));
    // A selection may mix open and completed tasks: the call succeeds, the open one gets 500 and
    // the completed one is passed over.
    EXPECT_OK(store().ping_many({ open, done }, 500));
    EXPECT_EQ(task(open).ping_at, 500);
    EXPECT_FALSE(task(open).pinged);
    EXPECT_FALSE(task(done).ping_at);
    // No time means now: the task is pinged at once and its pending 500 is dropped, so the two
    // states do not overlap here.
    EXPECT_OK(store().ping_many({ open }, std::nullopt));
    EXPECT_TRUE(task(open).pinged);
    EXPECT_FALSE(task(open).ping_at);
    auto depth = store().undo_stack().size();
    EXPECT_FAILS_WITH(store().ping_many({ open }, -1), "Invalid ping timestamp");
    EXPECT_EQ(store().undo_stack().size(), depth);
    EXPECT_OK(store().clear_pings_many({ open, done }));
    EXPECT_FALSE(task(open).pinged);
}

TEST_F(Pings, AcknowledgingKeepsTheTimeAndRecordsAStepOnlyWhenDue) {
    auto id = create("due");
    auto depth = store().undo_stack().size();
    // Neither a task that is not pinged nor an id that does not exist is an error here, and
    // neither adds an undo step.
    EXPECT_OK(store().acknowledge_ping(id));
    EXPECT_OK(store().acknowledge_ping(999));
    EXPECT_EQ(store().undo_stack().size(), depth);
    EXPECT_OK(store().ping_many({ id }, 100));
    EXPECT_OK(store().reconcile_pings(100));
    EXPECT_TRUE(task(id).pinged);
    EXPECT_OK(store().acknowledge_ping(id));
    EXPECT_FALSE(task(id).pinged);
    // Three steps: setting the time, falling due in reconcile_pings, and the acknowledgement that
    // had something to clear.
    EXPECT_EQ(store().undo_stack().size(), depth + 3);
}

TEST_F(Pings, ReconcileMakesDueTasksInOneStepAndWaitsForTrashedProjects) {
    auto home = create_project("Home");
    auto exactly = create("exactly now");
    auto later = create("one second later");
    auto also = create("also due");
    auto in_trashed = create("in trashed project", home);
    // Due means at or before the given time: with 1000 passed to reconcile_pings, a ping at 1000
    // fires and one at 1001 waits.
    EXPECT_OK(store().ping_many({ exactly, also, in_trashed }, 1000));
    EXPECT_OK(store().ping_many({ later }, 1001));
    EXPECT_OK(store().delete_project(home));
    auto depth = store().undo_stack().size();
    EXPECT_OK(store().reconcile_pings(1000));
    EXPECT_TRUE(task(exactly).pinged);
    EXPECT_TRUE(task(also).pinged);
    EXPECT_FALSE(task(later).pinged);
    EXPECT_FALSE(task(in_trashed).pinged);
    EXPECT_EQ(store().undo_stack().size(), depth + 1);
    EXPECT_OK(store().restore_trash({}, { home }));
    // The same time is passed again, so the restored project is the only reason the waiting ping
    // now fires; its time was kept while the project was in the trash.
    EXPECT_OK(store().reconcile_pings(1000));
    EXPECT_TRUE(task(in_trashed).pinged);
}

// Sets the process time zone for one test.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The old value is copied into a string before setenv, since the pointer from getenv may
        // not survive a change to the environment.
        if (auto* old = std::getenv("TZ")) {
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        // An unset TZ and an empty one mean different things to the C library, so a variable that
        // was absent is removed, not set to "".
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

// Unix seconds of a local wall time, for writing cases readably; the first match wins.
std::int64_t local(int year, int month, int day, int hour, int minute) {
    std::tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A negative value makes mktime work out from the zone whether daylight saving applies; 0
    // would read summer times as standard time. The zone is the current one, so a TimeZone must be
    // alive during the call.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

TEST(PingBoundary, LocalMidnightAcrossClockChanges) {
    struct Case {
        const char* zone;
        std::int64_t now;
        bool next_week;
        std::int64_t expected;
        const char* why;
    };
    std::vector<Case> cases;
    {
        // The block ends this zone before the loop sets its own, so the local() values are worked
        // out under Berlin time and the previous setting is back afterwards.
        TimeZone zone("Europe/Berlin");
        cases.push_back({ "Europe/Berlin", local(2024, 3, 12, 23, 59), false, local(2024, 3, 13, 0, 0),
                          "23:59 gives the midnight one minute later" });
        // 2024-03-11 is a Monday, 2024-03-17 a Sunday.
        cases.push_back({ "Europe/Berlin", local(2024, 3, 11, 9, 0), true, local(2024, 3, 18, 0, 0),
                          "from a Monday the next Monday is seven days away" });
        cases.push_back({ "Europe/Berlin", local(2024, 3, 17, 9, 0), true, local(2024, 3, 18, 0, 0),
                          "from a Sunday it is the next day" });
        cases.push_back({ "Europe/Berlin", local(2024, 3, 30, 12, 0), false, local(2024, 3, 31, 0, 0),
                          "a change later that night does not move midnight" });
    }
    // São Paulo jumped from 00:00 to 01:00 on 2018-11-04.
    cases.push_back({ "America/Sao_Paulo", 1541214000 /* 2018-11-03 00:00 -03 */, false,
                      1541300400 /* 2018-11-04 01:00 -02 */, "midnight in a gap gives 01:00" });
    // Havana fell back from 01:00 to 00:00 on 2018-11-04, so that midnight happened twice.
    cases.push_back({ "America/Havana", 1541217600 /* 2018-11-03 00:00 -04 */, false,
                      1541304000 /* 2018-11-04 00:00 -04, the first */,
                      "a repeated midnight gives the earlier" });

    for (auto& test : cases) {
        // Lives for one pass of the loop, so each case runs in its own zone and the earlier
        // setting returns before the next.
        TimeZone zone(test.zone);
        EXPECT_EQ(next_ping_boundary(test.now, test.next_week), test.expected)
            << test.zone << ": " << test.why;
    }
}

} // namespace
} // namespace quenza::store::testing
