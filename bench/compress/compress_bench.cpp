// Compares the record-file block compressor with zlib (levels 1 and 6) and LZ4 on the same corpora.
// Each codec compresses the whole corpus in one call (the block compressor through CompressStream,
// which cuts it into 32768-byte blocks), then expands it; every result is checked against the input.
// Speeds are megabytes of uncompressed data per second, best of several timed rounds. zlib and LZ4 see
// the whole corpus at once; the block compressor restarts every 32768 bytes with a 4095-byte window.

#include "recordfile/RDBCompress.h"

#include <QDir>
#include <QFile>

#include <lz4.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A named input buffer; every codec is run on each one.
struct Corpus
{
    std::string name;
    QByteArray bytes;
};

QByteArray htmlPages(qsizetype size)
{
    // The fixed seed makes a given size always produce the same bytes. `random() % 18` indexes the
    // 18 words.
    std::mt19937 random(1);
    const char *words[] = {"free",    "links",      "submit", "your",    "site",      "search",
                           "engine",  "classified", "ads",    "promote", "business",  "web",
                           "traffic", "page",       "top",    "list",    "directory", "add"};
    const auto word = [&] { return QByteArray(words[random() % 18]); };
    QByteArray out;
    while (out.size() < size) {
        out += "<html><head><title>" + word() + " " + word() + "</title>\r\n";
        out += "<meta name=\"keywords\" content=\"" + word() + ", " + word() + ", " + word() + "\">\r\n";
        out += "</head><body bgcolor=\"#FFFFFF\"><h1>" + word() + " " + word() +
               "</h1>\r\n<form method=\"post\" "
               "action=\"http://www." +
               word() + word() + ".com/cgi-bin/add.cgi\">\r\n";
        // Each page holds six text inputs with sizes 20 to 59 and twenty list links numbered 0 to
        // 9998.
        for (int i = 0; i < 6; ++i)
            out += "<input type=\"text\" name=\"" + word() + "\" size=\"" +
                   QByteArray::number(20 + int(random() % 40)) + "\"><br>\r\n";
        for (int i = 0; i < 20; ++i)
            out += "<li><a href=\"http://www." + word() + "-" + word() + ".com/" +
                   QByteArray::number(int(random() % 9999)) + ".html\">" + word() + " " + word() + " " +
                   word() + "</a></li>\r\n";
        out += "<input type=\"submit\" value=\"Add Link\"></form></body></html>\r\n";
    }
    // Pages are appended until the size is reached, then cut with left(size), so the corpus is
    // exactly `size` bytes.
    return out.left(size);
}

QByteArray recordLines(qsizetype size)
{
    std::mt19937 random(2);
    const char *parts[] = {"url", "title", "email", "desc", "cat", "name", "keywords", "company", "city"};
    QByteArray out;
    int n = 0;
    while (out.size() < size) {
        // Each line is "Engine<n>=" followed by two site addresses joined by "|".
        out += "Engine" + QByteArray::number(n++) + "=http://www.site" +
               QByteArray::number(int(random() % 5000)) + ".com/add.html|http://www.site" +
               QByteArray::number(int(random() % 5000)) + ".com/cgi-bin/submit.cgi|";
        // Then come 35 field names written with no separator, about one in three left empty, and
        // 35 more each ending in "|", about one in three a bare "|".
        for (int f = 0; f < 35; ++f)
            out += (random() % 3 == 0) ? QByteArray() : QByteArray(parts[random() % 9]);
        for (int f = 0; f < 35; ++f)
            out += (random() % 3 == 0) ? QByteArray("|") : QByteArray(parts[random() % 9]) + "|";
        out += "\r\n";
    }
    return out.left(size);
}

QByteArray repetitiveText(qsizetype size)
{
    const QByteArray paragraph = "The search profile keeps the query, the number of pages to visit and the "
                                 "words that mark a free-for-all link page.\r\n";
    QByteArray out;
    // The counter runs 0 to 99, so the text repeats exactly every hundred paragraphs; no
    // randomness is involved.
    for (int i = 0; out.size() < size; ++i)
        out += paragraph + QByteArray::number(i % 100) + "\r\n";
    return out.left(size);
}

QByteArray randomBytes(qsizetype size)
{
    std::mt19937 random(3);
    QByteArray out(size, '\0');
    for (char &c : out)
        c = static_cast<char>(random() & 0xFF);
    return out;
}

struct Codec
{
    std::string name;
    std::function<QByteArray(const QByteArray &)> compress;
    // The original size is passed because zlib and LZ4 need the output buffer sized in advance;
    // the block codec ignores it.
    std::function<QByteArray(const QByteArray &, qsizetype)> expand;
};

QByteArray zlibCompress(const QByteArray &in, int level)
{
    // The buffer starts at compressBound's worst case. compress2 writes the real length back
    // through `length`, and the buffer is then shrunk to it.
    uLongf length = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(length), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(in.constData()),
              uLong(in.size()), level);
    out.resize(qsizetype(length));
    return out;
}

