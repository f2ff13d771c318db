/*
 * Launches a program on a virtual X display and polls that display until a window of the program
 * shows more than one colour, then reads its memory use from /proc. The X server and the session
 * bus are started through one helper that waits for the address each writes to a pipe, and their
 * destructors stop them. A measurement finds windows by the process id they carry, kills the
 * program's group and waits for its windows to go, so measurements on one display must run one
 * after another. Signals only set a flag, which the polling loop reads so that an interrupt still
 * reaches the cleanup.
 */
#include "bench/startup_watch.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Written by a signal handler, hence this type.
volatile std::sig_atomic_t interrupt_flag = 0;

// A window can vanish between listing and reading it; Xlib's default handler would exit.
int ignore_x_error(Display*, XErrorEvent*) {
    // Xlib ignores the value. The failed call still reports failure to its caller, which is where
    // a vanished window is handled.
    return 0;
}

// Argument and environment vectors for posix_spawn, kept alive with their strings.
class CStrings {
public:
    // The pointers are taken only after the strings have reached their final place. m_strings must
    // not change afterwards, and the object must outlive the spawn that uses data().
    explicit CStrings(std::vector<std::string> strings) : m_strings(std::move(strings)) {
        for (std::string& s : m_strings) {
            m_pointers.push_back(s.data());
        }
        // posix_spawn finds the end of either vector by this null.
        m_pointers.push_back(nullptr);
    }
    char** data() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

std::vector<std::string> environment_strings(const std::map<std::string, std::string>& environment) {
    std::vector<std::string> variables;
    for (const auto& [name, value] : environment) {
        variables.push_back(name + "=" + value);
    }
    return variables;
}

// Standard input from /dev/null, both outputs to `output`. A measured program gets a process
// group of its own, so that a kill reaches anything it started; the servers stay in the bench's,
// so that an interrupt of the bench ends them too.
pid_t spawn(std::vector<std::string> arguments, char** environment, int output, bool own_group) {
    CStrings argv(std::move(arguments));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates do not inherit close-on-exec, so the child keeps its outputs although
    // `output` itself closes.
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group numbered like the child's pid, which is what lets stop()
        // address it as -pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. The program is looked up in PATH
    // when its name has no slash.
    int failed = posix_spawnp(&pid, argv.data()[0], &actions, &attributes, argv.data(), environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", argv.data()[0], std::strerror(failed));
        return -1;
    }
    return pid;
}

// `group` may be true only for a process spawned with a group of its own. The wait blocks until
// the process has ended and reaps it, so its pid must not be used afterwards.
void stop(pid_t pid, bool group) {
    kill(group ? -pid : pid, group ? SIGKILL : SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Starts a server that writes one line (its address) to a descriptor it is given, and waits
// for that line: the server is ready once it is written.
std::optional<std::pair<pid_t, std::string>>
start_reporting(const std::function<std::vector<std::string>(int fd)>& arguments,
                char** environment = environ) {
    int ends[2];
    // Both ends close on exec, so the server does not inherit the read end; the flag is then
    // lifted from the write end alone.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    // The write end stays open in the server.
    fcntl(ends[1], F_SETFD, 0);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = spawn(arguments(ends[1]), environment, quiet, false);
    close(quiet);
    // With the bench's copy closed, a server that dies early ends the read at once instead of
    // leaving it to the timeout.
    close(ends[1]);
    std::string line;
    if (pid > 0) {
        pollfd ready { ends[0], POLLIN, 0 };
        char c = 0;
        // The 30 seconds apply to each byte, not to the whole line. A newline, the end of the pipe
        // or a timeout ends the loop, and the newline is not kept: "99\n" gives "99".
        while (poll(&ready, 1, 30000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
    }
    close(ends[0]);
    if (line.empty()) {
        if (pid > 0) {
            stop(pid, false);
        }
        return std::nullopt;
    }
    return std::pair(pid, line);
}

// Empty when the window is gone, has no such property or holds it in another form.
std::optional<unsigned long> window_pid(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &remaining, &data) != Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<unsigned long> pid;
    if (type == XA_CARDINAL && format == 32 && count == 1) {
        // Xlib hands out 32-bit properties as an array of long, even where long has 64 bits.
        pid = *reinterpret_cast<unsigned long*>(data);
    }
    XFree(data);
    return pid;
}

// The top-level windows of `pid`, viewable ones only when asked.
std::vector<std::pair<Window, XWindowAttributes>> windows_of(Display* display, pid_t pid, bool viewable) {
    std::vector<std::pair<Window, XWindowAttributes>> found;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Only direct children of the root are looked at, which is where a program's windows are when
    // no window manager reparents them.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            (viewable && attributes.map_state != IsViewable)) {
            continue;
        }
        // A window without a pid gives an empty optional, which equals no number, so it is
        // skipped.
        if (window_pid(display, children[i]) == static_cast<unsigned long>(pid)) {
            found.emplace_back(children[i], attributes);
        }
    }
    XFree(children);
    return found;
}

// More than one colour: a drawn frame, where a window nothing was presented to reads as one.
bool shows_drawing(Display* display, Window window, const XWindowAttributes& attributes) {
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image) {
        return false;
    }
    bool drawn = false;
    // The top left pixel is the reference; one pixel that differs is enough.
    unsigned long first = XGetPixel(image, 0, 0);
    for (int y = 0; y < image->height && !drawn; ++y) {
        if (image->bits_per_pixel == 32) {
            // Reads the rows directly, as XGetPixel for each pixel would lengthen the time being
            // measured. Rows are stepped by bytes_per_line because they may be padded, and the
            // mask drops the top byte, which holds no colour: 0xff336699 and 0x00336699 count as
            // equal.
            auto* row = reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x) {
                if ((row[x] & 0xffffffu) != (first & 0xffffffu)) {
                    drawn = true;
                    break;
                }
            }
        } else {
            for (int x = 0; x < image->width && !drawn; ++x) {
                drawn = XGetPixel(image, x, y) != first;
            }
        }
    }
    XDestroyImage(image);
    return drawn;
}

