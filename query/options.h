// The query program's option set, chosen at build time by ZORV_OPTION_SET:
//   1 full          candidates at or below the entry's expected position,
//                   statistics pruning, candidates in descending md, fine
//                   dominance thresholds
//   2 random order  as full, candidates in a time-seeded random order,
//                   coarse thresholds
//   3 all candidates as random order, every skyline object is a candidate,
//                   unseeded generator, reverse test after a success
//   4 no statistics as all candidates, without statistics pruning, keyed and
//                   stored by the lower corner of the box
#ifndef QUERY_OPTIONS_H
#define QUERY_OPTIONS_H

#ifndef ZORV_OPTION_SET
#error "ZORV_OPTION_SET must be defined (1 to 4)"
#endif
#if ZORV_OPTION_SET < 1 || ZORV_OPTION_SET > 4
#error "ZORV_OPTION_SET must lie in 1 to 4"
#endif

namespace zorv_options {
constexpr bool kFull = ZORV_OPTION_SET == 1;
// Candidates keyed by CGroup::setMD; otherwise by random keys.
constexpr bool kMdOrder = ZORV_OPTION_SET == 1;
constexpr bool kSeededRandom = ZORV_OPTION_SET == 2;
// The candidate search asks at the far point: every skyline object counts.
constexpr bool kAllCandidates = ZORV_OPTION_SET >= 3;
constexpr bool kReverseTest = ZORV_OPTION_SET >= 3;
constexpr bool kStatistics = ZORV_OPTION_SET != 4;
// Heap keys and stored skyline points come from the box's lower corner
// instead of the expected position.
constexpr bool kBoxKeys = ZORV_OPTION_SET == 4;
constexpr bool kFineThresholds = ZORV_OPTION_SET == 1;
// The exact test's thresholds, for the test and for the search's bounds:
// masses are compared with kProbTolerance of slack, and an instance within
// it of a region counts as inside; a dimension is split when wider than
// kSplitWidth (coarse: at least as wide), and a region counts as a point
// when no width exceeds kPointWidth (coarse: every width lies below it).
constexpr double kProbTolerance = 1e-7;
constexpr double kSplitWidth = kFineThresholds ? 0.001 : 1.0;
constexpr double kPointWidth = kFineThresholds ? 1e-7 : 1.0;
}  // namespace zorv_options

#endif
