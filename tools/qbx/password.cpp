// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// Password entry: environment variables and a no-echo prompt on /dev/tty.
#include "password.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "output.h"

namespace qbxtool {

bool Secret::Assign(const char *text) {
    size_t n = strlen(text);
    if (n >= kCapacity) {
        Wipe();
        return false;
    }
    memcpy(buffer_, text, n);
    SetLength(n);
    return true;
}

void Secret::Wipe() {
    explicit_bzero(buffer_, sizeof buffer_);
    length_ = 0;
}

namespace {

Secret g_answer; // what the library's callback returned last
bool g_cancelled = false;

// The terminal state while echo is off, restored by the signal handler too.
int g_ttyFd = -1;
struct termios g_savedTermios;
volatile sig_atomic_t g_echoOff = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void RestoreTerminalOnSignal(int sig) {
    if (g_echoOff) tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTermios);
    signal(sig, SIG_DFL);
    raise(sig);
}

void WriteAll(int fd, const std::string &text) {
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= size_t(n);
    }
}

// Reads one line without echo from the controlling terminal. False when there
// is no terminal or the input ended before a line was typed.
bool PromptTerminal(const std::string &prompt, Secret &out) {
    out.Wipe();
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct termios saved;
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return false;
    }
    struct sigaction handler = {}, old[std::size(kSignals)];
    handler.sa_handler = RestoreTerminalOnSignal;
    sigemptyset(&handler.sa_mask);
    g_ttyFd = fd;
    g_savedTermios = saved;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &handler, &old[i]);

    struct termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    g_echoOff = 1;
    tcsetattr(fd, TCSAFLUSH, &quiet);
    WriteAll(fd, prompt);

    bool gotLine = false;
    size_t n = 0;
    char *buf = out.Buffer();
    for (;;) {
        char c;
        ssize_t r = read(fd, &c, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break; // end of input: cancelled unless a line was begun
        if (c == '\n' || c == '\r') {
            gotLine = true;
            break;
        }
        if (n + 1 < Secret::kCapacity) buf[n++] = c;
        gotLine = true; // text typed; an end of input now still counts
    }
    out.SetLength(n);

    tcsetattr(fd, TCSAFLUSH, &saved);
    g_echoOff = 0;
    WriteAll(fd, "\n"); // the typed newline was not echoed
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &old[i], nullptr);
    close(fd);
    g_ttyFd = -1;
    if (!gotLine) out.Wipe();
    return gotLine;
}

// The first of the variables that is set.
const char *FromEnvironment(std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (const char *v = getenv(name)) return v;
    return nullptr;
}

} // namespace

const char *AskPassword(const char *name, const char *caption, int kind) {
    (void)caption;
    g_answer.Wipe();
    const char *env = getenv(kind == 1 ? "QBX_PASSWORD" : "QBX_FOLDER_PASSWORD");
    if (env) {
        if (g_answer.Assign(env)) return g_answer.c_str();
        g_cancelled = true;
        return nullptr;
    }
    std::string prompt;
    try {
        if (kind == 1)
            prompt = "Password for " + Printable(name ? name : "") + ": ";
        else
            prompt = "Password for folder " + ShowPath(name ? name : "") + ": ";
    } catch (...) {
        g_cancelled = true;
        return nullptr;
    }
    if (!PromptTerminal(prompt, g_answer)) {
        g_cancelled = true;
        return nullptr;
    }
    return g_answer.c_str();
}

bool PasswordCancelled() {
    return g_cancelled;
}

void ClearPasswordCancelled() {
    g_cancelled = false;
}

bool ReadPassword(Secret &out, std::initializer_list<const char *> envNames, const char *what,
                  bool confirm, bool *mismatch) {
    if (mismatch) *mismatch = false;
    if (const char *env = FromEnvironment(envNames)) return out.Assign(env);
    if (!PromptTerminal(std::string("Enter ") + what + ": ", out)) return false;
    if (!confirm) return true;
    Secret again;
    if (!PromptTerminal(std::string("Repeat ") + what + ": ", again)) {
        out.Wipe();
        return false;
    }
    if (strcmp(out.c_str(), again.c_str()) != 0) {
        out.Wipe();
        if (mismatch) *mismatch = true;
        return false;
    }
    return true;
}

void WipePasswords() {
    g_answer.Wipe();
}

} // namespace qbxtool
