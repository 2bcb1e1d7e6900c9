// Runs the engine in-process on a directory written by the test, with the
// console output captured.
#ifndef TESTS_ENGINE_ENGINE_FIXTURE_H
#define TESTS_ENGINE_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "index_writer.h"
#include "process.h"
#include "sky.h"

class EngineTest : public ::testing::Test {
protected:
    TempDir m_dir;
    CZorv* m_zorv = nullptr;
    std::string m_out, m_err;

    ~EngineTest() override { delete m_zorv; }

    std::vector<char> pathBuffer() const {
        std::vector<char> p(m_dir.path().begin(), m_dir.path().end());
        p.push_back('\0');
        return p;
    }

    void run(const std::vector<TestObject>& objs, long pageSize = 2048) {
        writeIndexDir(m_dir.path(), objs, pageSize);
        runOnDirectory();
    }

    // The whole search on the directory as it stands.
    void runOnDirectory() {
        delete m_zorv;
        m_zorv = new CZorv();
        std::vector<char> path = pathBuffer();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        m_zorv->computeZorv(path.data());
        m_out = testing::internal::GetCapturedStdout();
        m_err = testing::internal::GetCapturedStderr();
    }

    // Set-up only: the state the search starts from.
    void preload(const std::vector<TestObject>& objs, long pageSize = 2048) {
        writeIndexDir(m_dir.path(), objs, pageSize);
        delete m_zorv;
        m_zorv = new CZorv();
        std::vector<char> path = pathBuffer();
        std::strcpy(m_zorv->m_dataPath, path.data());
        std::strcpy(CGroup::m_path, path.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        m_zorv->preload();
        m_out = testing::internal::GetCapturedStdout();
        m_err = testing::internal::GetCapturedStderr();
    }

    CGroup* group(long i) { return m_zorv->m_groups[i]; }

    // This option set's test on every ordered pair, after a run: the box
    // tests of the search, then the marginal pre-test and the exact test.
    // dom[a][b] says that a dominates b.
    std::vector<std::vector<char>> pairwiseDominance() {
        const long n = m_zorv->m_numGroups;
        std::vector<std::vector<char>> dom(n, std::vector<char>(n, 0));
        for (long a = 0; a < n; a++) {
            CGroup* A = group(a);
            A->load();
            for (long b = 0; b < n; b++) {
                if (a == b) continue;
                CGroup* B = group(b);
                if (CRectangle::w_dominate(A->m_mbr->getHigh(), B->m_mbr->getLow()))
                    dom[a][b] = 1;
                else if (CRectangle::w_dominate(A->m_mbr->getLow(), B->m_mbr->getLow()) &&
                         CRectangle::w_dominate(A->m_mbr->getHigh(), B->m_mbr->getHigh()))
                    dom[a][b] = A->pruneByDim(B) && A->dominate(B);
            }
        }
        return dom;
    }

    // The global tree's entry of object i.
    CEntry* entryOf(long i) { return find(m_zorv->m_globalTree->getRoot(), -(i + 1)); }

    static CEntry* find(CNode* node, long id) {
        for (long k = 0; k < node->m_numEntries; k++) {
            CEntry* e = node->getEntry(k);
            if (node->isLeaf()) {
                if (e->m_id == id) return e;
            } else if (CEntry* hit = find(static_cast<CNode*>(e), id)) {
                return hit;
            }
        }
        return nullptr;
    }
};

#endif
