#include "recordfile/RDBFileMap.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>

namespace {

// The copy under way on this thread: the bytes it reads and where a fault in them returns to.
struct GuardedCopy
{
    const char *from;
    const char *to;
    sigjmp_buf *resume;
};

// Atomic, and fenced around the copy, so that the compiler can neither drop the stores nor move the copy's
// loads across them: the handler must see the guard for exactly as long as the copy runs.
thread_local std::atomic<const GuardedCopy *> t_copy{nullptr};

struct sigaction g_previous
{
};

void unblockBusError()
{
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
}

// The action that was there before ours gets a SIGBUS that is not a fault of a copy.
void passOn(int signal, siginfo_t *info, void *context)
{
    if ((g_previous.sa_flags & SA_SIGINFO) != 0) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler == SIG_IGN && info->si_code <= 0)
        return;
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    // A fault (which cannot be ignored) meets the default action when the faulting access runs again
    // on return. A signal that was sent does not come again: it is sent once more, now, and must not
    // wait while SIGBUS is blocked.
    if (info->si_code <= 0) {
        unblockBusError();
        ::raise(SIGBUS);
    }
}

void onBusError(int signal, siginfo_t *info, void *context)
{
    const GuardedCopy *copy = t_copy.load(std::memory_order_relaxed);
    const char *address = static_cast<const char *>(info->si_addr);
    // A signal that kill, raise or sigqueue sent (si_code <= 0) is no fault of a copy, even while one runs.
    if (info->si_code > 0 && copy != nullptr && address >= copy->from && address < copy->to) {
        t_copy.store(nullptr, std::memory_order_relaxed);
        // The jump does not restore the signal mask (saving it with each copy would cost every copy a
        // system call), and SIGBUS is blocked while a handler of it runs: ours, or one installed after
        // ours that passes the fault on. Left blocked, the next fault would end the program.
        unblockBusError();
        siglongjmp(*copy->resume, 1);
    }
    passOn(signal, info, context);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action
        {
        };
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

} // namespace

bool RDBFileMap::Map(int fd, qint64 length)
{
    Unmap();
    if (fd < 0 || length <= 0)
        return false;
    installHandler();
    void *base = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
        return false;
    m_base = static_cast<const char *>(base);
    m_length = length;
    m_fd = fd;
    m_asked.assign(size_t((length >> kWindowShift) / 64 + 1), 0);
    return true;
}

void RDBFileMap::Unmap()
{
    if (m_base != nullptr)
        ::munmap(const_cast<char *>(m_base), size_t(m_length));
    m_base = nullptr;
    m_length = 0;
    m_fd = -1;
    m_asked.clear();
}

void RDBFileMap::askFor(qint64 offset, qint64 length)
{
    // A fault on a page not yet read would read the device's whole readahead window around it (megabytes on
    // some systems) before the copy goes on. Asked for first, a window is read by itself, without waiting.
    for (qint64 window = offset >> kWindowShift; window <= (offset + length - 1) >> kWindowShift; ++window) {
        quint64 &word = m_asked[size_t(window / 64)];
        const quint64 bit = quint64(1) << (window % 64);
        if ((word & bit) != 0)
            continue;
        word |= bit;
        ::posix_fadvise(m_fd, off_t(window << kWindowShift), off_t(1) << kWindowShift, POSIX_FADV_WILLNEED);
    }
}

bool RDBFileMap::Copy(qint64 offset, char *out, qint64 length)
{
    if (m_base == nullptr || offset < 0 || length < 0 || offset > m_length - length)
        return false;
    if (length > 0)
        askFor(offset, length);
    const char *from = m_base + offset;
    sigjmp_buf resume;
    const GuardedCopy copy{from, from + length, &resume};
    if (sigsetjmp(resume, 0) != 0)
        return false; // the file no longer reaches these bytes
    t_copy.store(&copy, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, size_t(length));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_copy.store(nullptr, std::memory_order_relaxed);
    return true;
}
