#include "regex/reg_exp_matcher.h"

void RegExpMatcher::SetPattern(const QString& pattern)
{
    if (pattern != m_pattern) {
        m_pattern = pattern;
        m_dirty = true;
    }
}

void RegExpMatcher::SetIgnoreCase(bool ignoreCase)
{
    if (ignoreCase != m_ignoreCase) {
        m_ignoreCase = ignoreCase;
        m_dirty = true;
    }
}

void RegExpMatcher::Recompile()
{
    // Multiline: ^ and $ also match next to a line feed. The callers rely on "." taking a
    // carriage return but never a line feed. PCRE2's newline convention is a build option of
    // the library that Qt does not override, so the pattern pins it to the line feed alone.
    QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
    if (m_ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    m_regExp.setPattern(QStringLiteral("(*LF)") + m_pattern);
    m_regExp.setPatternOptions(options);
    if (m_regExp.isValid())
        m_regExp.optimize();
    m_dirty = false;
}

void RegExpMatcher::SetSubject(const QString& subject)
{
    m_searchPos = 0;
    m_matchStart = 0;
    m_subject = subject;
    // PCRE2 refuses a subject with an unpaired surrogate outright, so a text read from a
    // damaged UTF-16 file would never match at all. Each such unit becomes U+FFFD: one unit for
    // one, so every position still counts the caller's text.
    if (!m_subject.isValidUtf16()) {
        QChar* units = m_subject.data();
        const qsizetype size = m_subject.size();
        for (qsizetype i = 0; i < size; ++i) {
            if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate())
                ++i;
            else if (units[i].isSurrogate())
                units[i] = QChar::ReplacementCharacter;
        }
    }
    m_found = true;
}

bool RegExpMatcher::FindNext()
{
    if (!m_found)
        return false;
    if (m_dirty)
        Recompile();

    QRegularExpressionMatch match;
    if (m_regExp.isValid() && m_searchPos <= m_subject.size()) {
        // The search runs on the rest of the subject, as if it began there: "^" matches at
        // the search position, and nothing before it is looked at.
        match = m_searchPos == 0 ? m_regExp.match(m_subject)
                                 : m_regExp.match(m_subject.sliced(m_searchPos));
    }
    m_found = match.hasMatch();
    if (m_found) {
        m_matchStart = m_searchPos + int(match.capturedStart(0));
        m_searchPos = m_matchStart + int(match.capturedLength(0));
        m_match = match;
    } else {
        m_searchPos = 0;
        m_matchStart = 0;
    }
    return m_found;
}

QString RegExpMatcher::GetSubMatch(int n) const
{
    if (n < 0 || n + 1 > m_match.lastCapturedIndex())
        return QString();
    return m_match.captured(n + 1);
}
