#pragma once
// Reading ffmpeg's error output: the total duration and the position of the progress reports.
#include <QString>

class RegExpMatcher;

// "%d:%d:%lf" → hours * 3600 + minutes * 60 + seconds; an unreadable field counts as 0.
double ParseDuration(const QString& text);

// Progress parser state of one encoder run.
struct ProgressParser
{
    double D = 0.0; // duration, seconds; 0 until found
    double T = 0.0; // last position
    double R = 0.0; // T / D at the last position read while D was known

    // Looks for the "Duration:" report and sets D from it. With complete false, `text` is a
    // piece of a longer output and a match that reaches its end is not taken yet.
    bool FindDuration(RegExpMatcher& matcher, const QString& text, bool complete);
    // Looks for a position report; true and percent (0 to 100) when one was found.
    bool FindPosition(RegExpMatcher& matcher, const QString& text, int& percent);
};
