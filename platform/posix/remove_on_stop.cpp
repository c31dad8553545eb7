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

// state: 0 free, 1 being filled, 2 armed.
struct TRemovalSlot {
    std::atomic<int> state{0};
    char path[4096];
};
TRemovalSlot removal_slots[8];

extern "C" void RemoveFilesAndStop(int signal_number) {
    for (TRemovalSlot& slot : removal_slots) {
        if (slot.state.load() == 2) unlink(slot.path);
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

int ArmRemoveOnStop(const std::filesystem::path& path) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
            struct sigaction old {};
            // A signal ignored (as by nohup) or handled by someone else is left so.
            if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = RemoveFilesAndStop;
            sigemptyset(&action.sa_mask);
            sigaction(signal_number, &action, nullptr);
        }
    });
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).native();
    if (ec || absolute.size() >= sizeof removal_slots[0].path) return -1;
    for (int i = 0; i < static_cast<int>(std::size(removal_slots)); ++i) {
        int expected = 0;
        if (!removal_slots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(removal_slots[i].path, absolute.c_str(), absolute.size() + 1);
        removal_slots[i].state.store(2);
        return i;
    }
    return -1;
}

void DisarmRemoveOnStop(int slot) {
    if (slot >= 0) removal_slots[slot].state.store(0);
}

}  // namespace presetup
