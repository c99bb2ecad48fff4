#pragma once
// Turning bytes of unknown encoding into text.
#include <QByteArray>
#include <QString>

namespace platform {

// Decodes `bytes` as a whole: a UTF-8 or UTF-16 byte-order mark decides at once, valid UTF-8
// is taken as it is, anything else goes through content-based detection (legacy Japanese
// encodings such as Shift_JIS, EUC-JP or ISO-2022-JP, and the usual single-byte code pages).
// Returns false and leaves `out` unchanged when the encoding cannot be told or the bytes do
// not convert cleanly.
bool DecodeDetectedCharset(const QByteArray& bytes, QString& out);

// The encoding the content of `bytes` suggests, as an iconv name ("SHIFT_JIS", "EUC-JP",
// "UTF-8", ...); empty when it cannot be told (plain ASCII included).
QByteArray DetectCharset(const QByteArray& bytes);

// Converts all of `bytes` from `charset` (an iconv name); false, `out` unchanged, when any
// sequence is invalid or incomplete. Shift_JIS and EUC-JP are read as the Microsoft variants
// first, which Windows programs actually write.
bool ConvertCharset(const QByteArray& bytes, const QByteArray& charset, QString& out);

} // namespace platform
