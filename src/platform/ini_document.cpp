#include "platform/ini_document.h"

#include "platform/charset.h"

#include <QStringDecoder>

namespace platform {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString Fold(QStringView name)
{
    return name.trimmed().toString().toCaseFolded();
}

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() is lazy: the conversion, and so the error check, happens on the assignment.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Control bytes that no text file carries: such a file is not text in a legacy encoding, and
// guessing one would only rewrite its bytes.
bool LooksBinary(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r' &&
            u != 0x1A && u != 0x1B)
            return true;
    }
    return false;
}

// Where the value of a key line starts (after '=' and the blanks that follow it), or -1 when
// the line is not a key line.
qsizetype ValueStart(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty() || t.front() == u';' || t.front() == u'#' || t.front() == u'[')
        return -1;
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0 || QStringView(text).left(eq).trimmed().isEmpty())
        return -1;
    qsizetype start = eq + 1;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    return start;
}

// The name of a section header line; false for any other line.
bool SectionName(const QString& text, QString& folded)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty() || t.front() != u'[')
        return false;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return false;
    folded = Fold(t.mid(1, close - 1));
    return true;
}

} // namespace

IniDocument IniDocument::FromBytes(const QByteArray& bytes)
{
    IniDocument doc;
    if (bytes.startsWith(kUtf8Bom)) {
        doc.m_bom = kUtf8Bom;
        doc.AppendLines(bytes.mid(kUtf8Bom.size()), true);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Written back as UTF-8; the mark stays so that the file still announces Unicode.
        doc.m_bom = kUtf8Bom;
        const auto encoding =
            bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        QStringDecoder decoder(encoding);
        doc.AppendLines(decoder.decode(bytes.mid(2)));
    } else if (IsValidUtf8(bytes)) {
        // Seven-bit encodings such as ISO-2022-JP are taken as the UTF-8 they also are: the
        // program never wrote them, and guessing would rewrite lines on the next write.
        doc.AppendLines(bytes, true);
    } else {
        doc.AppendLines(bytes, true);
        if (!LooksBinary(bytes))
            doc.DecodeLegacyLines();
    }
    doc.Reindex();
    return doc;
}

void IniDocument::AppendLines(const QByteArray& bytes, bool keepRaw)
{
    bool styleSet = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        Line line;
        qsizetype end = nl < 0 ? bytes.size() : nl;
        if (nl >= 0) {
            const bool crlf = end > start && bytes[end - 1] == '\r';
            if (crlf)
                --end;
            line.eol = crlf ? QByteArray("\r\n") : QByteArray("\n");
            if (!styleSet) {
                m_eol = line.eol;
                styleSet = true;
            }
        }
        line.raw = bytes.mid(start, end - start);
        line.text = QString::fromUtf8(line.raw);
        line.rawValid = keepRaw;
        m_lines.append(std::move(line));
        start = nl < 0 ? bytes.size() : nl + 1;
    }
}

void IniDocument::DecodeLegacyLines()
{
    // Line by line, so that a UTF-8 file with one stray byte keeps its UTF-8 lines as they
    // are; the encoding is guessed from the lines that are not UTF-8 and read for them only.
    QList<int> legacy;
    QByteArray sample;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (!IsValidUtf8(m_lines[i].raw)) {
            legacy.append(i);
            sample += m_lines[i].raw + '\n';
        }
    }
    const QByteArray charset = DetectCharset(sample);
    if (charset.isEmpty() || charset == "UTF-8" || charset == "ASCII")
        return;
    for (const int i : legacy) {
        // Such a line is written back in UTF-8 like every line this program writes.
        Line& line = m_lines[i];
        if (ConvertCharset(line.raw, charset, line.text))
            line.rawValid = false;
    }
}

void IniDocument::AppendLines(const QString& text)
{
    // Line ends are ASCII in every encoding read here, so splitting the UTF-8 form is exact.
    AppendLines(text.toUtf8(), false);
}

void IniDocument::Reindex()
{
    m_sections.clear();
    SectionIndex* current = nullptr;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString& text = m_lines[i].text;
        QString name;
        if (SectionName(text, name)) {
            // A repeated section is not read: the first one with the name wins.
            current = m_sections.contains(name) ? nullptr : &m_sections[name];
            if (current)
                current->headerLine = i;
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = ValueStart(text) < 0 ? -1 : text.indexOf(u'=');
        if (eq < 0)
            continue;
        current->lastKeyLine = i;
        const QString key = Fold(QStringView(text).left(eq));
        if (!current->keys.contains(key))
            current->keys.insert(key, i);
    }
}

bool IniDocument::Find(const QString& section, const QString& key, QString& value) const
{
    const auto s = m_sections.constFind(Fold(section));
    if (s == m_sections.cend())
        return false;
    const auto k = s->keys.constFind(Fold(key));
    if (k == s->keys.cend())
        return false;
    const QString& text = m_lines[*k].text;
    value = text.mid(ValueStart(text)).trimmed();
    return true;
}

void IniDocument::EnsureLineEnd(int line)
{
    if (line >= 0 && line < m_lines.size() && m_lines[line].eol.isEmpty())
        m_lines[line].eol = m_eol;
}

void IniDocument::Set(const QString& section, const QString& key, const QString& value)
{
    const auto s = m_sections.constFind(Fold(section));
    if (s != m_sections.cend()) {
        const auto k = s->keys.constFind(Fold(key));
        if (k != s->keys.cend()) {
            // Only the value changes; the key's spelling and the blanks before the value stay.
            Line& line = m_lines[*k];
            line.text = line.text.left(ValueStart(line.text)) + value;
            line.rawValid = false;
        } else {
            const int after = s->lastKeyLine >= 0 ? s->lastKeyLine : s->headerLine;
            EnsureLineEnd(after);
            m_lines.insert(after + 1, Line{key.trimmed() + u'=' + value, {}, m_eol, false});
        }
    } else {
        EnsureLineEnd(static_cast<int>(m_lines.size()) - 1);
        m_lines.append(Line{u'[' + section.trimmed() + u']', {}, m_eol, false});
        m_lines.append(Line{key.trimmed() + u'=' + value, {}, m_eol, false});
    }
    Reindex();
}

QByteArray IniDocument::ToBytes() const
{
    QByteArray out = m_bom;
    for (const Line& line : m_lines) {
        out += line.rawValid ? line.raw : line.text.toUtf8();
        out += line.eol;
    }
    return out;
}

} // namespace platform
