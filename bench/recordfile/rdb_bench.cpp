// Record-file database against SQLite (kv(k TEXT PRIMARY KEY COLLATE NOCASE, v BLOB) WITHOUT ROWID, one
// transaction per phase, default durability: both sync the file at close), SQLite twice: with its defaults,
// and given the same kind of memory as the record file (PRAGMA mmap_size covering the file, a page cache of
// the size of the record file's index in memory). The same phases on the same items, each engine in its
// own process so its memory is its own, the engines' phases interleaved (phase 1 of each, then phase 2 of
// each, ...) so a change of the machine's load hits all of them; every engine copies each value it reads.
// Each phase reports wall time and the process's CPU time (user + system), each the best of several rounds
// of all phases (BENCH_ROUNDS, 3 by default); the ratios compare CPU time, which a shared machine disturbs
// less than wall time.
// Usage: rdb_bench <folder> <N>x<bytes> [<N>x<bytes> ...]

#include "bench/ProcessMemory.h"
#include "recordfile/RDB.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const kPhases[] = {"insert+close",     "cold open+1 read", "cold point reads", "warm point reads",
                               "warm scan",        "update+close",     "delete+close"};
constexpr int kPhaseCount = int(sizeof kPhases / sizeof kPhases[0]);

struct Phase
{
    double ms = 0;
    double cpuMs = 0;
    long storeKb = 0;
    long heapKb = 0;
    long long fileBytes = -1;
    long indexKb = -1; // the record file's index in memory, after the insert phase
};

// What the parent asks of an engine's process.
struct Command
{
    int phase = -1; // -1: end
    long cacheKb = 0;
};

// Bytes the allocator has handed out and not had back, in kB.
long heapKb()
{
    const struct mallinfo2 info = ::mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

double cpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Drops the store's own file from the page cache, so the next phase reads it from the device; the rest of
// the machine's cache is left alone. Its dirty pages are written first: those could not be dropped.
void dropCache(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Reads the file once, so the page cache holds it (warm rows).
void warmFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

long long fileSize(const std::string &path) { return QFileInfo(QString::fromStdString(path)).size(); }

// Times a phase and the store's memory: the peak resident size during the phase above the resident size
// when the store did not exist yet (the workload, shared by all engines, is already resident then), and
// the store's own heap in use at the phase's end (the allocator's count, without mapped file pages).
class Recorder
{
public:
    Recorder() : m_baseKb(statusKb("VmRSS:")), m_baseHeapKb(heapKb()) {}
    void start()
    {
        resetPeak();
        m_cpu = cpuMs();
        m_timer.start();
    }
    Phase stop(long long fileBytes = -1)
    {
        Phase phase;
        phase.ms = double(m_timer.nsecsElapsed()) / 1e6;
        phase.cpuMs = cpuMs() - m_cpu;
        phase.storeKb = statusKb("VmHWM:") - m_baseKb;
        phase.heapKb = heapKb() - m_baseHeapKb;
        phase.fileBytes = fileBytes;
        return phase;
    }
    long heldKb() const { return heapKb() - m_baseHeapKb; }

private:
    long m_baseKb = 0;
    long m_baseHeapKb = 0;
    double m_cpu = 0;
    QElapsedTimer m_timer;
};

// Every key and value is made before any phase is timed. Values come from a pool of distinct random
// values (all items when they fit in 256 MB), so large cases need not hold N copies.
struct Workload
{
    int n = 0;
    int bytes = 0;
    int coldReads = 0;
    std::vector<QByteArray> keys; // in insertion order (shuffled)
    std::vector<QByteArray> pool;
    std::vector<int> reads; // indexes into keys
    std::vector<int> updates;
    std::vector<int> deletes;
    const QByteArray &value(int i, int round) const { return pool[size_t(i + round * 7919) % pool.size()]; }
};

Workload makeWorkload(int n, int bytes)
{
    Workload w;
    w.n = n;
    w.bytes = bytes;
    w.coldReads = std::min(n, 10000);
    std::mt19937 gen(42);
    for (int i = 0; i < n; ++i)
        w.keys.push_back(QByteArray("key") + QByteArray::number(i).rightJustified(8, '0'));
    std::shuffle(w.keys.begin(), w.keys.end(), gen);
    const size_t poolSize = std::max<size_t>(1, std::min<size_t>(size_t(n), (size_t(256) << 20) / size_t(bytes)));
    w.pool.reserve(poolSize);
    for (size_t p = 0; p < poolSize; ++p) {
        QByteArray v(bytes, Qt::Uninitialized);
        for (int j = 0; j < bytes; j += 4) {
            const quint32 r = gen();
            std::memcpy(v.data() + j, &r, size_t(std::min(4, bytes - j)));
        }
        w.pool.push_back(v);
    }
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int i = 0; i < n; ++i)
        w.reads.push_back(pick(gen));
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), gen);
    w.updates.assign(order.begin(), order.begin() + n / 2);
    std::shuffle(order.begin(), order.end(), gen);
    w.deletes.assign(order.begin(), order.begin() + n / 2);
    return w;
}

