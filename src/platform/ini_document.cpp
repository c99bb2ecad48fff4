#include "platform/ini_document.h"

#include "platform/charset.h"

#include <QStringDecoder>

#include <optional>

namespace platform {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString Fold(QStringView name)
{
    return name.trimmed().toString().toCaseFolded();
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

// The name of a section header line, folded; nothing for any other line.
std::optional<QString> SectionName(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty() || t.front() != u'[')
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return Fold(t.mid(1, close - 1));
}

} // namespace

IniDocument IniDocument::FromBytes(const QByteArray& bytes)
{
    IniDocument doc;
    const std::optional<ByteOrderMark> mark = FindByteOrderMark(bytes);
    if (mark && mark->encoding == QStringConverter::Utf8) {
        doc.m_bom = kUtf8Bom;
        const QByteArray body = bytes.mid(kUtf8Bom.size());
        if (IsValidUtf8(body))
            doc.AppendLines(body, true);
        else
            doc.AppendUndecodableLines(body);
    } else if (mark) {
        // UTF-16 or UTF-32: written back as UTF-8; the mark stays so that the file still
        // announces Unicode.
        doc.m_bom = kUtf8Bom;
        const QByteArray body = bytes.mid(mark->size);
        QStringDecoder decoder(mark->encoding, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(body);
        const qsizetype unit = mark->size; // two bytes a unit for UTF-16, four for UTF-32
        if (decoder.hasError() || body.size() % unit != 0) {
            doc.m_bom = bytes.left(mark->size);
            doc.AppendUndecodableLines(body);
        } else {
            doc.m_charset = mark->charset;
            doc.AppendLines(text);
        }
    } else {
        const std::optional<DecodedText> decoded = DecodeTextFile(bytes);
        if (!decoded) {
            doc.AppendUndecodableLines(bytes);
        } else if (decoded->charset == "UTF-8") {
            doc.AppendLines(bytes, true);
        } else {
            doc.m_charset = decoded->charset;
            doc.AppendLines(decoded->text);
        }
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

void IniDocument::AppendUndecodableLines(const QByteArray& bytes)
{
    m_decodable = false;
    m_charset.clear();
    AppendLines(bytes, true);
    // The structure (brackets, '=') is ASCII in every encoding, so the lines are still split
    // into sections and keys; only a value that is not UTF-8 cannot be read.
    for (Line& line : m_lines)
        line.readable = IsValidUtf8(line.raw);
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
        if (const std::optional<QString> name = SectionName(text)) {
            // A repeated section is not read: the first one with the name wins.
            current = m_sections.contains(*name) ? nullptr : &m_sections[*name];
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

std::optional<QString> IniDocument::Find(const QString& section, const QString& key) const
{
    const auto s = m_sections.constFind(Fold(section));
    if (s == m_sections.cend())
        return std::nullopt;
    const auto k = s->keys.constFind(Fold(key));
    if (k == s->keys.cend())
        return std::nullopt;
    const Line& line = m_lines[*k];
    if (!line.readable)
        return std::nullopt;
    return line.text.mid(ValueStart(line.text)).trimmed();
}

IniDocument IniDocument::ReadableCopy() const
{
    IniDocument copy;
    if (m_decodable) {
        copy = *this;
        // A copy in a new place starts in UTF-8: lines are re-encoded, the mark is kept.
        for (Line& line : copy.m_lines)
            line.rawValid = false;
        if (!copy.m_bom.isEmpty())
            copy.m_bom = kUtf8Bom;
        copy.m_charset = "UTF-8";
        return copy;
    }
    copy.m_eol = m_eol;
    bool inReadableSection = false;
    QString section;
    for (const Line& line : m_lines) {
        if (SectionName(line.text)) {
            inReadableSection = line.readable;
            const QStringView t = QStringView(line.text).trimmed();
            section = t.mid(1, t.indexOf(u']') - 1).trimmed().toString();
            continue;
        }
        const qsizetype start = ValueStart(line.text);
        if (!inReadableSection || !line.readable || start < 0)
            continue;
        const QString key = line.text.left(line.text.indexOf(u'=')).trimmed();
        // The first key of the first section with the name is the one read.
        if (copy.Find(section, key))
            continue;
        if (const std::optional<QString> value = Find(section, key))
            copy.Set(section, key, *value);
    }
    return copy;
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
