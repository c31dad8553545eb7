#include "platform/posix/share_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace presetup::posix {

namespace {

// Far past the data of any file, below the largest offset a lock may name.
constexpr off_t kSlotBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
enum Slot { kReading = 0, kWriting = 1, kDenyRead = 2, kDenyWrite = 3 };

struct flock SlotLock(Slot slot, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kSlotBase + slot;
    fl.l_len = 1;
    fl.l_pid = 0;  // required by open-description locks
    return fl;
}

// Whether another open description holds the slot. Our own locks never conflict with us.
bool Held(int fd, Slot slot) {
    struct flock fl = SlotLock(slot, F_WRLCK);
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// Shared locks never conflict with one another (the write-lock type is only ever tested, never
// taken), so a failure here means the file system keeps no locks, or fd is not readable: the
// file is then opened without share rules rather than not at all.
void Take(int fd, Slot slot) {
    struct flock fl = SlotLock(slot, F_RDLCK);
    fcntl(fd, F_OFD_SETLK, &fl);
}

// Holds the file's flock while openers test and take their slots. Openers hold it for
// microseconds; a program that keeps its own flock on the file must not hang an open, so
// after about two seconds the test runs without the gate.
class TGate {
public:
    explicit TGate(int fd) : fd_(fd) {
        for (int tries = 0; tries < 2000; ++tries) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    ~TGate() {
        if (held_) flock(fd_, LOCK_UN);
    }
    TGate(const TGate&) = delete;
    TGate& operator=(const TGate&) = delete;

private:
    int fd_;
    bool held_ = false;
};

}  // namespace

bool AcquireShare(int fd, const TShareRequest& r) {
    TGate gate(fd);
    if ((r.read && Held(fd, kDenyRead)) || (r.write && Held(fd, kDenyWrite)) || (r.denyRead && Held(fd, kReading)) ||
        (r.denyWrite && Held(fd, kWriting)))
        return false;
    const bool wanted[4] = {r.read, r.write, r.denyRead, r.denyWrite};
    for (int s = 0; s < 4; ++s)
        if (wanted[s]) Take(fd, static_cast<Slot>(s));
    return true;
}

bool FileInUse(int fd) { return Held(fd, kReading) || Held(fd, kWriting); }

}  // namespace presetup::posix
