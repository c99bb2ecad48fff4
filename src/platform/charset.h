#pragma once
// Turning bytes of unknown encoding into text.
#include <QByteArray>
#include <QString>
#include <QStringConverter>

#include <optional>

namespace platform {

// A Unicode byte-order mark at the start of a file: the encoding it announces, its iconv
// name and the mark's length in bytes.
struct ByteOrderMark
{
    QStringConverter::Encoding encoding;
    const char* charset;
    qsizetype size;
};
// The mark `bytes` begin with (UTF-8, UTF-16 or UTF-32, either byte order); nothing without
// one. FF FE 00 00 is UTF-32LE, not UTF-16LE text that begins with a NUL.
std::optional<ByteOrderMark> FindByteOrderMark(const QByteArray& bytes);

// Decodes `bytes` as a whole: a UTF-8, UTF-16 or UTF-32 byte-order mark decides at once, valid
// UTF-8 is taken as it is, anything else goes through content-based detection (legacy Japanese
// encodings such as Shift_JIS, EUC-JP or ISO-2022-JP, and the usual single-byte code pages).
// Nothing when the encoding cannot be told or the bytes do not convert cleanly.
std::optional<QString> DecodeDetectedCharset(const QByteArray& bytes);

// The encoding the content of `bytes` suggests, as an iconv name ("SHIFT_JIS", "EUC-JP",
// "UTF-8", ...); nothing when it cannot be told (plain ASCII included).
std::optional<QByteArray> DetectCharset(const QByteArray& bytes);

// True when `bytes` are valid UTF-8 (plain ASCII included).
bool IsValidUtf8(const QByteArray& bytes);

// A whole text file decoded, and the encoding it was read in: an iconv name ("UTF-8",
// "UTF-16LE", "EUC-JP", "CP932", ...).
struct DecodedText
{
    QString text;
    QByteArray charset;
};

// Decides the encoding of a whole text file without a byte-order mark, once for all its
// lines, and decodes it: UTF-32 or UTF-16 when the zero bytes fall as ASCII text in that
// encoding puts them;
// UTF-8 when the bytes are valid UTF-8; else EUC-JP when every non-ASCII sequence is valid
// EUC-JP (short EUC-JP text is often also valid CP932 as half-width katakana, the reverse is
// rare); else CP932, the encoding such files were first written in, when valid; else what
// detection says. Nothing when no encoding reads the bytes whole: control bytes
// that no text carries, UTF-8 lines mixed with lines in another encoding, or nothing
// detection can tell.
std::optional<DecodedText> DecodeTextFile(const QByteArray& bytes);

// Converts all of `bytes` from `charset` (an iconv name); nothing when any sequence is
// invalid or incomplete. Shift_JIS and EUC-JP are read as the Microsoft variants first,
// which Windows programs actually write.
std::optional<QString> ConvertCharset(const QByteArray& bytes, const QByteArray& charset);

} // namespace platform
