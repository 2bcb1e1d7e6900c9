// All-pairs skyline baseline: every ordered pair of objects of an index
// directory goes through the box tests and, where they cannot decide, the
// exact dominance test. Prints the skyline size, the exact tests made and
// the time, for comparison with x_zorv.
//
//   zorv-allpairs-d<DIM> INDEX_DIR [--early-exit]
//
// By default every pair is decided; with --early-exit an object's pairs
// stop at its first dominator.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sys/time.h>
#include <vector>

#include "check.h"
#include "group.h"
#include "rtree.h"

namespace {
double now() {
    timeval t;
    gettimeofday(&t, nullptr);
    return t.tv_sec + t.tv_usec / 1e6;
}
}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::cerr << "Usage : " << argv[0] << " INDEX_DIR [--early-exit]" << std::endl;
        return 2;
    }
    CHECK(std::strlen(argv[1]) <= 115);
    bool earlyExit = argc > 2 && std::strcmp(argv[2], "--early-exit") == 0;
    double start = now();
    std::strcpy(CGroup::m_path, argv[1]);

    char name[128];
    std::snprintf(name, sizeof(name), "%s/global", argv[1]);
    CRTree* global = new CRTree(name);
    global->m_file->open(false);
    long n = global->getRoot()->m_num;
    std::vector<CEntry*> entries(n);
    global->loadChildren(global->getRoot(), entries.data());

    std::snprintf(name, sizeof(name), "%s/global_STAT", argv[1]);
    std::ifstream stat(name, std::ios::binary);
    CHECK(stat.is_open());
    std::vector<GINFO> infos(n);
    for (long i = 0; i < n; i++) {
        infos[i] = GINFO();
        stat.read(reinterpret_cast<char*>(infos[i].expLow), sizeof(float) * DIM);
        std::memcpy(infos[i].expHigh, infos[i].expLow, sizeof(float) * DIM);
        stat.read(reinterpret_cast<char*>(infos[i].var), sizeof(float) * DIM);
    }
    std::vector<CGroup*> groups(n, nullptr);
    for (CEntry* e : entries) {
        long g = -e->m_id - 1;
        CHECK(g >= 0 && g < n && groups[g] == nullptr);
        groups[g] = new CGroup(g, &infos[g], e->m_mbr);
        groups[g]->load();
    }
    double loaded = now();

    long skyline = 0, exactTests = 0;
    for (long b = 0; b < n; b++) {
        CGroup* B = groups[b];
        bool dominated = false;
        for (long a = 0; a < n && !(dominated && earlyExit); a++) {
            if (a == b) continue;
            CGroup* A = groups[a];
            if (CRectangle::w_dominate(A->m_mbr->getHigh(), B->m_mbr->getLow())) {
                dominated = true;
                continue;
            }
            if (!CRectangle::w_dominate(A->m_mbr->getLow(), B->m_mbr->getLow()) ||
                !CRectangle::w_dominate(A->m_mbr->getHigh(), B->m_mbr->getHigh()))
                continue;
            exactTests++;
            if (A->pruneByDim(B) && A->dominate(B)) dominated = true;
        }
        if (!dominated) skyline++;
    }
    double end = now();

    std::cout << skyline << " # all-pairs skyline " << std::endl;
    std::cout << exactTests << " # exact tests " << std::endl;
    std::cout << loaded - start << " # load time (s) " << std::endl;
    std::cout << end - loaded << " # pair time (s) " << std::endl;

    for (CGroup* g : groups) delete g;
    delete global;
    return 0;
}
