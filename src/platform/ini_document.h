#pragma once
// One INI file in memory: its lines as they were read, and an index of sections and keys.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

class IniDocument
{
public:
    // Decodes the file's bytes, deciding the encoding once for the whole file: a UTF-8,
    // UTF-16 or UTF-32 byte-order mark, else as DecodeTextFile decides. A file in any encoding but
    // UTF-8 is written back whole in UTF-8. A file that no encoding reads whole (binary garbage, or
    // lines in two encodings) is not decodable: its lines that are valid UTF-8 are read, the
    // others are not, and it must never be written back.
    static IniDocument FromBytes(const QByteArray& bytes);

    // False when the file's encoding could not be told; writing it would garble it.
    bool IsDecodable() const { return m_decodable; }
    // The encoding decided for the file ("UTF-8", "UTF-16LE", "UTF-32BE", "CP932", ...); empty
    // when it is not decodable.
    QByteArray Charset() const { return m_charset; }

    // What can be read of the file, as a new document that writes as UTF-8: a decodable file
    // whole; of any other, the readable keys of each section whose header is readable.
    IniDocument ReadableCopy() const;

    // Value of the first `key` of the first `section` (names compared case-insensitively,
    // blanks around names and the value trimmed). Nothing when either is missing, or when the
    // key's line is in bytes of an unknown encoding.
    std::optional<QString> Find(const QString& section, const QString& key) const;

    // Replaces the value on the line of that key, or adds the key at the end of the section's
    // keys, or adds the section at the end of the file.
    void Set(const QString& section, const QString& key, const QString& value);

    // The file's bytes: UTF-8 always, the byte-order mark kept, each line with its own line end.
    QByteArray ToBytes() const;

    int LineCount() const { return static_cast<int>(m_lines.size()); }

private:
    struct Line
    {
        QString text;   // without the line end
        QByteArray raw; // the bytes as read, used on output while `rawValid`
        QByteArray eol; // "\n", "\r\n", or empty for a last line without one
        bool rawValid = false;
        bool readable = true; // false: bytes of an unknown encoding, never read as a value
    };
    struct SectionIndex
    {
        int headerLine = -1;
        int lastKeyLine = -1;
        QHash<QString, int> keys; // folded key name -> first line with it
    };

    void AppendLines(const QByteArray& bytes, bool keepRaw);
    void AppendLines(const QString& text);
    void AppendUndecodableLines(const QByteArray& bytes);
    void Reindex();
    void EnsureLineEnd(int line);

    QList<Line> m_lines;
    QByteArray m_bom; // written before the first line
    QByteArray m_charset = "UTF-8";
    bool m_decodable = true;
    QByteArray m_eol = "\n";                 // line end for lines this program adds
    QHash<QString, SectionIndex> m_sections; // folded section name -> its first occurrence
};

} // namespace platform
