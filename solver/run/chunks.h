// The driver's chunks of flips.  Where the chunks end changes nothing in
// the course of a run, only how soon a stop takes effect.
#pragma once

// The driver's chunks of flips, between two looks at the clock, the stop
// signal and the progress: each is bounded by work, the count of what its
// steps do that a walk keeps (search_work, walk.h; a walk that keeps none
// counts its flips), and sized from the work and the time of the last one
// to take about CHUNK_SECONDS.  A flip's cost follows the clauses it
// walks, which may be a few or hundreds of thousands from one flip to the
// next: a bound in flips, sized from cheap flips, would let a stretch of
// costly ones run for seconds, while a bound in work keeps every chunk
// near CHUNK_SECONDS, and one step past its bound at most, whatever the
// mix.  The look costs nothing per flip.  The first chunk of a run is one
// unit of work (one flip); a chunk's bound at most doubles the last one
// and is at most MAX_CHUNK_WORK, and a chunk holds at most MAX_CHUNK_FLIPS
// flips.
constexpr double CHUNK_SECONDS = 1e-3;
constexpr int MAX_CHUNK_FLIPS = 1 << 16;
constexpr long long MAX_CHUNK_WORK = 1 << 22;
