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

// A line that explains the check failing next, printed on standard error
// before its message: checkNote takes a printf format, checkOpenFailed
// (through CHECK_OPEN) names a file that did not open and the system's
// reason (errno).
void checkNote(const char* format, ...) __attribute__((format(printf, 1, 2)));
void checkOpenFailed(const char* path);

// A second line for checkOpenFailed when path is missing (NULL: none): what
// the program knows that absence to mean.
void checkNoteIfMissing(const char* path, const char* note);

// Ends the program as a failed check when its report did not all get
// there (a full disk, a file-size limit): a lost report must not pass as a
// run that succeeded. Flushes first. The report is standard output, and
// standard error too for a program that reports there.
void checkReportWritten(bool standardErrorToo);

// A file that a failed check removes before the program ends (NULL: none):
// the one file whose presence would make a failed run look complete.
void checkRemoveOnFailure(const char* path);

// Progress output that leaves standard error inside a line (a row of
// stars) says so, and says when the row ends: a failure message then
// starts on a line of its own.
void checkMidLine(bool inside);

// Makes an allocation that finds no memory fail as a check does, instead
// of ending the program with an uncaught std::bad_alloc. Each program calls
// it first thing.
void checkAllocations();

// The extra level expands macros inside the expression before it is turned
// into text, as the standard assert does (NULL reads "__null" under g++).
#define CHECK_TEXT(e) #e
#define CHECK(e)                                                               \
    (static_cast<bool>(e)                                                      \
         ? void(0)                                                             \
         : checkFailed(CHECK_TEXT(e), __FILE__, __LINE__, __PRETTY_FUNCTION__))

// The check that a file stream opened, after a line naming its path and
// the reason; the message reads "<stream>.is_open()".
#define CHECK_OPEN(stream, path)                                               \
    ((stream).is_open() ? void(0) : checkOpenFailed(path), CHECK(stream.is_open()))

#endif
