#include "regex/reg_exp_matcher.h"

void CRegExpMatcher::SetPattern(const QString& pattern)
{
    if (pattern != m_strPattern) {
        m_strPattern = pattern;
        m_bDirty = true;
    }
}

void CRegExpMatcher::SetIgnoreCase(bool bIgnoreCase)
{
    if (bIgnoreCase != m_bIgnoreCase) {
        m_bIgnoreCase = bIgnoreCase;
        m_bDirty = true;
    }
}

void CRegExpMatcher::Recompile()
{
    // Multiline: ^ and $ also match next to a line feed. The callers rely on "." taking a
    // carriage return but never a line feed. PCRE2's newline convention is a build option of
    // the library that Qt does not override, so the pattern pins it to the line feed alone.
    QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
    if (m_bIgnoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    m_regExp.setPattern(QStringLiteral("(*LF)") + m_strPattern);
    m_regExp.setPatternOptions(options);
    if (m_regExp.isValid())
        m_regExp.optimize();
    m_bDirty = false;
}

void CRegExpMatcher::SetSubject(const QString& subject)
{
    m_nSearchPos = 0;
    m_nMatchStart = 0;
    m_strSubject = subject;
    // PCRE2 refuses a subject with an unpaired surrogate outright, so a text read from a
    // damaged UTF-16 file would never match at all. Each such unit becomes U+FFFD: one unit for
    // one, so every position still counts the caller's text.
    if (!m_strSubject.isValidUtf16()) {
        QChar* units = m_strSubject.data();
        const qsizetype size = m_strSubject.size();
        for (qsizetype i = 0; i < size; ++i) {
            if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate())
                ++i;
            else if (units[i].isSurrogate())
                units[i] = QChar::ReplacementCharacter;
        }
    }
    m_bFound = true;
}

bool CRegExpMatcher::FindNext()
{
    if (!m_bFound)
        return false;
    if (m_bDirty)
        Recompile();

    QRegularExpressionMatch match;
    if (m_regExp.isValid() && m_nSearchPos <= m_strSubject.size()) {
        // The search runs on the rest of the subject, as if it began there: "^" matches at
        // the search position, and nothing before it is looked at.
        match = m_nSearchPos == 0 ? m_regExp.match(m_strSubject)
                                  : m_regExp.match(m_strSubject.sliced(m_nSearchPos));
    }
    m_bFound = match.hasMatch();
    if (m_bFound) {
        m_nMatchStart = m_nSearchPos + int(match.capturedStart(0));
        m_nSearchPos = m_nMatchStart + int(match.capturedLength(0));
        m_match = match;
    } else {
        m_nSearchPos = 0;
        m_nMatchStart = 0;
    }
    return m_bFound;
}

QString CRegExpMatcher::GetSubMatch(int n) const
{
    if (n < 0 || n + 1 > m_match.lastCapturedIndex())
        return QString();
    return m_match.captured(n + 1);
}
