// Feeds arbitrary bytes to the expander, as one block and as a stream of blocks, and checks that the
// compressor's output always expands back to its input.
#include "recordfile/RDBCompress.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    std::vector<quint8> output(rdb::kChunkLength);
    const int produced =
        rdb::ExpandBlock(data, static_cast<int>(qMin<size_t>(size, rdb::kMaxBlockLength)), output.data());
    if (produced > rdb::kChunkLength)
        std::abort();

    try {
        rdb::ExpandBytes(bytes);
    } catch (const ERDBIndexError &) {
    }

    if (rdb::ExpandBytes(rdb::CompressBytes(bytes)) != bytes)
        std::abort();
    return 0;
}
