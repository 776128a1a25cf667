// Record-file database against SQLite (kv(k TEXT PRIMARY KEY COLLATE NOCASE, v BLOB) WITHOUT ROWID, one
// transaction per phase, default durability: both sync the file at close). The same phases on the same
// items, each engine in its own process so its memory is its own; both copy every value they read.
// Usage: rdb_bench <folder> <N>x<bytes> [<N>x<bytes> ...]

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
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Phase
{
    char name[24] = {};
    double ms = 0;
    long storeKb = 0;
    long heapKb = 0;
    long long fileBytes = -1;
};

constexpr int kMaxPhases = 10;

struct Result
{
    int count = 0;
    Phase phases[kMaxPhases];
};

// A field of /proc/self/status in kB.
long statusKb(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0)
            kb = std::strtol(line + length, nullptr, 10);
    }
    std::fclose(status);
    return kb;
}

// Bytes the allocator has handed out and not had back, in kB.
long heapKb()
{
    const struct mallinfo2 info = ::mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// Sets the high-water mark back to the present resident size, so a phase reports its own peak.
void resetPeak()
{
    if (FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

bool g_dropAll = false;

// Empties the page cache, so the next phase reads from the device. As root the whole cache is dropped;
// otherwise only the named file's pages are (posix_fadvise), which the table's heading says.
void dropCache(const std::string &path)
{
    ::sync();
    if (g_dropAll) {
        if (FILE *drop = std::fopen("/proc/sys/vm/drop_caches", "w")) {
            std::fputs("3", drop);
            std::fclose(drop);
            return;
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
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
// when the store did not exist yet (the workload, shared by both engines, is already resident then), and
// the store's own heap in use at the phase's end (the allocator's count, without mapped file pages).
class Recorder
{
public:
    explicit Recorder(Result &result)
        : m_result(result), m_baseKb(statusKb("VmRSS:")), m_baseHeapKb(heapKb())
    {
    }
    void start(const char *name)
    {
        resetPeak();
        m_name = name;
        m_timer.start();
    }
    void stop(long long fileBytes = -1)
    {
        const double ms = double(m_timer.nsecsElapsed()) / 1e6;
        Phase &phase = m_result.phases[m_result.count++];
        phase.ms = ms;
        phase.storeKb = statusKb("VmHWM:") - m_baseKb;
        phase.heapKb = heapKb() - m_baseHeapKb;
        phase.fileBytes = fileBytes;
        std::snprintf(phase.name, sizeof phase.name, "%s", m_name);
    }

private:
    Result &m_result;
    const char *m_name = "";
    long m_baseKb = 0;
    long m_baseHeapKb = 0;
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

void rdbReads(TRDB &db, const Workload &w, int count, long long &total)
{
    QByteArray bytes;
    for (int r = 0; r < count; ++r) {
        if (!db.FindKey(w.keys[size_t(w.reads[size_t(r)])]))
            std::abort();
        db.GetItem(bytes);
        total += bytes.size();
    }
}

void runRdb(const Workload &w, const std::string &folder, Result &result)
{
    const std::string path = folder + "/bench.rdb";
    QFile::remove(QString::fromStdString(path));
    const QString name = QString::fromStdString(path);
    Recorder rec(result);
    {
        rec.start("insert+close");
        TRDB db;
        db.SetFileName(name);
        for (int i = 0; i < w.n; ++i)
            db.AddItem(w.value(i, 0), w.keys[size_t(i)]);
        db.SetFileName(QString());
        rec.stop(fileSize(path));
    }
    {
        TRDB db;
        db.SetReadOnly(true);
        long long total = 0;
        dropCache(path);
        rec.start("cold open+1 read");
        db.SetFileName(name);
        rdbReads(db, w, 1, total);
        rec.stop();

        dropCache(path);
        rec.start("cold point reads");
        rdbReads(db, w, w.coldReads, total);
        rec.stop();

        warmFile(path);
        rec.start("warm point reads");
        rdbReads(db, w, w.n, total);
        rec.stop();

        rec.start("warm scan");
        QByteArray bytes;
        total = 0;
        db.First();
        for (qint32 i = 0; i < db.ItemCount(); ++i) {
            db.GetItem(bytes);
            total += bytes.size();
            db.Next();
        }
        if (total != static_cast<long long>(w.n) * w.bytes)
            std::abort();
        rec.stop();
    }
    {
        TRDB db;
        db.SetFileName(name);
        rec.start("update+close");
        for (int i : w.updates) {
            db.FindKey(w.keys[size_t(i)]);
            db.ChangeItem(w.value(i, 1));
        }
        db.SetFileName(QString());
        rec.stop(fileSize(path));
    }
    {
        TRDB db;
        db.SetFileName(name);
        rec.start("delete+close");
        for (int i : w.deletes) {
            db.FindKey(w.keys[size_t(i)]);
            db.DeleteCurrent();
        }
        db.SetFileName(QString());
        rec.stop(fileSize(path));
    }
}

void check(int rc, sqlite3 *db, int expected = SQLITE_OK)
{
    if (rc != expected) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void exec(sqlite3 *db, const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

sqlite3 *openSqlite(const std::string &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        std::abort();
    return db;
}

void sqliteReads(sqlite3 *db, sqlite3_stmt *st, const Workload &w, int count, long long &total)
{
    for (int r = 0; r < count; ++r) {
        const QByteArray &key = w.keys[size_t(w.reads[size_t(r)])];
        sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_STATIC);
        check(sqlite3_step(st), db, SQLITE_ROW);
        // The value is copied out, as the record file's reader gets a copy.
        const QByteArray copy(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        total += copy.size();
        sqlite3_reset(st);
    }
}

void runSqlite(const Workload &w, const std::string &folder, Result &result)
{
    const std::string path = folder + "/bench.sqlite";
    QFile::remove(QString::fromStdString(path));
    Recorder rec(result);
    sqlite3_stmt *st = nullptr;
    {
        rec.start("insert+close");
        sqlite3 *db = openSqlite(path);
        exec(db, "CREATE TABLE kv(k TEXT PRIMARY KEY COLLATE NOCASE, v BLOB) WITHOUT ROWID");
        exec(db, "BEGIN");
        check(sqlite3_prepare_v2(db, "INSERT INTO kv VALUES(?, ?)", -1, &st, nullptr), db);
        for (int i = 0; i < w.n; ++i) {
            const QByteArray &v = w.value(i, 0);
            sqlite3_bind_text(st, 1, w.keys[size_t(i)].constData(), int(w.keys[size_t(i)].size()),
                              SQLITE_STATIC);
            sqlite3_bind_blob(st, 2, v.constData(), int(v.size()), SQLITE_STATIC);
            check(sqlite3_step(st), db, SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
        rec.stop(fileSize(path));
    }
    {
        long long total = 0;
        dropCache(path);
        rec.start("cold open+1 read");
        sqlite3 *db = openSqlite(path);
        check(sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &st, nullptr), db);
        exec(db, "BEGIN");
        sqliteReads(db, st, w, 1, total);
        rec.stop();

        dropCache(path);
        rec.start("cold point reads");
        sqliteReads(db, st, w, w.coldReads, total);
        rec.stop();

        warmFile(path);
        rec.start("warm point reads");
        sqliteReads(db, st, w, w.n, total);
        rec.stop();
        exec(db, "COMMIT");
        sqlite3_finalize(st);

        rec.start("warm scan");
        exec(db, "BEGIN");
        check(sqlite3_prepare_v2(db, "SELECT k, v FROM kv ORDER BY k", -1, &st, nullptr), db);
        total = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QByteArray copy(static_cast<const char *>(sqlite3_column_blob(st, 1)),
                                  sqlite3_column_bytes(st, 1));
            total += copy.size();
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        if (total != static_cast<long long>(w.n) * w.bytes)
            std::abort();
        rec.stop();
        sqlite3_close(db);
    }
    {
        sqlite3 *db = openSqlite(path);
        rec.start("update+close");
        exec(db, "BEGIN");
        check(sqlite3_prepare_v2(db, "UPDATE kv SET v = ? WHERE k = ?", -1, &st, nullptr), db);
        for (int i : w.updates) {
            const QByteArray &v = w.value(i, 1);
            sqlite3_bind_blob(st, 1, v.constData(), int(v.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, w.keys[size_t(i)].constData(), int(w.keys[size_t(i)].size()),
                              SQLITE_STATIC);
            check(sqlite3_step(st), db, SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
        rec.stop(fileSize(path));
    }
    {
        sqlite3 *db = openSqlite(path);
        rec.start("delete+close");
        exec(db, "BEGIN");
        check(sqlite3_prepare_v2(db, "DELETE FROM kv WHERE k = ?", -1, &st, nullptr), db);
        for (int i : w.deletes) {
            sqlite3_bind_text(st, 1, w.keys[size_t(i)].constData(), int(w.keys[size_t(i)].size()),
                              SQLITE_STATIC);
            check(sqlite3_step(st), db, SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
        rec.stop(fileSize(path));
    }
}

// Runs one engine in a child process and brings its figures back through a pipe.
Result inChild(void (*run)(const Workload &, const std::string &, Result &), const Workload &w,
               const std::string &folder)
{
    int fds[2];
    if (::pipe(fds) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        Result result;
        run(w, folder, result);
        const char *p = reinterpret_cast<const char *>(&result);
        size_t left = sizeof result;
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0)
                ::_exit(1);
            p += n;
            left -= size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    Result result;
    char *p = reinterpret_cast<char *>(&result);
    size_t got = 0;
    while (got < sizeof result) {
        const ssize_t n = ::read(fds[0], p + got, sizeof result - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != sizeof result || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "benchmark child failed\n");
        std::exit(1);
    }
    return result;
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
    g_dropAll = ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
    std::printf("Cold rows: %s. Peak MB: peak resident size of the phase above the resident size before the "
                "store was made (mapped file pages count). Heap MB: the store's heap in use at the phase's end. "
                "ratio = TRDB / SQLite.\n\n",
                g_dropAll ? "the whole page cache dropped (as root)"
                          : "only the store's file dropped from the page cache (not root)");
    std::printf("| N | item | phase | TRDB ms | SQLite ms | ratio | TRDB peak MB | SQLite peak MB | TRDB heap MB | "
                "SQLite heap MB | TRDB file | SQLite file |\n");
    std::printf("|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    for (int a = 2; a < argc; ++a) {
        int n = 0;
        int bytes = 0;
        if (std::sscanf(argv[a], "%dx%d", &n, &bytes) != 2 || n <= 0 || bytes <= 0)
            return 2;
        if (qint64(n) * bytes > 0x7FFFFFFF) {
            // Positions in the index are 32-bit: a container's data part holds at most 2 GiB - 1.
            std::printf("| %d | %d B | (beyond the container's 2 GiB data part) | - | - | - | - | - | - | - | - | - |\n",
                        n, bytes);
            continue;
        }
        const Workload w = makeWorkload(n, bytes);
        const Result rdb = inChild(runRdb, w, folder);
        const Result lite = inChild(runSqlite, w, folder);
        for (int i = 0; i < rdb.count; ++i) {
            const Phase &r = rdb.phases[i];
            const Phase &s = lite.phases[i];
            std::printf("| %d | %d B | %s | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f | %.1f | %s | %s |\n", n, bytes,
                        r.name, r.ms, s.ms, s.ms > 0 ? r.ms / s.ms : 0.0, double(r.storeKb) / 1024,
                        double(s.storeKb) / 1024, double(r.heapKb) / 1024, double(s.heapKb) / 1024,
                        size(r.fileBytes).c_str(), size(s.fileBytes).c_str());
        }
        std::fflush(stdout);
        QFile::remove(QString::fromStdString(folder + "/bench.rdb"));
        QFile::remove(QString::fromStdString(folder + "/bench.sqlite"));
    }
    return 0;
}
