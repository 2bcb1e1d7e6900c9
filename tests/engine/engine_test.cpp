// The engine on small hand-made directories whose answers are worked out
// by hand.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine_fixture.h"
#include "options.h"

namespace {

using zorv_options::kStatistics;

bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : splitLines(text))
        if (l == line) return true;
    return false;
}

// A (instances at 0 and 20) dominates B (10 and 30), but only the exact
// test can tell: their boxes overlap.
std::vector<TestObject> exactPair() {
    TestObject a, b;
    a.add(diag(0), 0.5f).add(diag(20), 0.5f);
    b.add(diag(10), 0.5f).add(diag(30), 0.5f);
    return {a, b};
}

TEST_F(EngineTest, ExactTestDecidesOverlappingBoxes) {
    run(exactPair());
    EXPECT_TRUE(hasLine(m_out, "2 # active groups ")) << m_out;
    EXPECT_TRUE(hasLine(m_out, "1 # ZORV SIZE ")) << m_out;
    EXPECT_EQ(m_zorv->m_numSkyline, 1);
    EXPECT_EQ(m_zorv->m_pairwiseCount, 1);
    EXPECT_EQ(m_zorv->m_objectIO, 1);
    EXPECT_EQ(m_zorv->m_globalIO, 1);
    EXPECT_EQ(m_zorv->m_validatedByStat, 0);
    EXPECT_EQ(m_zorv->m_prunedByStat, 0);
    EXPECT_EQ(group(0)->m_status, CGroup::IN_SKYLINE);
    EXPECT_EQ(group(1)->m_status, CGroup::ACTIVE);
    // The dominated object is freed at once; the skyline object stays.
    EXPECT_TRUE(group(0)->isLoaded());
    EXPECT_FALSE(group(1)->isLoaded());

    // One millisecond charged per pair and per node expanded.
    EXPECT_DOUBLE_EQ(m_zorv->m_totalTime, m_zorv->m_cpuCost + 0.002);
    EXPECT_DOUBLE_EQ(m_zorv->m_verifyTime, m_zorv->m_verifyCpu + 0.002);
    EXPECT_DOUBLE_EQ(m_zorv->m_filterTime, m_zorv->m_totalTime - m_zorv->m_verifyTime);
    EXPECT_GE(m_zorv->m_cpuCost, m_zorv->m_verifyCpu);
    EXPECT_GE(m_zorv->m_verifyCpu, 0.0);
}

TEST_F(EngineTest, BoxDominanceCostsNoCounter) {
    run({pointObject(diag(10)), pointObject(diag(50))});
    EXPECT_TRUE(hasLine(m_out, "1 # active groups ")) << m_out;
    EXPECT_EQ(m_zorv->m_numSkyline, 1);
    EXPECT_EQ(m_zorv->m_pairwiseCount, 0);
    EXPECT_EQ(m_zorv->m_objectIO, 0);
    EXPECT_EQ(m_zorv->m_validatedByStat, 0);
    EXPECT_EQ(group(1)->m_status, CGroup::NEW);
}

// A (0 and 10) and twenty objects that hold 1% just above A's low corner
// and the rest far away: Cantelli's bound says A dominates each of them.
std::vector<TestObject> statisticsCluster() {
    std::vector<TestObject> objs;
    TestObject a;
    a.add(diag(0), 0.5f).add(diag(10), 0.5f);
    objs.push_back(a);
    for (int k = 0; k < 20; k++) {
        TestObject b;
        b.add(diag(9 + 0.01f * k), 0.01f).add(diag(100 + 10.0f * k), 0.99f);
        objs.push_back(b);
    }
    return objs;
}

TEST_F(EngineTest, StatisticsPruneWholeNodes) {
    run(statisticsCluster(), 0);  // capacity 8: several leaves
    CNode* root = m_zorv->m_globalTree->getRoot();
    ASSERT_GE(root->m_level, 1);
    EXPECT_EQ(m_zorv->m_numSkyline, 1);
    EXPECT_EQ(group(0)->m_status, CGroup::IN_SKYLINE);
    if (kStatistics) {
        // A pruned node counts every object below it; only the nodes on
        // the path to A are expanded.
        EXPECT_EQ(m_zorv->m_validatedByStat, 20);
        EXPECT_EQ(m_zorv->m_globalIO, root->m_level + 1);
        EXPECT_EQ(m_zorv->m_pairwiseCount, 0);
        EXPECT_EQ(m_zorv->m_objectIO, 0);
    } else {
        EXPECT_EQ(m_zorv->m_validatedByStat, 0);
        EXPECT_EQ(m_zorv->m_pairwiseCount, 20);
        EXPECT_EQ(m_zorv->m_objectIO, 20);
    }
}

