// "Tomorrow" and "Next week": local midnight of a later date in the system time zone.
// The C library resolves local times; each candidate is verified by converting back, so
// times that a clock change skips or repeats are recognised.

#include <chrono>
#include <ctime>
#include <set>

#include "core/store/store.h"

namespace quenza::store {

namespace {

using namespace std::chrono;

std::optional<std::tm> local_time(std::int64_t unix_seconds) {
    auto t = static_cast<std::time_t>(unix_seconds);
    std::tm tm {};
    if (!localtime_r(&t, &tm)) {
        return std::nullopt;
    }
    return tm;
}

std::optional<std::int64_t> utc_offset(std::int64_t unix_seconds) {
    auto tm = local_time(unix_seconds);
    if (!tm) {
        return std::nullopt;
    }
    return tm->tm_gmtoff;
}

// The earliest moment whose local time is `date` at `minute_of_day`, or none when the
// clock skips it. Every offset the zone uses around that day is tried and checked.
std::optional<std::int64_t> resolve(year_month_day date, int minute_of_day) {
    auto naive = sys_days(date).time_since_epoch() / seconds(1) + std::int64_t(minute_of_day) * 60;
    std::set<std::int64_t> offsets;
    for (auto probe : { naive - 86400, naive, naive + 86400 }) {
        if (auto offset = utc_offset(probe)) {
            offsets.insert(*offset);
        }
    }
    std::optional<std::int64_t> best;
    for (auto offset : offsets) {
        auto candidate = naive - offset;
        auto tm = local_time(candidate);
        if (!tm) {
            continue;
        }
        bool same = tm->tm_year + 1900 == int(date.year()) && tm->tm_mon + 1 == int(unsigned(date.month())) &&
                    tm->tm_mday == int(unsigned(date.day())) &&
                    tm->tm_hour * 60 + tm->tm_min == minute_of_day && tm->tm_sec == 0;
        if (same && (!best || candidate < *best)) {
            best = candidate;
        }
    }
    return best;
}

} // namespace

std::optional<std::int64_t> next_ping_boundary(std::int64_t now, bool next_week) {
    auto tm = local_time(now);
    if (!tm) {
        return std::nullopt;
    }
    year_month_day today { year(tm->tm_year + 1900), month(unsigned(tm->tm_mon + 1)),
                           day(unsigned(tm->tm_mday)) };
    // Monday is 0, Sunday 6: from a Monday the next Monday is 7 days away, from a Sunday 1.
    auto weekday_from_monday = (weekday(sys_days(today)).c_encoding() + 6) % 7;
    int days_ahead = next_week ? 7 - int(weekday_from_monday) : 1;
    year_month_day target { sys_days(today) + days(days_ahead) };
    if (!target.ok()) {
        return std::nullopt;
    }
    // Midnight, or the first minute that exists after it; 48 hours covers any zone change.
    for (int minute = 0; minute < 2 * 24 * 60; ++minute) {
        auto day_offset = minute / (24 * 60);
        year_month_day date { sys_days(target) + days(day_offset) };
        if (auto moment = resolve(date, minute % (24 * 60))) {
            return moment;
        }
    }
    return std::nullopt;
}

} // namespace quenza::store
