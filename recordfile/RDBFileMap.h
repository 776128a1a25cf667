#pragma once

// A read-only shared mapping of the start of a file, for copying small pieces out of it without a system
// call. Another program may cut the file while it is mapped: touching a page past its new end raises SIGBUS.
// Copy turns that signal into a false result instead of the end of the program: a process-wide handler,
// installed with the first mapping, jumps back into the copy when the fault lies in the bytes it is copying,
// and leaves every other SIGBUS, a sent one too, to the action that was there before (the default ends the
// process). A handler installed later may pass SIGBUS on to it. What the copy returns may be bytes the
// other program wrote meanwhile: callers check the file's state after copying before they trust them.
// A cold file is read 64 KiB around what is copied, not a whole readahead window per fault.

#include <QtGlobal>

#include <vector>

class RDBFileMap
{
public:
    RDBFileMap() = default;
    ~RDBFileMap() { Unmap(); }
    RDBFileMap(const RDBFileMap &) = delete;
    RDBFileMap &operator=(const RDBFileMap &) = delete;

    // Maps the first length bytes of the open file fd (which stays the caller's); false when the system
    // refuses.
    bool Map(int fd, qint64 length);
    void Unmap();
    bool IsMapped() const { return m_base != nullptr; }
    qint64 Length() const { return m_length; }

    // Copies length bytes from offset on into out; false when they lie outside the mapping or the file no
    // longer reaches them all (out then holds some of them).
    bool Copy(qint64 offset, char *out, qint64 length);
    // Where offset lies in memory, for prefetching (which never faults); never read through it directly.
    const char *Address(qint64 offset) const { return m_base + offset; }

private:
    // The file is asked for in aligned windows of 64 KiB, each once, when a copy first reaches into it.
    static constexpr int kWindowShift = 16;
    void askFor(qint64 offset, qint64 length);

    const char *m_base = nullptr;
    qint64 m_length = 0;
    int m_fd = -1;
    std::vector<quint64> m_asked; // one bit per window
};
