// The tunables that make --walk=auto's course: the walk it takes on a
// mostly binary formula, and the sizes of its turns.  Each was chosen by
// measurement (bench/README.md, "The turns of auto").
#pragma once

// --walk=auto takes the prob walk also when at least MOSTLY_BINARY_SHARE of
// the live clauses have two literals (graph colouring, quasigroups with
// holes): without restarts when no live clause is longer than
// AUTO_BINARY_NORESTARTS_LONGEST literals (3-colouring), else with them.
constexpr int AUTO_BINARY_NORESTARTS_LONGEST = 3;

// --walk=auto's turns.  Each member is allowed AUTO_FIRST_TURN_NS of
// estimated time in the first round, AUTO_TURN_GROWTH times that in the
// next, and so on.  Its turns are counts of flips or conflicts, from an
// estimate of what one costs on the formula: a flip of cc or prob a
// constant plus a part per occurrence of a variable (the live literals over
// the free variables); a conflict of the engine a constant plus parts per
// decision and per propagation, at the decisions and propagations per
// conflict of its search so far (before its first pause, a guess); the
// engine's start a constant plus a part per live literal.  Fitted to the
// rates of the bench files (bench/README.md, "The turns of auto").
constexpr double AUTO_FIRST_TURN_NS = 10e6;
constexpr double AUTO_TURN_GROWTH = 2.0;
constexpr double AUTO_CC_FLIP_NS = 150;
constexpr double AUTO_CC_FLIP_NS_PER_OCCURRENCE = 4;
constexpr double AUTO_PROB_FLIP_NS = 40;
constexpr double AUTO_PROB_FLIP_NS_PER_OCCURRENCE = 1.5;
constexpr double AUTO_CONFLICT_NS = 6000;
constexpr double AUTO_DECISION_NS = 1200;
constexpr double AUTO_PROPAGATION_NS = 150;
constexpr double AUTO_GUESS_DECISIONS_PER_CONFLICT = 2;
constexpr double AUTO_GUESS_PROPAGATIONS_PER_CONFLICT = 100;
constexpr double AUTO_ENGINE_START_NS = 1e6;
constexpr double AUTO_ENGINE_START_NS_PER_LITERAL = 100;
