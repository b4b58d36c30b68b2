// The driver's chunks of flips.  Where the chunks end changes nothing in
// the course of a run, only how soon a stop takes effect.
#pragma once

// The driver's chunks of flips, between two looks at the clock, the stop
// signal and the progress: each is sized from the cost of the last one to
// take about CHUNK_SECONDS, so that a stop takes effect within a few
// milliseconds whatever a flip costs, and the look costs nothing per flip;
// the first chunk of a run is one flip, and a chunk at most doubles the
// last one and holds at most MAX_CHUNK_FLIPS.  Where the chunks end changes
// nothing in the course of the run.
constexpr double CHUNK_SECONDS = 1e-3;
constexpr int MAX_CHUNK_FLIPS = 1 << 16;
