// Preloaded into a program under test (LD_PRELOAD) to make the system
// calls fail that a test cannot make fail otherwise. Each fault is chosen
// by an environment variable; a list holds file names without directory,
// separated by commas:
//   FAULT_CLOSE_EIO=names    close and fclose of such a file close it,
//                            then report EIO (as NFS reports a failed write)
//   FAULT_SYNCFS=EIO|KILL    syncfs reports EIO, or the process is killed
//                            (a crash of the machine before the flush)
//   FAULT_UNLINK_EROFS=1     unlink removes nothing and reports EROFS
//   FAULT_LINK_AFTER_UNLINK=names, FAULT_LINK_TARGET=path
//                            right after such a name is removed, a
//                            symbolic link to the target takes its place
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool listed(const char* variable, const std::string& path) {
    const char* list = std::getenv(variable);
    if (!list) return false;
    std::string base = path.substr(path.find_last_of('/') + 1);
    std::string names = std::string(",") + list + ",";
    return names.find("," + base + ",") != std::string::npos;
}

bool closeFails(int fd) {
    if (fd < 0 || !std::getenv("FAULT_CLOSE_EIO")) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof(path) - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    return listed("FAULT_CLOSE_EIO", path);
}

}  // namespace

extern "C" {

int close(int fd) {
    bool fails = closeFails(fd);
    int r = next<int (*)(int)>("close")(fd);
    if (!fails) return r;
    errno = EIO;
    return -1;
}

int fclose(FILE* f) {
    bool fails = closeFails(fileno(f));
    int r = next<int (*)(FILE*)>("fclose")(f);
    if (!fails) return r;
    errno = EIO;
    return EOF;
}

int syncfs(int fd) {
    const char* fault = std::getenv("FAULT_SYNCFS");
    if (fault && std::strcmp(fault, "KILL") == 0) raise(SIGKILL);
    if (fault && std::strcmp(fault, "EIO") == 0) {
        errno = EIO;
        return -1;
    }
    return next<int (*)(int)>("syncfs")(fd);
}

int unlink(const char* path) {
    if (std::getenv("FAULT_UNLINK_EROFS")) {
        errno = EROFS;
        return -1;
    }
    int r = next<int (*)(const char*)>("unlink")(path);
    int reason = errno;
    const char* target = std::getenv("FAULT_LINK_TARGET");
    if (target && listed("FAULT_LINK_AFTER_UNLINK", path)) symlink(target, path);
    errno = reason;
    return r;
}

}  // extern "C"
