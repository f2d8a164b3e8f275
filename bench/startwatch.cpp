// Starts a program and reports how long it took until its first top-level
// window was mapped on the X server, then until it first answered (a
// window manager's ping, where the window takes one), and its peak memory a
// second later, with what the memory held then: its own, files mapped and
// memory shared with the X server (the window's surface).
//
//     startwatch [--settle-ms N] PROGRAM [ARGS...]
//
// The watcher listens for MapNotify on the root window before the program
// starts, so the figure has no polling delay and costs the program nothing
// while it starts. Meant for a private X server where nothing else maps
// windows. The peak, and the files the program holds open, are read N
// milliseconds after the window appeared (1000 unless told; 0 skips them).

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The files the program holds open.
long handles(pid_t pid) {
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!dir)
        return 0;
    long count = 0;
    while (const dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

// The peak (what `time -f %M` reports once a program ends) and the parts of
// the memory resident now, in KiB, as the kernel counts them.
struct Memory {
    long peak = 0;
    long anonymous = 0;
    long files = 0;
    long shared = 0;
};

Memory memoryOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    Memory memory;
    const std::pair<const char*, long*> fields[] = {{"VmHWM:", &memory.peak},
                                                    {"RssAnon:", &memory.anonymous},
                                                    {"RssFile:", &memory.files},
                                                    {"RssShmem:", &memory.shared}};
    std::string line;
    while (std::getline(status, line))
        for (const auto& [name, value] : fields)
            if (line.rfind(name, 0) == 0)
                *value = std::strtol(line.c_str() + std::strlen(name), nullptr, 10);
    return memory;
}

// Waits for an event that `wanted` accepts. False on timeout, a lost
// connection, or when the program ends first.
template <class Wanted>
bool waitFor(xcb_connection_t* c, pid_t pid, std::chrono::milliseconds timeout,
             const Wanted& wanted) {
    const auto deadline = Clock::now() + timeout;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
            if (wanted(raw))
                return true;
        }
        if (xcb_connection_has_error(c))
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || waitpid(pid, nullptr, WNOHANG) == pid)
            return false;
        // Wakes now and then to notice a program that ended without a window.
        const int waitMs = static_cast<int>(std::min<long long>(left.count(), 50));
        if (poll(&fd, 1, waitMs) < 0 && errno != EINTR)
            return false;
    }
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
}

// Whether the window says it answers pings. Under a window manager the
// window mapped first is the manager's frame, which does not.
bool takesPings(xcb_connection_t* c, xcb_window_t window, xcb_atom_t protocols, xcb_atom_t ping) {
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, ping) != atoms + count;
}

} // namespace

int main(int argc, char* argv[]) {
    int first = 1;
    long settleMs = 1000;
    if (argc > 2 && std::strcmp(argv[1], "--settle-ms") == 0) {
        settleMs = std::strtol(argv[2], nullptr, 10);
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: startwatch [--settle-ms N] PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startwatch: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Maps of its children, and the pings a program sends back to it.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror("startwatch: exec");
        _exit(127);
    }
    if (pid < 0) {
        std::perror("startwatch: fork");
        return 2;
    }

    // The first window a window manager would manage (override-redirect
    // pop-ups do not count) mapped on the server.
    xcb_window_t window = XCB_NONE;
    const bool shown = waitFor(c, pid, std::chrono::seconds(30), [&](xcb_generic_event_t* e) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if ((e->response_type & 0x7f) != XCB_MAP_NOTIFY || map->override_redirect)
            return false;
        window = map->window;
        return true;
    });
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Then the first time the program answers: a window manager's ping,
    // which its event loop sends back to the root window, so a start that
    // shows its window and then works on before the loop runs is seen.
    double answeredMs = -1;
    const xcb_atom_t protocols = shown ? atom(c, "WM_PROTOCOLS") : XCB_NONE;
    const xcb_atom_t ping = shown ? atom(c, "_NET_WM_PING") : XCB_NONE;
    if (shown && takesPings(c, window, protocols, ping)) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = ping;
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = window;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
        if (waitFor(c, pid, std::chrono::seconds(60), [&](xcb_generic_event_t* e) {
                const auto* reply = reinterpret_cast<xcb_client_message_event_t*>(e);
                return (e->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                       reply->type == protocols && reply->data.data32[0] == ping &&
                       reply->data.data32[2] == window;
            }))
            answeredMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    Memory memory;
    long open = 0;
    if (shown && settleMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        memory = memoryOf(pid);
        open = handles(pid);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    if (!shown) {
        std::fprintf(stderr, "startwatch: no window from %s\n", argv[first]);
        return 1;
    }
    std::printf("shown_ms %.2f\nanswered_ms %.2f\npeak_kib %ld\nanonymous_kib %ld\nfiles_kib "
                "%ld\nshared_kib %ld\nhandles %ld\n",
                ms, answeredMs, memory.peak, memory.anonymous, memory.files, memory.shared, open);
    return 0;
}
