/*
 * Turns in-memory objects into the files of an index directory. Each object's instances go into an
 * R-tree named by its zero-based position, its mean and variance into global_STAT, and its box
 * into the tree "global". The three are tied together by position in the vector alone, so the same
 * order must be used throughout.
 */
#include "index_writer.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "process.h"
#include "rtree.h"

namespace {
void copyName(char* buf, const std::string& name) {
    // Zeroing 128 bytes and copying at most 127 keeps the name terminated; a longer path is cut.
    std::memset(buf, 0, 128);
    std::strncpy(buf, name.c_str(), 127);
}
}  // namespace

Coords coords(std::initializer_list<float> head, float fill) {
    // A head longer than DIM is cut by the resize; with DIM 3, head {1, 2} and fill 0 give (1, 2,
    // 0).
    Coords c(head);
    c.resize(DIM, fill);
    return c;
}

Coords diag(float v) { return Coords(DIM, v); }

TestObject& TestObject::add(const Coords& p, float prob) {
    instances.push_back(p);
    probs.push_back(prob);
    return *this;
}

TestObject& TestObject::box(const Coords& lo, const Coords& hi) {
    low = lo;
    high = hi;
    return *this;
}

Coords TestObject::boxLow() const {
    if (!low.empty()) return low;
    // Without instances the start values stay, so low is FLT_MAX and high -FLT_MAX.
    Coords c(DIM, FLT_MAX);
    for (const Coords& p : instances)
        for (int d = 0; d < DIM; d++) c[d] = std::min(c[d], p[d]);
    return c;
}

Coords TestObject::boxHigh() const {
    if (!high.empty()) return high;
    Coords c(DIM, -FLT_MAX);
    for (const Coords& p : instances)
        for (int d = 0; d < DIM; d++) c[d] = std::max(c[d], p[d]);
    return c;
}

TestObject pointObject(const Coords& p) {
    TestObject o;
    o.add(p, 1.0f);
    return o;
}

void summarise(const TestObject& o, Coords& mean, Coords& var) {
    mean.assign(DIM, 0.0f);
    var.assign(DIM, 0.0f);
    for (size_t k = 0; k < o.instances.size(); k++)
        for (int d = 0; d < DIM; d++) mean[d] += o.probs[k] * o.instances[k][d];
    // Needs the finished mean, hence a second pass: 0 and 20 at 0.5 each give mean 10 and variance
    // 100. Without instances both stay zero.
    for (size_t k = 0; k < o.instances.size(); k++)
        for (int d = 0; d < DIM; d++) {
            float dev = o.instances[k][d] - mean[d];
            var[d] += o.probs[k] * dev * dev;
        }
}

std::string summaryRecords(const std::vector<TestObject>& objs) {
    std::string bytes;
    for (const TestObject& o : objs) {
        Coords mean, var;
        summarise(o, mean, var);
        for (float v : mean) putFloat(bytes, v);
        for (float v : var) putFloat(bytes, v);
    }
    return bytes;
}

void writeInstanceTree(const std::string& dir, long i, const TestObject& o) {
    char name[128];
    copyName(name, dir + "/" + std::to_string(i));
    CRTree tree(name, 0, 1, 0.5f, 32.0f, 0.4f, 0.3f);
    tree.initRoot();
    for (size_t k = 0; k < o.instances.size(); k++) {
        // The copy provides a writable buffer, since the object is const.
        Coords p = o.instances[k];
        tree.insertData(static_cast<long>(k) + 1, p.data(), o.probs[k]);
    }
    tree.saveTree();
}

void writeGlobalTree(const std::string& dir, const std::vector<TestObject>& objs,
                     long pageSize, const std::vector<long>& ids) {
    char name[128];
    copyName(name, dir + "/global");
    CRTree tree(name, pageSize, 1, 0.5f, 32.0f, 0.4f, 0.3f);
    tree.initRoot();
    for (size_t i = 0; i < objs.size(); i++) {
        Coords lo = objs[i].boxLow(), hi = objs[i].boxHigh();
        // Default identifiers start at 1 while tree file names start at 0. A non-empty ids needs
        // an entry for each object.
        long id = ids.empty() ? static_cast<long>(i) + 1 : ids[i];
        tree.insertData(id, lo.data(), hi.data(), 0.0f);
    }
    tree.saveTree();
}

void writeIndexDir(const std::string& dir, const std::vector<TestObject>& objs,
                   long pageSize) {
    // An object skipped here still gets its summary record and its entry in global.
    for (size_t i = 0; i < objs.size(); i++)
        if (objs[i].writeTree) writeInstanceTree(dir, static_cast<long>(i), objs[i]);
    writeFile(dir + "/global_STAT", summaryRecords(objs));
    writeGlobalTree(dir, objs, pageSize);
}
