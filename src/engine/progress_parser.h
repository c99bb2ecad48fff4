#pragma once
// Reading ffmpeg's error output: the total duration and the position of the progress reports.
#include <QString>

class CRegExpMatcher;

// "%d:%d:%lf" → hours * 3600 + minutes * 60 + seconds; an unreadable field counts as 0.
double ParseDuration(const QString& text);

// Progress parser state of one encoder run.
struct CProgressParser
{
    double D = 0.0; // duration, seconds; 0 until found
    double T = 0.0; // last position
    double R = 0.0; // T / D at the last position read while D was known

    // Looks for the "Duration:" report and sets D from it. With bComplete false, `text` is a
    // piece of a longer output and a match that reaches its end is not taken yet.
    bool FindDuration(CRegExpMatcher& matcher, const QString& text, bool bComplete);
    // Looks for a position report; true and nPercent (0 to 100) when one was found.
    bool FindPosition(CRegExpMatcher& matcher, const QString& text, int& nPercent);
};
