/*
 * Turns objects given in memory into an index directory on disk and reads that back as CGroup
 * objects. The constructor runs one of two writers, then readGlobal, which relies on both writers
 * leaving a global tree and a global_STAT file with one record per object, in object order. Object
 * numbers tie the pieces together: object i is entry i + 1 of the global tree and record i of the
 * summaries. The directory's path goes into the static CGroup::m_path, which all ObjectDir
 * instances share, so the one built last sets it.
 */
#include "object_dir.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace {

void boxOf(const Object& o, float* low, float* high) {
    // An object without instances gets a point box at the origin.
    for (int d = 0; d < DIM; ++d) {
        low[d] = o.empty() ? 0 : o[0].x[d];
        high[d] = low[d];
        for (const Instance& in : o) {
            if (in.x[d] < low[d]) low[d] = in.x[d];
            if (in.x[d] > high[d]) high[d] = in.x[d];
        }
    }
}

// Appends the weighted mean of each dimension, then the variance of each, as floats: 8 * DIM bytes
// per object, the size readGlobal checks. Two passes are needed because the variance uses the
// finished mean. Weights 0.5 at 1 and 0.5 at 2 give mean 1.5 and variance 0.25. The weights are
// not normalised, and an object without instances gets zeros.
void appendSummary(std::string& stat, const Object& o) {
    double e[DIM] = {}, v[DIM] = {};
    for (const Instance& in : o)
        for (int d = 0; d < DIM; ++d) e[d] += double(in.p) * in.x[d];
    for (const Instance& in : o)
        for (int d = 0; d < DIM; ++d) v[d] += double(in.p) * (in.x[d] - e[d]) * (in.x[d] - e[d]);
    for (int d = 0; d < DIM; ++d) putFloat(stat, float(e[d]));
    for (int d = 0; d < DIM; ++d) putFloat(stat, float(v[d]));
}

// Gives the tree constructors a writable, terminated name; a string's iterators leave out the
// terminator, so it is added here.
std::vector<char> nameBuffer(const std::string& s) {
    std::vector<char> b(s.begin(), s.end());
    b.push_back('\0');
    return b;
}

}  // namespace

std::array<float, DIM> pointOf(std::initializer_list<float> lead, float rest) {
    std::array<float, DIM> p;
    p.fill(rest);
    int d = 0;
    // Leading values beyond DIM are dropped, so one call serves every DIM: pointOf({1, 2}, 3) is
    // (1, 2) for DIM 2 and (1, 2, 3, 3) for DIM 4.
    for (float v : lead)
        if (d < DIM) p[d++] = v;
    return p;
}

ObjectDir::ObjectDir(const std::vector<Object>& objects, Writer writer) {
    if (writer == kBrask)
        writeWithBrask(objects);
    else
        writeWithLibrary(objects);
    readGlobal(objects.size());
}

ObjectDir::~ObjectDir() {
    // The groups were given pointers to the summary records, so they go first.
    for (CGroup* g : m_groups) delete g;
    for (GINFO* i : m_infos) delete i;
}

void ObjectDir::writeWithLibrary(const std::vector<Object>& objects) {
    std::vector<char> globalName = nameBuffer(m_dir.file("global"));
    CRTree global(globalName.data(), 2048, 1, 0.5f, 32, 0.4f, 0.3f);
    global.initRoot();
    std::string stat;
    for (size_t i = 0; i < objects.size(); ++i) {
        std::vector<char> name = nameBuffer(m_dir.file(std::to_string(i)));
        CRTree tree(name.data(), 0, 1, 0.5f, 32, 0.4f, 0.3f);
        tree.initRoot();
        for (size_t k = 0; k < objects[i].size(); ++k) {
            float p[DIM];
            for (int d = 0; d < DIM; ++d) p[d] = objects[i][k].x[d];
            // Instance numbers start at 1; a loaded instance carries the negated number as its id.
            tree.insertData(long(k + 1), p, objects[i][k].p);
        }
        tree.saveTree();
        float low[DIM], high[DIM];
        boxOf(objects[i], low, high);
        global.insertData(long(i + 1), low, high, 0);
        appendSummary(stat, objects[i]);
    }
    global.saveTree();
    writeFile(m_dir.file("global_STAT"), stat);
}

void ObjectDir::writeWithBrask(const std::vector<Object>& objects) {
    // One template per object, every centre at the origin: object i is
    // template i unmoved.
    std::string dist;
    // Layout: object count and DIM, then for each object its number, instance count, low corner,
    // high corner, and the coordinates and weight of each instance.
    putInt32(dist, int(objects.size()));
    putInt32(dist, DIM);
    std::string centres = std::to_string(objects.size()) + " " + std::to_string(DIM) + "\n";
    for (size_t i = 0; i < objects.size(); ++i) {
        putInt32(dist, int(i));
        putInt32(dist, int(objects[i].size()));
        float low[DIM], high[DIM];
        boxOf(objects[i], low, high);
        for (int d = 0; d < DIM; ++d) putFloat(dist, low[d]);
        for (int d = 0; d < DIM; ++d) putFloat(dist, high[d]);
        for (const Instance& in : objects[i]) {
            for (int d = 0; d < DIM; ++d) putFloat(dist, in.x[d]);
            putFloat(dist, in.p);
        }
        for (int d = 0; d < DIM; ++d) centres += d ? " 0" : "0";
        centres += "\n";
    }
    // A directory of its own keeps the builder's inputs out of the index directory. It must
    // outlive the run below.
    TempDir inputs;
    writeFile(inputs.file("dist.bin"), dist);
    writeFile(inputs.file("centres.txt"), centres);
    RunResult run = runProgram({binPath("brask-d" + std::to_string(DIM)), inputs.file("centres.txt"),
                                inputs.file("dist.bin"), m_dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
}

void ObjectDir::readGlobal(size_t count) {
    std::string dir = m_dir.path();
    // Strictly less, because strcpy also writes the terminator.
    ASSERT_LT(dir.size(), sizeof CGroup::m_path);
    strcpy(CGroup::m_path, dir.c_str());
    std::string stat = readFile(m_dir.file("global_STAT"));
    ASSERT_EQ(stat.size(), count * 8 * DIM);
    m_infos.resize(count);
    for (size_t i = 0; i < count; ++i) {
        GINFO* info = new GINFO();
        for (int d = 0; d < DIM; ++d) {
            // A record is DIM means followed by DIM variances. With DIM 2, object 1 has its
            // dimension 1 mean at byte 20 and the variance at byte 28.
            info->expLow[d] = getFloat(stat, (i * 2 * DIM + d) * 4);
            info->expHigh[d] = info->expLow[d];
            info->var[d] = getFloat(stat, (i * 2 * DIM + DIM + d) * 4);
        }
        m_infos[i] = info;
    }
    std::vector<char> globalName = nameBuffer(m_dir.file("global"));
    CRTree global(globalName.data());
    global.m_file->open(false);
    std::vector<CEntry*> entries(size_t(global.getRoot()->m_num));
    global.loadChildren(global.getRoot(), entries.data());
    global.m_file->close();
    ASSERT_EQ(entries.size(), count);
    m_groups.assign(count, nullptr);
    for (CEntry* e : entries) {
        // The position in the tree says nothing about the object number, so the id is turned back:
        // -1 is object 0. A positive id would wrap to a huge index and fail the next check.
        size_t i = size_t(-e->m_id - 1);
        ASSERT_LT(i, count);
        m_groups[i] = new CGroup(long(i), m_infos[i], e->m_mbr);
    }
}