#if ZORV_OPTION_SET != 4  // the no-statistics set has no such test
TEST_F(EngineTest, StatisticsTestOnANodeAddsItsObjectCount) {
    preload(statisticsCluster(), 0);
    // Put A in the skyline by hand, then ask about each child of the root.
    CEntry* a = entryOf(0);
    m_zorv->m_resultTree->insertData(1, a->m_info->expLow, 0);
    CNode* root = m_zorv->m_globalTree->getRoot();
    int pruned = 0;
    for (long i = 0; i < root->m_numEntries; i++) {
        CNode* child = static_cast<CNode*>(root->getEntry(i));
        if (find(child, -1) != nullptr) continue;
        int before = m_zorv->m_validatedByStat;
        EXPECT_TRUE(m_zorv->dominance_check(child));
        EXPECT_EQ(m_zorv->m_validatedByStat - before, child->m_num);
        pruned++;
    }
    EXPECT_GE(pruned, 1);
}
#endif

TEST_F(EngineTest, EqualCornersTieRuleOfThePrePass) {
    // B's box is the point at A's high corner. Alone with A in the result
    // tree, the root's box lies at or below it: dropped. With C beside A
    // the root's box does not, and A's entry alone needs a strict margin.
    TestObject a, b = pointObject(diag(10)), c;
    a.add(diag(0), 0.5f).add(diag(10), 0.5f);
    c.add(coords({-100}, 15), 0.5f).add(coords({-90}, 20), 0.5f);

    run({a, b});
    EXPECT_TRUE(hasLine(m_out, "1 # active groups ")) << m_out;
    EXPECT_EQ(group(1)->m_status, CGroup::NEW);

    run({a, b, c});
    EXPECT_TRUE(hasLine(m_out, "3 # active groups ")) << m_out;
    EXPECT_EQ(group(1)->m_status, CGroup::ACTIVE);
    // The search drops B all the same: A's high corner is at or below it.
    EXPECT_EQ(m_zorv->m_numSkyline, 2);
    EXPECT_EQ(m_zorv->m_pairwiseCount, 0);
}

TEST_F(EngineTest, PreloadLoadsActiveObjectsUpTo59999) {
    // 59999 objects boxed far away without instance files, then two small
    // objects (59999 and 60000) that leave everything else inactive.
    std::vector<TestObject> objs;
    for (int i = 0; i < 59999; i++) {
        TestObject o = pointObject(coords({100.0f + i % 250, 100.0f + (i / 250) % 250}, 100));
        o.writeTree = false;
        objs.push_back(o);
    }
    objs.push_back(pointObject(diag(1)));
    objs.push_back(pointObject(coords({0.5f}, 5)));
    preload(objs);
    EXPECT_NE(m_out.find("2 # active groups \n"), std::string::npos) << m_out;
    EXPECT_EQ(m_zorv->m_numSkyline, 2);
    EXPECT_EQ(m_zorv->m_numGroups, 60001);
    EXPECT_EQ(group(59999)->m_status, CGroup::ACTIVE);
    EXPECT_EQ(group(60000)->m_status, CGroup::ACTIVE);
    EXPECT_TRUE(group(59999)->isLoaded());
    EXPECT_FALSE(group(60000)->isLoaded());
    EXPECT_EQ(group(0)->m_status, CGroup::NEW);
    EXPECT_FALSE(group(0)->isLoaded());
    // The search loads 60000 when it first needs it.
    EXPECT_EQ(m_zorv->m_resultTree->getRoot()->m_numEntries, 0);
}

TEST_F(EngineTest, NodeRecordsBoundTheirEntries) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 100);
    std::vector<TestObject> objs;
    for (int i = 0; i < 40; i++) {
        TestObject o;
        Coords p(DIM), q(DIM);
        for (int d = 0; d < DIM; d++) {
            p[d] = u(rng);
            q[d] = p[d] + u(rng) / 10;
        }
        o.add(p, 0.3f).add(q, 0.7f);
        // Some point objects give variance 0.
        if (i % 3 == 0) o = pointObject(p);
        objs.push_back(o);
    }
    preload(objs, 0);
    // Object records come from global_STAT.
    for (long i = 0; i < 40; i++) {
        Coords mean, var;
        summarise(objs[i], mean, var);
        GINFO* info = entryOf(i)->m_info;
        ASSERT_EQ(info, group(i)->m_info);
        for (int d = 0; d < DIM; d++) {
            EXPECT_EQ(info->expLow[d], mean[d]);
            EXPECT_EQ(info->expHigh[d], mean[d]);
            EXPECT_EQ(info->var[d], var[d]);
            EXPECT_EQ(info->md, 0.0f);
        }
    }
    // Every node's record: componentwise min, max and largest variance.
    std::vector<CNode*> pending = {m_zorv->m_globalTree->getRoot()};
    int nodes = 0;
    while (!pending.empty()) {
        CNode* n = pending.back();
        pending.pop_back();
        nodes++;
        GINFO* info = n->m_info;
        ASSERT_NE(info, nullptr);
        for (int d = 0; d < DIM; d++) {
            float lo = std::numeric_limits<float>::max(), hi = -lo, var = 0;
            for (long k = 0; k < n->m_numEntries; k++) {
                GINFO* c = n->getEntry(k)->m_info;
                lo = std::min(lo, c->expLow[d]);
                hi = std::max(hi, c->expHigh[d]);
                var = std::max(var, c->var[d]);
            }
            EXPECT_EQ(info->expLow[d], lo);
            EXPECT_EQ(info->expHigh[d], hi);
            EXPECT_EQ(info->var[d], var);
        }
        if (!n->isLeaf())
            for (long k = 0; k < n->m_numEntries; k++)
                pending.push_back(static_cast<CNode*>(n->getEntry(k)));
    }
    EXPECT_GT(nodes, 1);
}