// VmRSS and VmHWM, in MiB.
std::pair<double, double> memory_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    double resident = 0;
    double peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            // The kernel gives kB: "VmRSS: 51200 kB" becomes 50 MiB. stod skips the blanks and
            // stops at the unit. A missing line leaves 0.
            resident = std::stod(line.substr(6)) / 1024;
        } else if (line.starts_with("VmHWM:")) {
            peak = std::stod(line.substr(6)) / 1024;
        }
    }
    return { resident, peak };
}

void print_log_tail(const std::string& log_file) {
    std::ifstream log(log_file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    // Keeps the last 20 lines: of 35, those from index 15 on.
    size_t from = lines.size() > 20 ? lines.size() - 20 : 0;
    for (size_t i = from; i < lines.size(); ++i) {
        std::fprintf(stderr, "  %s\n", lines[i].c_str());
    }
}

} // namespace

// After this call a signal no longer ends the bench by itself, so long loops have to ask
// interrupted().
void catch_interrupts() {
    for (int signal : { SIGINT, SIGTERM, SIGHUP }) {
        std::signal(signal, [](int) { interrupt_flag = 1; });
    }
}

bool interrupted() {
    return interrupt_flag != 0;
}

std::optional<VirtualServer> VirtualServer::start() {
    // Xvfb picks a free display number and writes it to the descriptor; "99" becomes the name
    // ":99".
    auto server = start_reporting([](int fd) {
        return std::vector<std::string> { "Xvfb",      "-displayfd", std::to_string(fd),
                                          "-screen",   "0",          "1024x768x24",
                                          "-nolisten", "tcp",        "-br" };
    });
    std::string name = server ? ":" + server->second : "";
    Display* display = server ? XOpenDisplay(name.c_str()) : nullptr;
    if (!display) {
        std::fprintf(stderr, "startup_bench: the virtual X server (Xvfb) did not start\n");
        // The server may be running although the connection failed, and no object owns it yet.
        if (server) {
            stop(server->first, false);
        }
        return std::nullopt;
    }
    // The handler holds for the whole process, not just this display.
    XSetErrorHandler(ignore_x_error);
    return VirtualServer(server->first, name, display);
}

