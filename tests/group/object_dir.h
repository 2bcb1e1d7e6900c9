// Index directories of hand-made uncertain objects for the object-model
// tests, written either through the R-tree library directly or by the
// builder program, and loaded back as query-side objects.
#ifndef TESTS_GROUP_OBJECT_DIR_H
#define TESTS_GROUP_OBJECT_DIR_H

#include <array>
#include <string>
#include <vector>

#include "group.h"
#include "process.h"

struct Instance {
    std::array<float, DIM> x;
    float p;
};
typedef std::vector<Instance> Object;

// A point with every coordinate v, then the given leading coordinates.
std::array<float, DIM> pointOf(std::initializer_list<float> lead, float rest = 0);

class ObjectDir {
public:
    enum Writer { kLibrary, kBrask };

    // Writes the objects (object i under number i) and creates their
    // CGroups with the boxes and summary records of the directory.
    ObjectDir(const std::vector<Object>& objects, Writer writer = kLibrary);
    ~ObjectDir();
    ObjectDir(const ObjectDir&) = delete;
    ObjectDir& operator=(const ObjectDir&) = delete;

    CGroup* group(size_t i) { return m_groups[i]; }
    size_t size() const { return m_groups.size(); }
    const std::string& path() const { return m_dir.path(); }

private:
    void writeWithLibrary(const std::vector<Object>& objects);
    void writeWithBrask(const std::vector<Object>& objects);
    void readGlobal(size_t count);

    TempDir m_dir;
    std::vector<CGroup*> m_groups;
    std::vector<GINFO*> m_infos;
};

#endif
