// The builder's program-wide state and operations, owned by main.
#ifndef BUILDER_BRASK_H
#define BUILDER_BRASK_H

#include "group.h"
#include "rtree.h"

extern CRectangle** rects;  // nvobj slots: the box of every object
extern CGroup** groups;     // objs slots: the templates
extern long objs;           // number of templates
extern long nvobj;          // number of objects
extern long dim;            // dimensionality stated by the input files
extern long rtype;          // page-layout type of buildRTree's trees

// Longest output directory path: room for "/global_STAT" and the
// terminator in the 128-character path buffers.
const size_t MAX_DIR_LENGTH = 115;

void loadDist(char* path);
void buildGlobalRTree(char* centresPath, char* dir, long pageK);
void reportRTree(char* path);

// Not called by either mode.
void computeExp(CRTree* tree, CNode* node);
void loadData(char* path);
void buildRTree(char* path, char* dir, long pageK);

#endif
