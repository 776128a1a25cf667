#include "recordfile/RDBFileMap.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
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

void onBusError(int signal, siginfo_t *info, void *context)
{
    const GuardedCopy *copy = t_copy.load(std::memory_order_relaxed);
    const char *address = static_cast<const char *>(info->si_addr);
    if (copy != nullptr && address >= copy->from && address < copy->to) {
        t_copy.store(nullptr, std::memory_order_relaxed);
        siglongjmp(*copy->resume, 1);
    }
    // Not a fault of ours: whatever was there before handles it.
    if ((g_previous.sa_flags & SA_SIGINFO) != 0) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The faulting access runs again on return and then meets the default action.
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action
        {
        };
        action.sa_sigaction = onBusError;
        // Not deferred: the handler leaves by a jump that does not restore the signal mask (restoring it
        // would cost every copy a system call), so SIGBUS must not be blocked while it runs.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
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
    return true;
}

void RDBFileMap::Unmap()
{
    if (m_base != nullptr)
        ::munmap(const_cast<char *>(m_base), size_t(m_length));
    m_base = nullptr;
    m_length = 0;
}

bool RDBFileMap::Copy(qint64 offset, char *out, qint64 length) const
{
    if (m_base == nullptr || offset < 0 || length < 0 || offset > m_length - length)
        return false;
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
