// All-pairs skyline baseline: every ordered pair of objects of an index
// directory goes through the box tests and, where they cannot decide, the
// exact dominance test. Prints the skyline size, the exact tests made and
// the time, for comparison with x_zorv.
//
//   zorv-allpairs-d<DIM> INDEX_DIR [--early-exit]
//
// By default every pair is decided; with --early-exit an object's pairs
// stop at its first dominator. Of objects that dominate each other the one
// with the lower number stays.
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
    // Whether A dominates B: the two box tests of the search, then the
    // exact test where they do not decide.
    auto dominates = [&](CGroup* A, CGroup* B) {
        if (CRectangle::w_dominate(A->m_mbr->getHigh(), B->m_mbr->getLow())) return true;
        if (!CRectangle::w_dominate(A->m_mbr->getLow(), B->m_mbr->getLow()) ||
            !CRectangle::w_dominate(A->m_mbr->getHigh(), B->m_mbr->getHigh()))
            return false;
        exactTests++;
        return A->pruneByDim(B) && A->dominate(B);
    };
    auto sameBox = [](CGroup* A, CGroup* B) {
        for (int d = 0; d < DIM; d++)
            if (A->m_mbr->m_low[d] != B->m_mbr->m_low[d] ||
                A->m_mbr->m_high[d] != B->m_mbr->m_high[d])
                return false;
        return true;
    };
    for (long b = 0; b < n; b++) {
        CGroup* B = groups[b];
        bool dominated = false;
        for (long a = 0; a < n && !(dominated && earlyExit); a++) {
            if (a == b) continue;
            CGroup* A = groups[a];
            if (!dominates(A, B)) continue;
            // Objects that dominate each other (identical ones; their boxes
            // are equal) keep one of them, as x_zorv keeps the first it
            // reaches: here the one with the lower number.
            if (a > b && sameBox(A, B) && dominates(B, A)) continue;
            dominated = true;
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
