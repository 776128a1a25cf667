// Record-file database against SQLite: the same phases on the same items, each engine in its own process
// so peak memory is its own. Usage: rdb_bench <folder> <N>x<bytes> [<N>x<bytes> ...]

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
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Phase
{
    char name[16] = {};
    double ms = 0;
    long peakKb = 0;
    long long fileBytes = -1;
};

constexpr int kMaxPhases = 8;

struct Result
{
    int count = 0;
    Phase phases[kMaxPhases];
};

long peakKb()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return kb;
}

// Lets the next phase report its own peak.
void resetPeak()
{
    if (FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// Drops the file's pages from the page cache, so an open reads from the device.
void dropCache(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

long long fileSize(const std::string &path) { return QFileInfo(QString::fromStdString(path)).size(); }

class Recorder
{
public:
    explicit Recorder(Result &result) : m_result(result) {}
    void start(const char *name)
    {
        resetPeak();
        m_name = name;
        m_timer.start();
    }
    void stop(long long fileBytes = -1)
    {
        Phase &phase = m_result.phases[m_result.count++];
        phase.ms = double(m_timer.nsecsElapsed()) / 1e6;
        phase.peakKb = peakKb();
        phase.fileBytes = fileBytes;
        std::snprintf(phase.name, sizeof phase.name, "%s", m_name);
    }

private:
    Result &m_result;
    const char *m_name = "";
    QElapsedTimer m_timer;
};

struct Workload
{
    int n = 0;
    int bytes = 0;
    std::vector<QByteArray> keys; // in insertion order (shuffled)
    std::vector<int> reads;       // indexes into keys
    std::vector<int> updates;
    std::vector<int> deletes;
    QByteArray value(int i, int round) const
    {
        QByteArray v(bytes, Qt::Uninitialized);
        std::mt19937 gen(unsigned(i * 31 + round));
        for (int j = 0; j < bytes; j += 4) {
            const quint32 r = gen();
            std::memcpy(v.data() + j, &r, size_t(std::min(4, bytes - j)));
        }
        return v;
    }
};

Workload makeWorkload(int n, int bytes)
{
    Workload w;
    w.n = n;
    w.bytes = bytes;
    std::mt19937 gen(42);
    for (int i = 0; i < n; ++i)
        w.keys.push_back(QByteArray("key") + QByteArray::number(i).rightJustified(8, '0'));
    std::shuffle(w.keys.begin(), w.keys.end(), gen);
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
        dropCache(path);
        TRDB db;
        db.SetReadOnly(true);
        rec.start("cold open");
        db.SetFileName(name);
        rec.stop();

        rec.start("point reads");
        QByteArray bytes;
        for (int i : w.reads) {
            if (!db.FindKey(w.keys[size_t(i)]))
                std::abort();
            db.GetItem(bytes);
        }
        rec.stop();

        rec.start("scan");
        long long total = 0;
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
            const QByteArray v = w.value(i, 0);
            sqlite3_bind_text(st, 1, w.keys[size_t(i)].constData(), int(w.keys[size_t(i)].size()),
                              SQLITE_STATIC);
            sqlite3_bind_blob(st, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            check(sqlite3_step(st), db, SQLITE_DONE);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
        rec.stop(fileSize(path));
    }
    {
        dropCache(path);
        rec.start("cold open");
        sqlite3 *db = openSqlite(path);
        check(sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &st, nullptr), db);
        rec.stop();

        rec.start("point reads");
        exec(db, "BEGIN");
        for (int i : w.reads) {
            sqlite3_bind_text(st, 1, w.keys[size_t(i)].constData(), int(w.keys[size_t(i)].size()),
                              SQLITE_STATIC);
            check(sqlite3_step(st), db, SQLITE_ROW);
            volatile int size = sqlite3_column_bytes(st, 0);
            (void)size;
            sqlite3_reset(st);
        }
        exec(db, "COMMIT");
        sqlite3_finalize(st);
        rec.stop();

        rec.start("scan");
        exec(db, "BEGIN");
        check(sqlite3_prepare_v2(db, "SELECT k, v FROM kv ORDER BY k", -1, &st, nullptr), db);
        long long total = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QByteArray copy(static_cast<const char *>(sqlite3_column_blob(st, 1)),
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
            const QByteArray v = w.value(i, 1);
            sqlite3_bind_blob(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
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
    std::printf("| N | item | phase | TRDB ms | SQLite ms | TRDB peak MB | SQLite peak MB | TRDB file | "
                "SQLite file |\n");
    std::printf("|---:|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (int a = 2; a < argc; ++a) {
        int n = 0;
        int bytes = 0;
        if (std::sscanf(argv[a], "%dx%d", &n, &bytes) != 2)
            return 2;
        const Workload w = makeWorkload(n, bytes);
        const Result rdb = inChild(runRdb, w, folder);
        const Result lite = inChild(runSqlite, w, folder);
        for (int i = 0; i < rdb.count; ++i) {
            const Phase &r = rdb.phases[i];
            const Phase &s = lite.phases[i];
            std::printf("| %d | %d B | %s | %.1f | %.1f | %.1f | %.1f | %s | %s |\n", n, bytes, r.name, r.ms,
                        s.ms, double(r.peakKb) / 1024, double(s.peakKb) / 1024, size(r.fileBytes).c_str(),
                        size(s.fileBytes).c_str());
        }
        std::fflush(stdout);
        QFile::remove(QString::fromStdString(folder + "/bench.rdb"));
        QFile::remove(QString::fromStdString(folder + "/bench.sqlite"));
    }
    return 0;
}
