#include "mappedfile.h"

#include "boundedread.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The mapped files a SIGBUS may come from. The handler only reads the table, without locks;
// a slot is filled before its file is read and emptied after the file is no longer read.
constexpr int kSlots = 256;
struct Slot {
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> faulted{false};
};
Slot gSlots[kSlots];
std::mutex gInstallLock;
bool gInstalled = false;
struct sigaction gPrevious { };
long gPageSize = 4096;

// A read past the end of a file that was shortened under its mapping: a page of zeros is put
// in the place of the page that was read, the file is marked, and the read goes on. Any
// other SIGBUS goes to the handler there was before.
void onBusError(int signal, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot &slot : gSlots) {
        const uintptr_t start = slot.start.load(std::memory_order_acquire);
        if (start == 0 || address < start || address >= slot.end.load(std::memory_order_acquire))
            continue;
        const uintptr_t page = address & ~static_cast<uintptr_t>(gPageSize - 1);
        if (::mmap(reinterpret_cast<void *>(page), static_cast<size_t>(gPageSize), PROT_READ,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
            != MAP_FAILED) {
            slot.faulted.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    if (gPrevious.sa_flags & SA_SIGINFO) {
        gPrevious.sa_sigaction(signal, info, context);
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(signal);
    } else {
        // The default: the fault happens again once this returns, and ends the process.
        ::signal(SIGBUS, SIG_DFL);
    }
}

// Installed when the first file is mapped, after any crash handler, which it passes on to.
void installHandler()
{
    const std::lock_guard<std::mutex> lock(gInstallLock);
    if (gInstalled)
        return;
    gPageSize = ::sysconf(_SC_PAGESIZE);
    struct sigaction action { };
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    gInstalled = ::sigaction(SIGBUS, &action, &gPrevious) == 0;
}

int takeSlot(const uchar *data, qint64 size)
{
    const std::lock_guard<std::mutex> lock(gInstallLock);
    for (int i = 0; i < kSlots; ++i) {
        if (gSlots[i].start.load() != 0)
            continue;
        // The end first, so that the handler never sees a start without its end.
        gSlots[i].faulted.store(false);
        gSlots[i].end.store(reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(size));
        gSlots[i].start.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
        return i;
    }
    return -1;
}

bool sameStatus(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

} // namespace

VaruMappedFile::~VaruMappedFile()
{
    close();
}

void VaruMappedFile::close()
{
    // Out of the table first: the same addresses may be mapped again as soon as they are free.
    if (mSlot >= 0)
        gSlots[mSlot].start.store(0, std::memory_order_release);
    if (mData)
        ::munmap(const_cast<uchar *>(mData), static_cast<size_t>(mSize));
    if (mFd >= 0)
        ::close(mFd);
    mData = nullptr;
    mSize = 0;
    mSlot = -1;
    mFd = -1;
}

VaruMappedFile::Result VaruMappedFile::open(const QString &path, QString *why)
{
    close();
    VaruBoundedRead::Result opened = VaruBoundedRead::Result::Ok;
    mFd = VaruBoundedRead::openRegular(path, &mOpened, &opened, why);
    if (mFd < 0)
        return opened == VaruBoundedRead::Result::NotRegular ? Result::NotRegular
                                                             : Result::CannotOpen;
    mSize = mOpened.st_size;
    if (mSize == 0) {
        *why = QStringLiteral("%1 is empty").arg(path);
        close();
        return Result::Empty;
    }
    installHandler();
    void *mapped = ::mmap(nullptr, static_cast<size_t>(mSize), PROT_READ, MAP_SHARED, mFd, 0);
    if (mapped == MAP_FAILED) {
        *why = QStringLiteral("cannot read %1: %2")
                   .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        mSize = 0;
        close();
        return Result::CannotMap;
    }
    mData = static_cast<const uchar *>(mapped);
    mSlot = takeSlot(mData, mSize);
    if (mSlot < 0) { // more files mapped at once than the table holds: read one at a time
        *why = QStringLiteral("too many files are open to read %1").arg(path);
        close();
        return Result::CannotMap;
    }
    return Result::Ok;
}

bool VaruMappedFile::changed() const
{
    if (mFd < 0)
        return false;
    if (mSlot >= 0 && gSlots[mSlot].faulted.load(std::memory_order_acquire))
        return true;
    struct stat now { };
    return ::fstat(mFd, &now) != 0 || !sameStatus(now, mOpened);
}
