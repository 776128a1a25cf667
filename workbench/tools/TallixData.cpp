// Data maintenance for developers: turns a plain engine database into its scrambled form and back,
// so the shipped files are generated from readable sources.
#include "platform/TextLines.h"
#include "workbench/ByteScrambler.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("scramble") && args[1] != QLatin1String("unscramble"))) {
        std::fprintf(stderr, "usage: tallix_data scramble|unscramble <input> <output>\n");
        return 2;
    }
    try {
        const QByteArray in = TextLines::ReadFile(args[2]);
        const QByteArray out =
            args[1] == QLatin1String("scramble") ? ByteScrambler::Encode(in) : ByteScrambler::Decode(in);
        TextLines::WriteFile(args[3], out);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
