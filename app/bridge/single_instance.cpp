/*
 * Carries one-line requests between a second start and the running app over a Unix socket. The
 * sender connects, writes a callback URL or the raise word, and reads the answer; the listener
 * accepts on its own thread, one connection at a time, checks the peer's user and the text, and
 * passes the request to a handler. Requests that arrive before their handler is set are held until
 * `set_handlers` delivers them. The destructor wakes the thread through a pipe, joins it, then
 * removes the socket file.
 */
#include "app/bridge/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace quenza::bridge {

namespace {

constexpr std::string_view callback_prefix = "quenza://oauth/callback";
// The whole request to come to the front: it carries nothing else.
constexpr std::string_view raise_request = "raise";
// Counts the bytes of the URL without the line feed: 8192 pass, 8193 are refused.
constexpr size_t max_url_len = 8192;
// Longer than the listener's 2 seconds, so a sender queued behind one silent client can still get
// its answer.
constexpr int reply_timeout_seconds = 5;
constexpr int request_timeout_seconds = 2;

std::string errno_text(int error) {
    return std::strerror(error);
}

// A path must leave room for its NUL: `sun_path` holds 108 bytes on Linux, so 107 characters fit.
// An empty path is refused as well.
base::Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        return base::fail("The socket path {} is too long.", text);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The limit holds for each single send or recv, not for the whole exchange. A call that runs out
// of time fails, and `read_line` and `write_all` treat that like a lost connection.
void set_timeout(int fd, int seconds) {
    timeval timeout { seconds, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

bool peer_is_this_user(int fd) {
    ucred credentials {};
    socklen_t len = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &len) != 0) {
        return false;
    }
    return credentials.uid == geteuid();
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE would by
        // default end the process. A short write leaves the rest for the next round.
        ssize_t written = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Reads one line (without its line feed) of at most `limit` bytes; none on a timeout, a
// closed connection before the line ends, or a longer line.
std::optional<std::string> read_line(int fd, size_t limit) {
    std::string line;
    char buffer[512];
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        std::string_view piece(buffer, static_cast<size_t>(got));
        size_t end = piece.find('\n');
        // `end` is npos while no line feed has come, and substr then takes the whole piece. Bytes
        // after a line feed in the same piece are dropped, so a connection carries one line.
        line.append(piece.substr(0, end));
        if (line.size() > limit) {
            return std::nullopt;
        }
        if (end != std::string_view::npos) {
            return line;
        }
    }
}

// Connects to the socket at `address`; the errno of a failure otherwise.
std::expected<int, int> connect_to(const sockaddr_un& address) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::unexpected(errno);
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        int error = errno;
        close(fd);
        return std::unexpected(error);
    }
    return fd;
}

// A private folder must be a real folder of this user that nobody else can enter.
base::Result<void> check_private_folder(const std::filesystem::path& folder) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        return base::fail("Could not read {}: {}", folder.native(), errno_text(errno));
    }
    // lstat does not follow links, so a link to a folder fails S_ISDIR. The mask takes the group
    // and other bits: 0700 passes, 0750 leaves 050 and fails.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        return base::fail("The folder {} is not private to this user.", folder.native());
    }
    return {};
}

} // namespace

bool is_sign_in_callback(std::string_view url) {
    if (url.size() > max_url_len || !url.starts_with(callback_prefix)) {
        return false;
    }
    std::string_view rest = url.substr(callback_prefix.size());
    if (!rest.empty() && rest.front() != '?' && rest.front() != '#') {
        return false;
    }
    for (char c : url) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// The default database keeps a fixed name; another one gets its name from its key, so starts on
// the same database meet at one socket.
std::string instance_socket_name(const std::filesystem::path& key, const std::filesystem::path& default_key) {
    if (key == default_key) {
        return std::string(default_socket_name);
    }
    // FNV-1a: the same name in every build, short enough for a socket address.
    uint64_t hash = 0xcbf29ce484222325;
    for (char c : key.native()) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    }
    return fmt::format("com.ostrel.thequenza-{:016x}.socket", hash);
}

base::Result<std::filesystem::path> instance_socket_path(std::optional<std::string> runtime_dir,
                                                         std::string_view name) {
    // A runtime folder that is missing, relative or not private is passed over without an error;
    // the folder under /tmp takes its place.
    if (runtime_dir && !runtime_dir->empty() && std::filesystem::path(*runtime_dir).is_absolute()) {
        std::filesystem::path folder(*runtime_dir);
        if (check_private_folder(folder)) {
            return folder / name;
        }
    }
    std::filesystem::path folder = fmt::format("/tmp/quenza-{}", geteuid());
    // An existing folder is accepted here and judged by the check that follows, since in /tmp
    // another user may have made it.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return base::fail("Could not create {}: {}", folder.native(), errno_text(errno));
    }
    if (auto checked = check_private_folder(folder); !checked) {
        return std::unexpected(checked.error());
    }
    return folder / name;
}