QByteArray zlibExpand(const QByteArray &in, qsizetype original)
{
    // The output is sized to the original length. uncompress sets `length` to the bytes it wrote,
    // and a short result fails the round-trip check in main.
    QByteArray out(original, '\0');
    uLongf length = uLongf(original);
    uncompress(reinterpret_cast<Bytef *>(out.data()), &length,
               reinterpret_cast<const Bytef *>(in.constData()), uLong(in.size()));
    out.resize(qsizetype(length));
    return out;
}

QByteArray lz4Compress(const QByteArray &in)
{
    QByteArray out(LZ4_compressBound(int(in.size())), '\0');
    // LZ4_compress_default returns the number of bytes written, which is used directly to shrink
    // the buffer.
    out.resize(LZ4_compress_default(in.constData(), out.data(), int(in.size()), int(out.size())));
    return out;
}

QByteArray lz4Expand(const QByteArray &in, qsizetype original)
{
    QByteArray out(original, '\0');
    // LZ4_decompress_safe returns the count of bytes decoded, and the buffer is cut to it.
    out.resize(LZ4_decompress_safe(in.constData(), out.data(), int(in.size()), int(original)));
    return out;
}

double bestMegabytesPerSecond(const std::function<void()> &work, qsizetype bytes)
{
    using Clock = std::chrono::steady_clock;
    double best = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(600);
    // The work runs at least three rounds and then keeps going until 600 ms have passed since the
    // start. The break below caps it at 52 rounds (indices 0 to 51).
    for (int round = 0; round < 3 || Clock::now() < deadline; ++round) {
        const auto start = Clock::now();
        work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Speed is MiB over seconds, with a floor of 1e-9 s against a zero time. For example, 4
        // MiB in 0.02 s gives 200 MB/s. Only the fastest round is kept.
        best = std::max(best, double(bytes) / (1024.0 * 1024.0) / std::max(seconds, 1e-9));
        if (round > 50)
            break;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // The first argument is the corpus size in MiB and may be fractional; it defaults to 4, which
    // is 4194304 bytes.
    const qsizetype size = qsizetype((argc > 1 ? std::atof(argv[1]) : 4.0) * 1024 * 1024);
    std::vector<Corpus> corpora;
    corpora.push_back({"html pages", htmlPages(size)});
    QByteArray databases;
    // A second argument names a folder. Its *.vqc files are concatenated in name order into one
    // corpus, and files that cannot be opened are skipped.
    if (argc > 2) {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        for (const QString &file : dir.entryList({QStringLiteral("*.vqc")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                databases += f.readAll();
        }
    }
    // The shipped databases are small and scrambled; generated record lines stand for a large database.
    if (!databases.isEmpty())
        corpora.push_back({"shipped databases (.vqc)", databases});
    corpora.push_back({"record lines (generated)", recordLines(size)});
    corpora.push_back({"repetitive text", repetitiveText(size)});
    corpora.push_back({"random bytes", randomBytes(size)});

    // The block codec goes through the rdb byte functions; zlib runs at levels 1 and 6, and LZ4 at
    // its default.
    const std::vector<Codec> codecs = {
        {"block (RDB)", [](const QByteArray &in) { return rdb::CompressBytes(in); },
         [](const QByteArray &in, qsizetype) { return rdb::ExpandBytes(in); }},
        {"zlib -1", [](const QByteArray &in) { return zlibCompress(in, 1); }, zlibExpand},
        {"zlib -6", [](const QByteArray &in) { return zlibCompress(in, 6); }, zlibExpand},
        {"lz4", lz4Compress, lz4Expand},
    };

    std::printf("%-26s %9s  %-12s %8s %12s %12s\n", "corpus", "KiB", "codec", "ratio", "compress", "expand");
    std::printf("%-26s %9s  %-12s %8s %12s %12s\n", "", "", "", "(out/in)", "MB/s", "MB/s");
    for (const Corpus &corpus : corpora) {
        for (const Codec &codec : codecs) {
            QByteArray packed;
            // Each compress round overwrites `packed`, and the last one's output is what expand is
            // timed on.
            const double compressSpeed =
                bestMegabytesPerSecond([&] { packed = codec.compress(corpus.bytes); }, corpus.bytes.size());
            QByteArray unpacked;
            const double expandSpeed = bestMegabytesPerSecond(
                [&] { unpacked = codec.expand(packed, corpus.bytes.size()); }, corpus.bytes.size());
            // A mismatch ends the run with status 1 before that row is printed, so only results
            // that round-trip are shown.
            if (unpacked != corpus.bytes) {
                std::fprintf(stderr, "%s did not round-trip %s\n", codec.name.c_str(), corpus.name.c_str());
                return 1;
            }
            // The ratio is output over input as a percent: 1 MiB packed to 256 KiB prints 25.0%.
            // The KiB column uses integer division.
            std::printf("%-26s %9lld  %-12s %7.1f%% %12.1f %12.1f\n", corpus.name.c_str(),
                        static_cast<long long>(corpus.bytes.size() / 1024), codec.name.c_str(),
                        100.0 * double(packed.size()) / double(corpus.bytes.size()), compressSpeed,
                        expandSpeed);
        }
    }
    return 0;
}
