/*
 * Routes SIGINT to one detached watcher thread that uses sigwait instead of a handler. g_stopping
 * says whether a stop source has been handed over, and g_interrupted records the first Ctrl-C
 * after that. A Ctrl-C before StopOnInterrupt, or one after the first, goes to EndNow.
 */
#include "interrupts.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "core/common/new_file.h"

namespace mirovane::cli {

namespace {

std::stop_source g_stop;
std::atomic<bool> g_stopping{false};
std::atomic<bool> g_interrupted{false};

sigset_t InterruptSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

[[noreturn]] void EndNow(const sigset_t& set) {
    RemoveTemporariesBeforeExit();
    std::signal(SIGINT, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // With the default action restored and the signal unblocked, the process ends as killed by
    // SIGINT.
    std::raise(SIGINT);
    _exit(128 + SIGINT);  // not reached: SIGINT ends the process
}

}  // namespace

void WatchInterrupts() {
    // Started with Ctrl-C ignored (in the background of a script): it stays so.
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
    const sigset_t set = InterruptSet();
    // Threads created after this inherit the blocked mask, so only the watcher's sigwait receives
    // SIGINT.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            // exchange returns the old value. The first Ctrl-C after StopOnInterrupt finds false
            // and goes on to request_stop; a later one finds true and ends the program.
            if (!g_stopping.load() || g_interrupted.exchange(true)) EndNow(set);
            g_stop.request_stop();
        }
    }).detach();
}

void StopOnInterrupt(std::stop_source stop) {
    g_stop = std::move(stop);
    g_stopping.store(true);
}

bool Interrupted() {
    return g_interrupted.load();
}

}  // namespace mirovane::cli
