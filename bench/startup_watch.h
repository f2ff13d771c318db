#pragma once

// Watching a program start from the outside, for startup_bench: a virtual X server of the
// bench's own, a program launched on it, and the moment its window first shows drawn pixels.
// Nothing in the watched program takes part, so the real app runs exactly as a user starts it.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

using Display = struct _XDisplay;

namespace bench {

// An Xvfb that picks a free display number itself (-displayfd) and has a plain black root,
// so an undrawn window reads as one colour. Stopped when destroyed.
class VirtualServer {
public:
    // None, after a message on standard error, when the server does not start.
    static std::optional<VirtualServer> start();
    VirtualServer(VirtualServer&& other) noexcept;
    VirtualServer& operator=(VirtualServer&&) = delete;
    ~VirtualServer();

    const std::string& display_name() const { return m_name; }
    Display* display() const { return m_display; }

private:
    VirtualServer(pid_t pid, std::string name, Display* display)
        : m_pid(pid), m_name(std::move(name)), m_display(display) {}

    pid_t m_pid { -1 };
    std::string m_name;
    Display* m_display { nullptr };
};

// A private D-Bus session bus, as a desktop session has: without one, libraries that look for
// the secret service would autolaunch a bus per start that outlives the program. Stopped when
// destroyed; the services it started end with it. The bus and the services it starts run with
// `environment`.
class SessionBus {
public:
    static std::optional<SessionBus> start(const std::map<std::string, std::string>& environment);
    SessionBus(SessionBus&& other) noexcept;
    SessionBus& operator=(SessionBus&&) = delete;
    ~SessionBus();

    const std::string& address() const { return m_address; }

private:
    SessionBus(pid_t pid, std::string address) : m_pid(pid), m_address(std::move(address)) {}

    pid_t m_pid { -1 };
    std::string m_address;
};

// From here on SIGINT, SIGTERM and SIGHUP only set a flag that the waits here check, so the
// bench ends through its normal exit path: its servers stopped, its scratch folder removed.
void catch_interrupts();
bool interrupted();

struct StartMeasure {
    std::chrono::duration<double, std::milli> first_frame { 0 };
    // From /proc/<pid>/status right after the first frame, in MiB.
    double resident_mib { 0 };
    double peak_resident_mib { 0 };
};

// Starts `program` with exactly `environment`, waits until one of its top-level windows shows
// more than one colour, reads its memory and kills it. None, after a message naming the
// program and the end of its output, when it exits or shows nothing within `limit`; none also
// when the bench is interrupted.
std::optional<StartMeasure> measure_start(VirtualServer& server, const std::string& program,
                                          const std::map<std::string, std::string>& environment,
                                          const std::string& log_file,
                                          std::chrono::seconds limit = std::chrono::seconds(30));

} // namespace bench
