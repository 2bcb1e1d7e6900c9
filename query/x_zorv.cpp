// x_zorv: the skyline of the uncertain objects of an index directory.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include <malloc.h>

#include "check.h"
#include "directory_lock.h"
#include "options.h"
#include "sky.h"

int main(int argc, char* argv[]) {
    checkAllocations();
    // A fixed threshold: freeing the set-up's large arrays would otherwise
    // raise it, and the many frees of the run's end would then keep
    // consolidating a heap full of small chunks.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Under a file-size limit (ulimit -f) a write past it then fails, and
    // the check of standard output reports it, instead of a silent death.
    std::signal(SIGXFSZ, SIG_IGN);
    std::cerr << "Compile at " << __DATE__ << " " << __TIME__ << std::endl
              << std::endl;
    if (argc != 2) {
        std::cerr << "Usage : " << argv[0] << std::endl;
        std::cerr << " data path name " << std::endl;
        if (argc < 2) return 0;
        // A word meant for another program would otherwise go unnoticed.
        checkNote("x_zorv takes one argument, the index directory; %d were given", argc - 1);
        CHECK(argc == 2 && "too many arguments");
    }

    // The engine builds file names in 128-character buffers from the path.
    if (std::strlen(argv[1]) > CZorv::MAX_PATH_LENGTH)
        checkNote("index directory path longer than %ld characters: %s",
                  CZorv::MAX_PATH_LENGTH, argv[1]);
    CHECK(std::strlen(argv[1]) <= CZorv::MAX_PATH_LENGTH);
    char dataPath[128];
    std::strcpy(dataPath, argv[1]);
    // Held to the end: the instance trees are read late, and a build that
    // rewrote them meanwhile would mix two indexes into one answer.
    CDirectoryLock lock(dataPath, false);
    bool indexNotBeingWritten = lock.state() != CDirectoryLock::WRITTEN_BY_BUILD;
    CHECK(indexNotBeingWritten && "index is being written by a build");
    // global is written last: a directory without it holds no index, or a
    // build that stopped before the end.
    if (lock.fd() >= 0) {
        char globalName[sizeof dataPath + 8], why[384];
        std::snprintf(globalName, sizeof globalName, "%s/global", dataPath);
        std::snprintf(why, sizeof why,
                      "%s holds no complete index: a build into it did not finish, or it "
                      "is not an index directory; brask writes one",
                      dataPath);
        checkNoteIfMissing(globalName, why);
    }

    if (zorv_options::kStatistics)
        std::cout << "With statistic information ... " << std::endl
                  << std::endl;
    if (zorv_options::kMdOrder)
        std::cout << "With MD ORDER ... " << std::endl << std::endl;
    std::cout << "With divide and conquor paradigm for pairwise comparison ... "
              << std::endl
              << std::endl;

    std::cout << dataPath << " # data file " << std::endl;
    std::cout << DIM << " # dimension " << std::endl;

    std::unique_ptr<CZorv> zorv(new CZorv());
    zorv->computeZorv(dataPath);

    std::cout << std::endl << std::endl;
    std::cout << zorv->m_cpuCost << " # cpu cost (s) " << std::endl;
    std::cout << zorv->m_validatedByStat << " # validate by Stat " << std::endl;
    std::cout << zorv->m_prunedByStat << " # pruned by Stat " << std::endl;
    std::cout << zorv->m_pairwiseCount << " # pairwise comparison "
              << std::endl;
    std::cout << zorv->m_globalIO << " # IO for global R Tree " << std::endl;
    std::cout << zorv->m_objectIO << " # IO for loading objects "
              << std::endl;
    std::cout << zorv->m_objectIO + zorv->m_globalIO << " # total IO "
              << std::endl;
    std::cout << zorv->m_totalTime << " # total time cost " << std::endl;
    std::cout << zorv->m_verifyTime << " # verification  time " << std::endl;
    std::cout << zorv->m_filterTime << " # filtering time " << std::endl;
    if (zorv_options::kFull) {
        std::cout << zorv->m_verifyCpu << " # verification cpu " << std::endl;
        std::cout << zorv->m_totalTime - zorv->m_verifyCpu << " # f2 time "
                  << std::endl;
    }

    checkReportWritten(false);
    return 0;
}