base::Result<std::unique_ptr<InstanceListener>>
InstanceListener::listen(const std::filesystem::path& path, UrlHandler on_url, RaiseHandler on_raise) {
    auto address = socket_address(path);
    if (!address) {
        return std::unexpected(address.error());
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return base::fail("Could not make a socket: {}", errno_text(errno));
    }
    auto bind_socket = [&] {
        // Nobody else may connect: the socket is made with no rights for group and others.
        mode_t old_mask = umask(077);
        int result = bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
        // umask belongs to the whole process, so it is restored straight after bind; errno is kept
        // for the caller, which tells EADDRINUSE from the rest.
        int error = errno;
        umask(old_mask);
        errno = error;
        return result;
    };
    // bind also fails with EADDRINUSE when just the file exists, so connecting decides whether an
    // app listens there.
    if (bind_socket() != 0) {
        int error = errno;
        if (error != EADDRINUSE) {
            close(fd);
            return base::fail("Could not listen on {}: {}", path.native(), errno_text(error));
        }
        auto probe = connect_to(*address);
        if (probe) {
            close(*probe);
            close(fd);
            return base::fail("The Quenza is already running.");
        }
        // Nobody answers: a socket file left behind by a crash. Replace it, but only a socket
        // of this user's.
        struct stat info {};
        // The tests run left to right and stop at the first failure: the file is removed only
        // after it has proved to be this user's socket, and bind is tried again only after the
        // removal.
        if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != geteuid() ||
            unlink(path.c_str()) != 0 || bind_socket() != 0) {
            close(fd);
            return base::fail("Could not listen on {}: the file is in the way.", path.native());
        }
    }
    chmod(path.c_str(), 0600);
    // The file exists since bind, so a failure here removes it again.
    if (::listen(fd, 8) != 0) {
        int error = errno;
        close(fd);
        unlink(path.c_str());
        return base::fail("Could not listen on {}: {}", path.native(), errno_text(error));
    }
    return std::unique_ptr<InstanceListener>(
        new InstanceListener(path, fd, std::move(on_url), std::move(on_raise)));
}

InstanceListener::InstanceListener(std::filesystem::path path, int fd, UrlHandler on_url,
                                   RaiseHandler on_raise)
    : m_path(std::move(path)), m_fd(fd), m_on_url(std::move(on_url)), m_on_raise(std::move(on_raise)) {
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        base::fatal("Could not make the listener's wake-up pipe.");
    }
    m_thread = std::thread([this] { serve(); });
}

// Joining before closing keeps the thread from polling descriptors that are gone. A connection
// being handled is finished first, so this can wait on its timeouts.
InstanceListener::~InstanceListener() {
    char byte = 0;
    while (write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    close(m_fd);
    close(m_wake[0]);
    close(m_wake[1]);
    unlink(m_path.c_str());
}

void InstanceListener::serve() {
    for (;;) {
        pollfd fds[2] = { { m_fd, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked before the socket, so a shutdown takes no further connection.
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            int connection = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                handle(connection);
                close(connection);
            }
        }
    }
}

void InstanceListener::handle(int connection) {
    // Another user's program gets no answer at all.
    if (!peer_is_this_user(connection)) {
        return;
    }
    set_timeout(connection, request_timeout_seconds);
    std::optional<std::string> url = read_line(connection, max_url_len);
    bool raise = url && *url == raise_request;
    if (!raise && (!url || !is_sign_in_callback(*url))) {
        write_all(connection, "refused\n");
        return;
    }
    // Passed on before the answer: a start that hears "ok" ends, its request delivered.
    {
        // Held during the handler call, so `set_handlers` cannot swap the handlers meanwhile. The
        // handler runs on the listener's thread here, but on the caller's thread when
        // `set_handlers` delivers.
        std::lock_guard lock(m_mutex);
        if (raise && m_on_raise) {
            m_on_raise();
        } else if (raise) {
            // A flag is enough: several raises before the handler is set amount to one.
            m_held_raise = true;
        } else if (m_on_url) {
            m_on_url(std::move(*url));
        } else {
            m_held_urls.push_back(std::move(*url));
        }
    }
    write_all(connection, "ok\n");
}

void InstanceListener::set_handlers(UrlHandler on_url, RaiseHandler on_raise) {
    std::lock_guard lock(m_mutex);
    m_on_url = std::move(on_url);
    m_on_raise = std::move(on_raise);
    if (m_on_url) {
        // The held list is emptied before the loop, so each URL is delivered once. Without a URL
        // handler they stay held.
        for (std::string& url : std::exchange(m_held_urls, {})) {
            m_on_url(std::move(url));
        }
    }
    if (m_on_raise && std::exchange(m_held_raise, false)) {
        m_on_raise();
    }
}

namespace {

// Sends one request line and reads the answer.
Handover send_request(const std::filesystem::path& path, std::string_view request) {
    auto address = socket_address(path);
    if (!address) {
        return Handover::NoInstance;
    }
    auto fd = connect_to(*address);
    if (!fd) {
        // ENOENT means no socket file, ECONNREFUSED a file nobody listens on. Another error, such
        // as EACCES, may hide a live app and counts as Refused.
        return fd.error() == ENOENT || fd.error() == ECONNREFUSED ? Handover::NoInstance : Handover::Refused;
    }
    // A callback carries a sign-in code: hand it only to an instance of this user's.
    Handover result = Handover::Refused;
    if (peer_is_this_user(*fd) && request.find('\n') == std::string_view::npos) {
        set_timeout(*fd, reply_timeout_seconds);
        if (write_all(*fd, std::string(request) + "\n")) {
            auto reply = read_line(*fd, 64);
            if (reply && *reply == "ok") {
                result = Handover::Accepted;
            }
        }
    }
    close(*fd);
    return result;
}

} // namespace

Handover hand_over_url(const std::filesystem::path& path, std::string_view url) {
    // This text would be read as a request to come forward, not as a URL.
    if (url == raise_request) {
        return Handover::Refused;
    }
    return send_request(path, url);
}

Handover ask_to_come_forward(const std::filesystem::path& path) {
    return send_request(path, raise_request);
}

} // namespace quenza::bridge
