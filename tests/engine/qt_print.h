#pragma once
// Readable failure messages for Qt strings in GoogleTest.
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Bytes with everything outside printable ASCII as \xNN: file names need not be UTF-8.
inline std::string Escaped(const QByteArray& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && u != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        }
    }
    return out;
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << Escaped(bytes) << '"';
}
