#pragma once
// One regular-expression search: set a pattern, a subject, find the next match, read its groups.
// Multiline is on, only the first match from the search position is reported, and positions
// count UTF-16 units of the subject. An invalid pattern finds nothing.
#include <QRegularExpression>
#include <QString>

class RegExpMatcher
{
public:
    RegExpMatcher() = default;
    Q_DISABLE_COPY_MOVE(RegExpMatcher)

    // The pattern stays in force until the next call; the same text is not compiled again.
    void SetPattern(const QString& pattern);
    void SetIgnoreCase(bool ignoreCase);

    // Arms the matcher on `subject` (copied; QString shares it) and searches from position 0.
    // Unpaired surrogates are searched as U+FFFD.
    void SetSubject(const QString& subject);
    // Searches from SearchPos(). True when a match was found; a miss disarms the matcher, so
    // later calls return false without searching until the next SetSubject.
    bool FindNext();
    // Text of capture group n + 1 of the current match; empty for a group that took no part
    // or an index out of range.
    QString GetSubMatch(int n) const;

    // Whether the last search found a match (true from SetSubject until a search misses).
    bool Found() const { return m_found; }
    // Where the current match starts in the subject; 0 after a miss.
    int MatchStart() const { return m_matchStart; }
    // Where the next search starts: the end of the current match; 0 after a miss.
    int SearchPos() const { return m_searchPos; }

private:
    void Recompile();

    bool m_found = false;
    int m_matchStart = 0;
    int m_searchPos = 0;

    QString m_pattern;
    bool m_ignoreCase = false;
    bool m_dirty = true;
    QRegularExpression m_regExp;
    QString m_subject;
    QRegularExpressionMatch m_match;
};
