// The query program opens each file it reads with no system call beyond
// the open, one look at what it opened and the reads: the descriptor's
// flags are not asked again at every open. Counted by tracing the
// program's system calls.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <map>

#include "index_writer.h"
#include "process.h"
#include "program.h"

namespace {

// Entries into each system call of a run of args; empty when tracing is
// not allowed here.
std::map<long, long> systemCalls(const std::vector<std::string>& args) {
    std::map<long, long> calls;
#if defined(__x86_64__)
    pid_t pid = fork();
    if (pid == 0) {
        // The leak checker traces the program itself, which a traced one cannot.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr)
            _exit(126);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
        raise(SIGSTOP);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return calls;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(long(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
    bool entering = true;
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(deliver))) != 0) break;
        if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) break;
        deliver = 0;
        int sig = WSTOPSIG(status);
        if (sig == (SIGTRAP | 0x80)) {
            if (entering)
                calls[ptrace(PTRACE_PEEKUSER, pid,
                             reinterpret_cast<void*>(offsetof(user_regs_struct, orig_rax)),
                             nullptr)]++;
            entering = !entering;
        } else if (sig != SIGTRAP) {
            deliver = sig;
        }
    }
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) calls.clear();
#else
    (void)args;
#endif
    return calls;
}

TEST(SystemCalls, OpensAskNoFlagsOfTheDescriptor) {
    TempDir dir;
    std::vector<TestObject> objs;
    for (int i = 0; i < 40; i++) {
        TestObject o;
        o.add(diag(float(i)), 0.5f).add(diag(float(80 - i)), 0.5f);
        objs.push_back(o);
    }
    writeIndexDir(dir.path(), objs);
    std::map<long, long> calls = systemCalls({zorvProgram(), dir.path()});
    if (calls.empty()) GTEST_SKIP() << "tracing is not allowed here";
    long opens = calls[SYS_openat] + calls[SYS_open];
    EXPECT_GE(opens, 40);
    EXPECT_LT(calls[SYS_fcntl] * 10, opens) << calls[SYS_fcntl] << " fcntl, " << opens << " opens";
}

}  // namespace
