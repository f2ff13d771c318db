#pragma once

// The console reporter every benchmark program uses: it prints Google Benchmark's usual table
// and remembers each benchmark's adjusted real and thread CPU time per iteration, so that `main` can end the
// output with one `goal ...` line per performance goal.

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class GoalReporter : public benchmark::ConsoleReporter {
public:
    // Plain text, so that the goal lines after it read cleanly in logs.
    GoalReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
                m_cpu_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // In the benchmark's own time unit; none when it didn't run or failed.
    std::optional<double> time(const std::string& name) const {
        auto it = m_times.find(name);
        return it == m_times.end() ? std::nullopt : std::optional(it->second);
    }

    // The CPU time of the benchmark's thread per iteration, in the same unit: what a fixed
    // threshold compares against, since wall time on a loaded machine mostly measures waiting.
    std::optional<double> cpu_time(const std::string& name) const {
        auto it = m_cpu_times.find(name);
        return it == m_cpu_times.end() ? std::nullopt : std::optional(it->second);
    }

    // `time(numerator) / time(denominator)`, or none when either is missing.
    std::optional<double> ratio(const std::string& numerator, const std::string& denominator) const {
        auto top = time(numerator);
        auto bottom = time(denominator);
        if (!top || !bottom || *bottom <= 0) {
            return std::nullopt;
        }
        return *top / *bottom;
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_cpu_times;
};

// "goal <name>: <measured><unit> (target <op> <target><unit>) ok|MISSED"; a missing measurement
// is a miss.
inline void print_goal(const char* name, std::optional<double> measured, const char* unit, const char* op,
                       double target) {
    bool ok = false;
    if (measured) {
        std::string comparison = op;
        ok = comparison == "<"    ? *measured < target
             : comparison == "<=" ? *measured <= target
             : comparison == ">=" ? *measured >= target
                                  : *measured > target;
    }
    std::printf("goal %s: %.2f%s (target %s %g%s) %s\n", name, measured.value_or(-1), unit, op, target, unit,
                ok ? "ok" : "MISSED");
}

} // namespace bench
