#include "check.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include <cerrno>  // program_invocation_name (glibc)

void checkFailed(const char* expr, const char* file, unsigned line,
                 const char* function) {
#ifdef CHECK_THROWS
    throw CheckFailure(std::string(file) + ":" + std::to_string(line) + ": " +
                       function + ": Assertion `" + expr + "' failed.");
#endif
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    std::fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n",
                 program_invocation_name, file,
                 line, function, expr);
    std::fflush(stderr);
    // No unwinding and no buffered output of half-written files reaches disk.
    _exit(CHECK_EXIT_STATUS);
}