std::optional<SessionBus> SessionBus::start(const std::map<std::string, std::string>& environment) {
    CStrings envp(environment_strings(environment));
    auto bus = start_reporting(
        [](int fd) {
            // With --nofork the spawned pid stays the daemon's own, so that stop() reaches it.
            return std::vector<std::string> { "dbus-daemon", "--session", "--nofork", "--nopidfile",
                                              "--print-address=" + std::to_string(fd) };
        },
        envp.data());
    if (!bus) {
        std::fprintf(stderr, "startup_bench: the session bus (dbus-daemon) did not start\n");
        return std::nullopt;
    }
    return SessionBus(bus->first, bus->second);
}

// The source is left with pid -1, so its destructor does not stop the server that now belongs to
// the new object.
SessionBus::SessionBus(SessionBus&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_address(std::move(other.m_address)) {}

SessionBus::~SessionBus() {
    if (m_pid > 0) {
        stop(m_pid, false);
    }
}

VirtualServer::VirtualServer(VirtualServer&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_name(std::move(other.m_name)),
      m_display(std::exchange(other.m_display, nullptr)) {}

VirtualServer::~VirtualServer() {
    // The connection is left to end with the server: an interrupt of the bench may have ended
    // the server already, and a goodbye to it would then wait for an answer forever.
    if (m_pid > 0) {
        stop(m_pid, false);
    }
}

// Empty when the log cannot be opened, the program does not start or ends early, the limit passes
// or the bench is interrupted.
std::optional<StartMeasure> measure_start(VirtualServer& server, const std::string& program,
                                          const std::map<std::string, std::string>& environment,
                                          const std::string& log_file, std::chrono::seconds limit) {
    CStrings envp(environment_strings(environment));
    int log = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        std::fprintf(stderr, "startup_bench: cannot write %s\n", log_file.c_str());
        return std::nullopt;
    }
    Display* display = server.display();
    // Taken before the spawn, so that launching the process counts.
    Clock::time_point started = Clock::now();
    pid_t pid = spawn({ program }, envp.data(), log, true);
    close(log);
    if (pid < 0) {
        return std::nullopt;
    }

    std::optional<StartMeasure> measure;
    while (Clock::now() - started < limit && !interrupted()) {
        int status = 0;
        // This wait has already reaped the program, so the path returns without stop(), whose pid
        // would no longer be valid.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_bench: %s ended before it drew a frame; its output:\n",
                         program.c_str());
            print_log_tail(log_file);
            return std::nullopt;
        }
        bool drawn = false;
        for (const auto& [window, attributes] : windows_of(display, pid, true)) {
            drawn = drawn || shows_drawing(display, window, attributes);
        }
        if (drawn) {
            // The time is taken before /proc is read, so that the reading does not count. It
            // includes fetching and checking the window's image.
            measure = StartMeasure { .first_frame = Clock::now() - started };
            std::tie(measure->resident_mib, measure->peak_resident_mib) = memory_of(pid);
            break;
        }
        // The pause between looks can add a little over half a millisecond to the result.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    stop(pid, true);
    // An interrupt discards even a finished measurement.
    if (interrupted()) {
        return std::nullopt;
    }
    if (!measure) {
        std::fprintf(stderr, "startup_bench: %s showed no drawn window within %llds; its output:\n",
                     program.c_str(), static_cast<long long>(limit.count()));
        print_log_tail(log_file);
    }
    // The next start opens its window in the same place: wait until this one's are gone.
    for (int i = 0; i < 2000; ++i) {
        // The round trip lets the server catch up before the windows are listed. Unmapped ones
        // count too, and the wait gives up after 2000 tries, about two seconds or more.
        XSync(display, False);
        if (windows_of(display, pid, false).empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return measure;
}

} // namespace bench
