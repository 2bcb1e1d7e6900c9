// Writes small index directories in the builder's format, so that tests can
// shape every object, box, identifier and summary record by hand.
#ifndef TESTS_ENGINE_INDEX_WRITER_H
#define TESTS_ENGINE_INDEX_WRITER_H

#include <string>
#include <vector>

typedef std::vector<float> Coords;  // DIM values

// The first values as given, the rest of the DIM coordinates equal to fill.
Coords coords(std::initializer_list<float> head, float fill);
// Every coordinate v.
Coords diag(float v);

struct TestObject {
    std::vector<Coords> instances;
    std::vector<float> probs;
    Coords low, high;     // the box; empty: the instances' bounding box
    bool writeTree = true;  // false: no instance tree file

    TestObject& add(const Coords& p, float prob);
    TestObject& box(const Coords& lo, const Coords& hi);
    Coords boxLow() const;
    Coords boxHigh() const;
};

// One instance with probability 1.
TestObject pointObject(const Coords& p);

// Expected position and variance, summed as the builder sums them.
void summarise(const TestObject& o, Coords& mean, Coords& var);
// global_STAT's bytes for the objects, one record each.
std::string summaryRecords(const std::vector<TestObject>& objs);

void writeInstanceTree(const std::string& dir, long i, const TestObject& o);
// ids[i] is the identifier of object i's entry (default i + 1).
void writeGlobalTree(const std::string& dir, const std::vector<TestObject>& objs,
                     long pageSize, const std::vector<long>& ids = {});
// The whole directory: instance trees, global_STAT, global.
void writeIndexDir(const std::string& dir, const std::vector<TestObject>& objs,
                   long pageSize = 2048);

#endif
