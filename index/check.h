// The failure facility: every check of the system ends the program through
// CHECK, with a message in the form of the standard assertion report:
//   <program>: <source>:<line>: <function>: Assertion `<expression>' failed.
// Standard output is flushed first, then the program exits with
// CHECK_EXIT_STATUS. Unlike assert(), CHECK is never compiled out.
#ifndef INDEX_CHECK_H
#define INDEX_CHECK_H

#define CHECK_EXIT_STATUS 3

#ifdef CHECK_THROWS
// Fuzzing builds only: a failed check throws instead of ending the process,
// so that the fuzzer can go on with the next input.
#include <stdexcept>
struct CheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
#endif

[[noreturn]] void checkFailed(const char* expr, const char* file, unsigned line,
                              const char* function);

// The extra level expands macros inside the expression before it is turned
// into text, as the standard assert does (NULL reads "__null" under g++).
#define CHECK_TEXT(e) #e
#define CHECK(e)                                                               \
    (static_cast<bool>(e)                                                      \
         ? void(0)                                                             \
         : checkFailed(CHECK_TEXT(e), __FILE__, __LINE__, __PRETTY_FUNCTION__))

#endif
