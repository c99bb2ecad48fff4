#pragma once
// One INI file in memory: its lines as they were read, and an index of sections and keys.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace platform {

class IniDocument
{
public:
    // Decodes the file's bytes: UTF-8 with or without a byte-order mark, UTF-16 with one,
    // lines in a legacy encoding (Shift_JIS, EUC-JP, ...) by detection. Bytes that are none of
    // these (binary garbage) are kept as they are, so that writing a key leaves every other
    // line byte for byte.
    static IniDocument FromBytes(const QByteArray& bytes);

    // Value of the first `key` of the first `section` (names compared case-insensitively,
    // blanks around names and the value trimmed). False when either is missing.
    bool Find(const QString& section, const QString& key, QString& value) const;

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
    };
    struct SectionIndex
    {
        int headerLine = -1;
        int lastKeyLine = -1;
        QHash<QString, int> keys; // folded key name -> first line with it
    };

    void AppendLines(const QByteArray& bytes, bool keepRaw);
    void AppendLines(const QString& text);
    void DecodeLegacyLines();
    void Reindex();
    void EnsureLineEnd(int line);

    QList<Line> m_lines;
    QByteArray m_bom;                        // written before the first line
    QByteArray m_eol = "\n";                 // line end for lines this program adds
    QHash<QString, SectionIndex> m_sections; // folded section name -> its first occurrence
};

} // namespace platform