TEST_F(EngineTest, ZeroVariancesGiveZeroNodeVariance) {
    preload({pointObject(diag(1)), pointObject(coords({0}, 3))});
    GINFO* root = m_zorv->m_globalTree->getRoot()->m_info;
    for (int d = 0; d < DIM; d++) EXPECT_EQ(root->var[d], 0.0f);
    EXPECT_EQ(root->expLow[0], 0.0f);
    EXPECT_EQ(root->expHigh[0], 1.0f);
}

TEST_F(EngineTest, GetGroupByEntryRefusesNodes) {
    preload(exactPair());
    EXPECT_EQ(m_zorv->getGroupByE(entryOf(1)), group(1));
    EXPECT_EXIT(m_zorv->getGroupByE(m_zorv->m_globalTree->getRoot()),
                testing::ExitedWithCode(3),
                "CGroup\\* CZorv::getGroupByE\\(CEntry\\*\\): Assertion `e->m_id < 0' failed");
}

TEST_F(EngineTest, UncalledOperations) {
    run(exactPair());
    // Without statistics or candidate order the pair test still finds B
    // dominated, and counts the pair.
    int pairs = m_zorv->m_pairwiseCount;
    EXPECT_TRUE(m_zorv->dominance_check_NOS(entryOf(1)));
    EXPECT_EQ(m_zorv->m_pairwiseCount, pairs + 1);
    // The root's low corner lies below every stored point: nothing found.
    EXPECT_FALSE(m_zorv->dominance_check_NOS(m_zorv->m_globalTree->getRoot()));

    // Skyline of the expected positions: 1 (at 1) hides 0 (at 5); 2 has
    // the smallest first coordinate.
    preload({pointObject(diag(5)), pointObject(diag(1)), pointObject(coords({0}, 9))});
    testing::internal::CaptureStdout();
    m_zorv->computeExpSkyline();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 # aggregate skylines \n2\n3\n\n");
    EXPECT_EQ(m_zorv->m_resultTree, nullptr);
}

TEST(CandidateOrder, LargestKeyFirstAndNaNKeysLast) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-10, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CRectangle box;
    std::vector<GINFO> infos(300);
    std::vector<CGroup*> groups;
    for (size_t i = 0; i < infos.size(); i++) {
        infos[i] = GINFO();
        infos[i].md = (i % 3 == 0) ? nan : (i % 50 == 1 ? INFINITY : u(rng));
        groups.push_back(new CGroup(static_cast<long>(i), &infos[i], &box));
    }
    EXPECT_FALSE(CZorv::compareKey(groups[0], groups[1]));
    EXPECT_FALSE(CZorv::compareKey(groups[1], groups[0]));
    EXPECT_TRUE(CZorv::compareKey(groups[1], groups[2]));

    std::vector<CGroup*> sorted = groups;
    CZorv::sortCandidates(sorted);
    ASSERT_EQ(sorted.size(), groups.size());
    std::vector<CGroup*> a = sorted, b = groups;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);  // the same candidates
    size_t numbered = 0;
    while (numbered < sorted.size() && !std::isnan(sorted[numbered]->m_info->md)) numbered++;
    EXPECT_EQ(numbered, 200u);
    for (size_t i = 1; i < numbered; i++)
        EXPECT_GE(sorted[i - 1]->m_info->md, sorted[i]->m_info->md);
    for (size_t i = numbered; i < sorted.size(); i++)
        EXPECT_TRUE(std::isnan(sorted[i]->m_info->md));
    for (CGroup* g : groups) delete g;
}

}  // namespace
