#include "platform/signalguard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace kovaterm {
namespace {

volatile sig_atomic_t quitFlag = 0;
volatile sig_atomic_t resizedFlag = 0;
volatile sig_atomic_t continuedFlag = 0;
int wakePipe[2] = {-1, -1};

// What an ending signal restores. Written before armed is set and not changed while it
// is, so the handler reads it whole.
volatile sig_atomic_t armed = 0;
char resetBytes[1024];
std::size_t resetLength = 0;
termios savedModes{};

constexpr int endingSignals[] = {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction previousActions[sizeof endingSignals / sizeof endingSignals[0]];

void wake() {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] auto written = write(wakePipe[1], &byte, 1); // full pipe: already awake
    errno = saved;
}

extern "C" void onQuit(int) {
    quitFlag = 1;
    wake();
}
extern "C" void onResize(int) {
    resizedFlag = 1;
    wake();
}
extern "C" void onContinue(int) {
    continuedFlag = 1;
    resizedFlag = 1; // the size may have changed while stopped
    wake();
}

extern "C" void onEndingSignal(int signal) {
    if (armed) {
        armed = 0;
        std::size_t done = 0;
        while (done < resetLength) {
            const ssize_t n = write(STDOUT_FILENO, resetBytes + done, resetLength - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
    }
    // Hand the signal on to what handled it before us (the default action, or a
    // sanitizer's report), raised again so that it is not lost when it came by kill(2):
    // it is blocked until this handler returns, then acts as if we had never caught it.
    for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i)
        if (endingSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    raise(signal);
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking call in progress ends at once
    sigaction(signal, &action, nullptr);
}

// As install, except that a signal ignored on entry stays ignored (a program started in
// the background by a shell without job control, or under nohup, is meant not to see
// Ctrl-C, Ctrl-\ or a hangup). previous receives the action found.
void installUnlessIgnored(int signal, void (*handler)(int), struct sigaction& previous) {
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) install(signal, handler);
}

void makePipe() {
    if (pipe(wakePipe) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
        return;
    }
    for (const int fd : wakePipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

void drainPipe() {
    char bytes[64];
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

bool take(volatile sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

} // namespace

void installSignalGuard() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    makePipe();
    struct sigaction found {};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        installUnlessIgnored(signal, onQuit, found);
    install(SIGWINCH, onResize);
    install(SIGCONT, onContinue);
    for (std::size_t i = 0; i < sizeof endingSignals / sizeof endingSignals[0]; ++i)
        installUnlessIgnored(endingSignals[i], onEndingSignal, previousActions[i]);
}

void armRestore(const termios& saved, std::string_view bytes) {
    armed = 0;
    resetLength = bytes.size() < sizeof resetBytes ? bytes.size() : sizeof resetBytes - 1;
    std::memcpy(resetBytes, bytes.data(), resetLength);
    savedModes = saved;
    armed = 1;
}

void disarmRestore() {
    armed = 0;
}

bool quitSignalled() {
    return quitFlag != 0;
}

bool takeResized() {
    return take(resizedFlag);
}

bool takeContinued() {
    return take(continuedFlag);
}

Wakeup waitForInput(int fd, int timeoutMilliseconds) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    const nfds_t count = wakePipe[0] >= 0 ? 2 : 1;
    const int ready = poll(watched, count, timeoutMilliseconds);
    if (ready < 0) return errno == EINTR ? Wakeup::Signal : Wakeup::Hangup;
    if (count == 2 && (watched[1].revents & POLLIN)) {
        drainPipe();
        return Wakeup::Signal;
    }
    if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Wakeup::Hangup;
    if (watched[0].revents & POLLIN) return Wakeup::Input;
    return Wakeup::Timeout;
}

} // namespace kovaterm