// One engine's phases, run one at a time in its own process; state (an open store) carries over. The
// point-read phases after the open are the same for every engine: only how one read is made differs.
class Engine
{
public:
    Engine(const Workload &w, std::string path) : m_w(w), m_path(std::move(path)) {}
    virtual ~Engine() = default;
    Phase run(int phase, long cacheKb)
    {
        long long total = 0;
        switch (phase) {
        case 2:
            dropCache(m_path);
            m_rec.start();
            reads(m_w.coldReads, total);
            return m_rec.stop();
        case 3:
            warmFile(m_path);
            m_rec.start();
            reads(m_w.n, total);
            return m_rec.stop();
        default:
            return runOwn(phase, cacheKb);
        }
    }

protected:
    virtual Phase runOwn(int phase, long cacheKb) = 0;
    virtual void reads(int count, long long &total) = 0;

    const Workload &m_w;
    std::string m_path;
    Recorder m_rec;
};

class RdbEngine : public Engine
{
public:
    RdbEngine(const Workload &w, const std::string &folder)
        : Engine(w, folder + "/bench.rdb"), m_name(QString::fromStdString(m_path))
    {
        QFile::remove(m_name);
    }

protected:
    Phase runOwn(int phase, long) override
    {
        long long total = 0;
        switch (phase) {
        case 0: {
            m_rec.start();
            TRDB db;
            db.SetFileName(m_name);
            for (int i = 0; i < m_w.n; ++i)
                db.AddItem(m_w.value(i, 0), m_w.keys[size_t(i)]);
            // The index as the store holds it in memory (with the item cache's small budget).
            const long indexKb = m_rec.heldKb();
            db.SetFileName(QString());
            Phase result = m_rec.stop(fileSize(m_path));
            result.indexKb = indexKb;
            return result;
        }
        case 1:
            m_db = std::make_unique<TRDB>();
            m_db->SetReadOnly(true);
            dropCache(m_path);
            m_rec.start();
            m_db->SetFileName(m_name);
            reads(1, total);
            return m_rec.stop();
        case 4: {
            m_rec.start();
            QByteArray bytes;
            m_db->First();
            for (qint32 i = 0; i < m_db->ItemCount(); ++i) {
                m_db->GetItem(bytes);
                total += bytes.size();
                m_db->Next();
            }
            if (total != static_cast<long long>(m_w.n) * m_w.bytes)
                std::abort();
            Phase result = m_rec.stop();
            m_db.reset();
            return result;
        }
        case 5: {
            TRDB db;
            db.SetFileName(m_name);
            m_rec.start();
            for (int i : m_w.updates) {
                db.FindKey(m_w.keys[size_t(i)]);
                db.ChangeItem(m_w.value(i, 1));
            }
            db.SetFileName(QString());
            return m_rec.stop(fileSize(m_path));
        }
        default: {
            TRDB db;
            db.SetFileName(m_name);
            m_rec.start();
            for (int i : m_w.deletes) {
                db.FindKey(m_w.keys[size_t(i)]);
                db.DeleteCurrent();
            }
            db.SetFileName(QString());
            Phase result = m_rec.stop(fileSize(m_path));
            QFile::remove(m_name);
            return result;
        }
        }
    }

    void reads(int count, long long &total) override
    {
        QByteArray bytes;
        for (int r = 0; r < count; ++r) {
            if (!m_db->FindKey(m_w.keys[size_t(m_w.reads[size_t(r)])]))
                std::abort();
            m_db->GetItem(bytes);
            total += bytes.size();
        }
    }

private:
    QString m_name;
    std::unique_ptr<TRDB> m_db;
};

