#pragma once

#include <QtGlobal>

// A benchmark's repetitions: its own number, or ORVANE_BENCH_REPETITIONS when set (runs through
// a link that adds latency take minutes each).
inline int BenchRepetitions(int usual)
{
    const int n = qEnvironmentVariableIntValue("ORVANE_BENCH_REPETITIONS");
    return n > 0 ? n : usual;
}
