// Files a stop signal removes before the process ends (platform/stop_signals.h). Fixed slots,
// so that the handler needs nothing but unlink; a file of its own, so that a program that
// only notes stops links none of it.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>

#include "platform/stop_signals.h"

namespace presetup {

namespace {

// State: 0 free, 1 being filled, 2 armed.
struct TRemovalSlot {
    std::atomic<int> State{0};
    char Path[4096];
};
TRemovalSlot g_removal_slots[8];

extern "C" void RemoveFilesAndStop(int signalNumber) {
    for (TRemovalSlot& slot : g_removal_slots) {
        if (slot.State.load() == 2) unlink(slot.Path);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

int ArmRemoveOnStop(const std::filesystem::path& path) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
            struct sigaction old {};
            // A signal ignored (as by nohup) or handled by someone else is left so.
            if (sigaction(signalNumber, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = RemoveFilesAndStop;
            sigemptyset(&action.sa_mask);
            sigaction(signalNumber, &action, nullptr);
        }
    });
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).native();
    if (ec || absolute.size() >= sizeof g_removal_slots[0].Path) return -1;
    for (int i = 0; i < static_cast<int>(std::size(g_removal_slots)); ++i) {
        int expected = 0;
        if (!g_removal_slots[i].State.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(g_removal_slots[i].Path, absolute.c_str(), absolute.size() + 1);
        g_removal_slots[i].State.store(2);
        return i;
    }
    return -1;
}

void DisarmRemoveOnStop(int slot) {
    if (slot >= 0) g_removal_slots[slot].State.store(0);
}

}  // namespace presetup
