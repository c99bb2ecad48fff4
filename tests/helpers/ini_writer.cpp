// Writes settings the way the program does, as a second instance would.
//
//   ini_writer FILE PREFIX COUNT [VALUE_BYTES]
//
// Writes COUNT keys "<PREFIX><n>" into section DEFAULT of FILE, one write each: "value <n>",
// or, with VALUE_BYTES, a value of that many bytes (slow writes, for killing one half-way).
// Exit status: the number of writes that failed (at most 100).
#include "platform/ini_profile.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 100;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    const int valueBytes = argc > 4 ? std::atoi(argv[4]) : 0;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const QString value = valueBytes > 0 ? QString(valueBytes, QChar(u'a' + i % 26))
                                             : QStringLiteral("value %1").arg(i);
        if (!platform::WriteProfileValue(QStringLiteral("DEFAULT"), prefix + QString::number(i),
                                         value, file))
            ++failed;
    }
    return std::min(failed, 100);
}
