/*
 * Turns a failed CHECK into a readable message and a fixed exit status, or into an exception when
 * CHECK_THROWS is defined. Callers register state ahead of time: a file to remove, a note for a
 * missing path, an unfinished progress line. The failure path consults that state in fixed global
 * buffers, so reading it needs no allocation. Explanatory notes must be printed before
 * checkFailed, which does not return.
 */
#include "check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <unistd.h>

#include <cerrno>  // program_invocation_name (glibc)

namespace {
bool g_midLine = false;
char g_removeOnFailure[128] = "";
char g_missingPath[128] = "";
char g_missingNote[512] = "";

// Standard output first, so that both streams on one terminal keep their
// order; then a fresh line on standard error.
void flushAndStartLine() {
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    if (g_midLine) std::fputc('\n', stderr);
    g_midLine = false;
}
}  // namespace

void checkMidLine(bool inside) { g_midLine = inside; }

void checkRemoveOnFailure(const char* path) {
    // With NULL the name stays empty, which checkFailed reads as nothing to remove.
    g_removeOnFailure[0] = '\0';
    if (path) std::snprintf(g_removeOnFailure, sizeof(g_removeOnFailure), "%s", path);
}

void checkNote(const char* format, ...) {
#ifdef CHECK_THROWS
    return;  // fuzzing: the failure is caught, not read
#endif
    flushAndStartLine();
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void checkNoteIfMissing(const char* path, const char* note) {
    g_missingPath[0] = '\0';
    if (!path) return;
    std::snprintf(g_missingPath, sizeof(g_missingPath), "%s", path);
    std::snprintf(g_missingNote, sizeof(g_missingNote), "%s", note);
}

void checkOpenFailed(const char* path) {
    // Saved first, because the flushing and printing in checkNote can change errno.
    int reason = errno;
    checkNote("cannot open %s: %s", path, std::strerror(reason));
    // The paths are compared as text, so the opener must spell the name just as it was registered.
    if (reason == ENOENT && g_missingPath[0] && std::strcmp(path, g_missingPath) == 0)
        checkNote("%s", g_missingNote);
}

void checkReportWritten(bool standardErrorToo) {
    std::cout.flush();
    // The error flags matter besides the flush: they also remember an earlier write that failed,
    // even if this last flush succeeds.
    bool reportWritten = std::fflush(stdout) == 0 && std::cout.good() && !std::ferror(stdout);
    if (standardErrorToo) {
        std::cerr.flush();
        reportWritten = reportWritten && std::fflush(stderr) == 0 && std::cerr.good() &&
                        !std::ferror(stderr);
    }
    if (!reportWritten)
        checkNote("%s could not be written whole: the report is lost",
                  standardErrorToo ? "standard output or error" : "standard output");
    CHECK(reportWritten);
}

void checkFailed(const char* expr, const char* file, unsigned line,
                 const char* function) {
    // Done ahead of the throw, so that both builds remove the file.
    if (g_removeOnFailure[0]) unlink(g_removeOnFailure);
#ifdef CHECK_THROWS
    throw CheckFailure(std::string(file) + ":" + std::to_string(line) + ": " +
                       function + ": Assertion `" + expr + "' failed.");
#endif
    flushAndStartLine();
    std::fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n",
                 program_invocation_name, file,
                 line, function, expr);
    // _exit flushes no stdio buffers, so the message has to be pushed out here.
    std::fflush(stderr);
    // No unwinding and no buffered output of half-written files reaches disk.
    _exit(CHECK_EXIT_STATUS);
}

namespace {

// A new-handler that returns makes operator new try again, so this one must end in a failed check.
void outOfMemory() {
    const bool memoryLeftForTheAllocation = false;
    CHECK(memoryLeftForTheAllocation && "out of memory");
}

}  // namespace

void checkAllocations() { std::set_new_handler(outOfMemory); }