void check(int rc, sqlite3 *db, int expected = SQLITE_OK)
{
    if (rc != expected) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void exec(sqlite3 *db, const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

long long g_mmapBytes = -1; // what SQLite granted for PRAGMA mmap_size

class SqliteEngine : public Engine
{
public:
    // With memory: PRAGMA mmap_size covering the file and a page cache of cacheKb (the record file's index).
    SqliteEngine(const Workload &w, const std::string &folder, bool memory)
        : Engine(w, folder + (memory ? "/bench-mmap.sqlite" : "/bench.sqlite")), m_memory(memory)
    {
        QFile::remove(QString::fromStdString(m_path));
    }
    ~SqliteEngine() override { close(); }

protected:
    Phase runOwn(int phase, long cacheKb) override
    {
        long long total = 0;
        switch (phase) {
        case 0: {
            m_rec.start();
            open(cacheKb);
            exec(m_db, "CREATE TABLE kv(k TEXT PRIMARY KEY COLLATE NOCASE, v BLOB) WITHOUT ROWID");
            exec(m_db, "BEGIN");
            prepare("INSERT INTO kv VALUES(?, ?)");
            for (int i = 0; i < m_w.n; ++i) {
                const QByteArray &v = m_w.value(i, 0);
                bindKey(1, i);
                sqlite3_bind_blob(m_st, 2, v.constData(), int(v.size()), SQLITE_STATIC);
                check(sqlite3_step(m_st), m_db, SQLITE_DONE);
                sqlite3_reset(m_st);
            }
            exec(m_db, "COMMIT");
            close();
            return m_rec.stop(fileSize(m_path));
        }
        case 1:
            dropCache(m_path);
            m_rec.start();
            open(cacheKb);
            prepare("SELECT v FROM kv WHERE k = ?");
            exec(m_db, "BEGIN");
            reads(1, total);
            return m_rec.stop();
        case 4: {
            exec(m_db, "COMMIT");
            m_rec.start();
            exec(m_db, "BEGIN");
            prepare("SELECT k, v FROM kv ORDER BY k");
            while (sqlite3_step(m_st) == SQLITE_ROW) {
                const QByteArray copy(static_cast<const char *>(sqlite3_column_blob(m_st, 1)),
                                      sqlite3_column_bytes(m_st, 1));
                total += copy.size();
            }
            exec(m_db, "COMMIT");
            if (total != static_cast<long long>(m_w.n) * m_w.bytes)
                std::abort();
            Phase result = m_rec.stop();
            close();
            return result;
        }
        case 5:
            open(cacheKb);
            m_rec.start();
            exec(m_db, "BEGIN");
            prepare("UPDATE kv SET v = ? WHERE k = ?");
            for (int i : m_w.updates) {
                const QByteArray &v = m_w.value(i, 1);
                sqlite3_bind_blob(m_st, 1, v.constData(), int(v.size()), SQLITE_STATIC);
                bindKey(2, i);
                check(sqlite3_step(m_st), m_db, SQLITE_DONE);
                sqlite3_reset(m_st);
            }
            exec(m_db, "COMMIT");
            close();
            return m_rec.stop(fileSize(m_path));
        default: {
            open(cacheKb);
            m_rec.start();
            exec(m_db, "BEGIN");
            prepare("DELETE FROM kv WHERE k = ?");
            for (int i : m_w.deletes) {
                bindKey(1, i);
                check(sqlite3_step(m_st), m_db, SQLITE_DONE);
                sqlite3_reset(m_st);
            }
            exec(m_db, "COMMIT");
            close();
            Phase result = m_rec.stop(fileSize(m_path));
            QFile::remove(QString::fromStdString(m_path));
            return result;
        }
        }
    }

private:
    void open(long cacheKb)
    {
        if (sqlite3_open(m_path.c_str(), &m_db) != SQLITE_OK)
            std::abort();
        if (!m_memory)
            return;
        const std::string cache = "PRAGMA cache_size = -" + std::to_string(std::max(1L, cacheKb));
        exec(m_db, cache.c_str());
        // Asks for far more than any file here; SQLite grants up to its compiled limit.
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(m_db, "PRAGMA mmap_size = 1099511627776", -1, &st, nullptr), m_db);
        if (sqlite3_step(st) == SQLITE_ROW)
            g_mmapBytes = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    void close()
    {
        if (m_st != nullptr)
            sqlite3_finalize(m_st);
        m_st = nullptr;
        if (m_db != nullptr)
            sqlite3_close(m_db);
        m_db = nullptr;
    }
    void prepare(const char *sql)
    {
        if (m_st != nullptr)
            sqlite3_finalize(m_st);
        m_st = nullptr;
        check(sqlite3_prepare_v2(m_db, sql, -1, &m_st, nullptr), m_db);
    }
    void bindKey(int column, int i)
    {
        const QByteArray &key = m_w.keys[size_t(i)];
        sqlite3_bind_text(m_st, column, key.constData(), int(key.size()), SQLITE_STATIC);
    }
    void reads(int count, long long &total) override
    {
        for (int r = 0; r < count; ++r) {
            bindKey(1, m_w.reads[size_t(r)]);
            check(sqlite3_step(m_st), m_db, SQLITE_ROW);
            // The value is copied out, as the record file's reader gets a copy.
            const QByteArray copy(static_cast<const char *>(sqlite3_column_blob(m_st, 0)),
                                  sqlite3_column_bytes(m_st, 0));
            total += copy.size();
            sqlite3_reset(m_st);
        }
    }

    bool m_memory = false;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_st = nullptr;
};

bool readExactly(int fd, void *data, size_t length)
{
    auto *p = static_cast<char *>(data);
    while (length > 0) {
        const ssize_t n = ::read(fd, p, length);
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool writeExactly(int fd, const void *data, size_t length)
{
    const auto *p = static_cast<const char *>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// An engine in a process of its own, run a phase at a time on command.
class Child
{
public:
    using Make = std::unique_ptr<Engine> (*)(const Workload &, const std::string &);
    Child(Make make, const Workload &w, const std::string &folder)
    {
        int commands[2];
        int results[2];
        if (::pipe(commands) != 0 || ::pipe(results) != 0)
            std::abort();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(commands[1]);
            ::close(results[0]);
            {
                const std::unique_ptr<Engine> engine = make(w, folder);
                Command command;
                while (readExactly(commands[0], &command, sizeof command) && command.phase >= 0) {
                    const Phase phase = engine->run(command.phase, command.cacheKb);
                    if (!writeExactly(results[1], &phase, sizeof phase) ||
                        !writeExactly(results[1], &g_mmapBytes, sizeof g_mmapBytes))
                        ::_exit(1);
                }
            }
            ::_exit(0);
        }
        ::close(commands[0]);
        ::close(results[1]);
        m_commands = commands[1];
        m_results = results[0];
    }
    ~Child()
    {
        const Command end;
        writeExactly(m_commands, &end, sizeof end);
        ::close(m_commands);
        ::close(m_results);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    Phase run(int phase, long cacheKb)
    {
        Command command;
        command.phase = phase;
        command.cacheKb = cacheKb;
        Phase result;
        long long mmapBytes = -1;
        if (!writeExactly(m_commands, &command, sizeof command) || !readExactly(m_results, &result, sizeof result) ||
            !readExactly(m_results, &mmapBytes, sizeof mmapBytes)) {
            std::fprintf(stderr, "benchmark child failed\n");
            std::exit(1);
        }
        if (mmapBytes >= 0)
            g_mmapBytes = mmapBytes;
        return result;
    }

private:
    pid_t m_pid = -1;
    int m_commands = -1;
    int m_results = -1;
};

// The better of two measurements of one phase, field by field.
Phase best(const Phase &a, const Phase &b)
{
    Phase r = a;
    r.ms = std::min(a.ms, b.ms);
    r.cpuMs = std::min(a.cpuMs, b.cpuMs);
    r.storeKb = std::min(a.storeKb, b.storeKb);
    r.heapKb = std::min(a.heapKb, b.heapKb);
    return r;
}

std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readLine().split(' ').mid(0, 3).join(' ').toStdString();
}

std::string size(long long bytes)
{
    if (bytes < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <N>x<bytes> ...\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("BENCH_ROUNDS"))
                           : 3;
    std::printf(
        "Engines: TRDB; SQLite with its defaults; SQLite+mem: PRAGMA mmap_size covering the file and a page "
        "cache the size of TRDB's index in memory. Cold rows: only the store's own file is dropped from the "
        "page cache (posix_fadvise). ms: wall time; cpu: the process's user + system time; each the best of "
        "%d rounds of all phases, the engines' phases interleaved. Peak MB: peak resident size of the phase "
        "above the resident size before the store was made (mapped file pages count). Heap MB: the store's "
        "heap in use at the phase's end. ratio = TRDB cpu / SQLite cpu.\n\n",
        rounds);
    std::printf("| N | item | phase | TRDB ms | TRDB cpu | SQLite ms | SQLite cpu | SQLite+mem ms | SQLite+mem cpu | "
                "ratio | ratio +mem | TRDB peak MB | SQLite peak MB | +mem peak MB | TRDB heap MB | SQLite heap MB | "
                "+mem heap MB | TRDB file | SQLite file |\n");
    std::printf("|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    std::vector<std::string> notes;
    for (int a = 2; a < argc; ++a) {
        int n = 0;
        int bytes = 0;
        if (std::sscanf(argv[a], "%dx%d", &n, &bytes) != 2 || n <= 0 || bytes <= 0)
            return 2;
        if (qint64(n) * bytes > 0x7FFFFFFF) {
            // Positions in the index are 32-bit: a container's data part holds at most 2 GiB - 1.
            std::printf("| %d | %d B | (beyond the container's 2 GiB data part) |||||||||||||||||\n", n, bytes);
            continue;
        }
        const Workload w = makeWorkload(n, bytes);
        Child rdb([](const Workload &work, const std::string &f) -> std::unique_ptr<Engine> {
            return std::make_unique<RdbEngine>(work, f);
        }, w, folder);
        Child lite([](const Workload &work, const std::string &f) -> std::unique_ptr<Engine> {
            return std::make_unique<SqliteEngine>(work, f, false);
        }, w, folder);
        Child mem([](const Workload &work, const std::string &f) -> std::unique_ptr<Engine> {
            return std::make_unique<SqliteEngine>(work, f, true);
        }, w, folder);
        const std::string loadBefore = loadAverage();
        long indexKb = 0;
        std::vector<Phase> rdbBest(kPhaseCount);
        std::vector<Phase> liteBest(kPhaseCount);
        std::vector<Phase> memBest(kPhaseCount);
        for (int round = 0; round < rounds; ++round) {
            for (size_t p = 0; p < size_t(kPhaseCount); ++p) {
                const Phase r = rdb.run(int(p), indexKb);
                if (r.indexKb >= 0)
                    indexKb = r.indexKb;
                const Phase s = lite.run(int(p), indexKb);
                const Phase m = mem.run(int(p), indexKb);
                rdbBest[p] = round == 0 ? r : best(rdbBest[p], r);
                liteBest[p] = round == 0 ? s : best(liteBest[p], s);
                memBest[p] = round == 0 ? m : best(memBest[p], m);
            }
        }
        for (int p = 0; p < kPhaseCount; ++p) {
            const Phase &r = rdbBest[size_t(p)];
            const Phase &s = liteBest[size_t(p)];
            const Phase &m = memBest[size_t(p)];
            std::printf("| %d | %d B | %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.1f | "
                        "%.1f | %.1f "
                        "| %.1f | %.1f | %.1f | %s | %s |\n",
                        n, bytes, kPhases[p], r.ms, r.cpuMs, s.ms, s.cpuMs, m.ms, m.cpuMs,
                        s.cpuMs > 0 ? r.cpuMs / s.cpuMs : 0.0, m.cpuMs > 0 ? r.cpuMs / m.cpuMs : 0.0,
                        double(r.storeKb) / 1024, double(s.storeKb) / 1024, double(m.storeKb) / 1024,
                        double(r.heapKb) / 1024, double(s.heapKb) / 1024, double(m.heapKb) / 1024,
                        size(r.fileBytes).c_str(), size(s.fileBytes).c_str());
            std::fflush(stdout);
        }
        char note[256];
        std::snprintf(note, sizeof note,
                      "%dx%d: SQLite+mem page cache %.1f MB, mmap_size granted %.1f MB; load average %s "
                      "before, %s after",
                      n, bytes, double(indexKb) / 1024, double(g_mmapBytes) / 1e6, loadBefore.c_str(),
                      loadAverage().c_str());
        notes.push_back(note);
    }
    std::printf("\n");
    for (const std::string &note : notes)
        std::printf("%s\n", note.c_str());
    return 0;
}
