#pragma once
// The encoder step: runs ffmpeg hidden, reads its progress from stderr, shows the percentage.
#include "engine/command_line.h"
#include "engine/step_outcome.h"

#include <QString>

class CBatchView;
class CBatchState;
class CRegExpMatcher;

// "%d:%d:%lf" → hours * 3600 + minutes * 60 + seconds; an unreadable field counts as 0.
double ParseDuration(const QString& text);

// Progress parser state of one encoder run.
struct CProgressParser
{
    double D = 0.0; // duration, seconds; 0 until found
    double T = 0.0; // last position
    double R = 0.0; // T / D at the last position read while D was known

    // Parses one chunk of stderr text. Returns true and sets nPercent when a position report
    // was found in it (the caller then shows "%d%%完了" and the bars).
    bool ParseChunk(CRegExpMatcher& matcher, const QString& chunk, int& nPercent);
};

CStepOutcome RunEncoder(CBatchView& view, CBatchState& state, const CExpandedCommand& command);
