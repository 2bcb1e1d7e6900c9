#include "fileload.h"

#include <cfloat>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "check.h"
#include "instance_count.h"
#include "filestream.h"
#include "global_file.h"
#include "output_lock.h"
#include "rtree.h"
#include "summary.h"
#include "textnum.h"

void CFileLoad::createRtree(char* inPath, char* dir) {
    // Opening a FIFO would wait for a writer: like the other inputs, only a
    // regular file is read.
    CHECK(isRegularFileOrMissing(inPath) && "real-data file must be a regular file");
    CFileStream in;
    in.open(inPath, std::ios::in);
    CHECK_OPEN(in, inPath);
    in.imbue(std::locale(in.getloc(), new CFloatRangeNote(inPath)));
    char statPath[128];
    std::snprintf(statPath, sizeof(statPath), "%s/global_STAT", dir);
    COutputDirectoryLock lock(dir);
    CGlobalFile global(dir);
    global.removeEarlier();
    CFileStream ofile;
    ofile.open(statPath, std::ios::out | std::ios::binary);
    CHECK_OPEN(ofile, statPath);
    // Every number must be its token whole: an integer field that reads a
    // token such as 1.5 would leave .5 to the next field.
    long count = 0, dim = 0;
    CHECK((in >> count) && tokenEnds(in) &&
          "real-data file: number of objects missing or not an integer");
    CHECK((in >> dim) && tokenEnds(in) &&
          "real-data file: dimensionality missing or not an integer");
    if (dim != DIM)
        checkNote("%s: the header's dimensionality reads %ld, not %d (the DIM of this brask)",
                  inPath, dim, DIM);
    CHECK(dim == DIM);
    CHECK(count >= 0 && "real-data file: negative number of objects");

    std::cerr << global.path() << std::endl;
    CRTree* globalTree = new CRTree(global.tempPath(), 2048, 1, 0.5f, 32.0f, 0.4f, 0.3f);
    globalTree->initRoot();

    std::vector<float> coords;  // every instance of the current object
    float low[DIM], high[DIM], x[DIM], mean[DIM], var[DIM];
    for (long i = 0; i < count; ++i) {
        // The search needs each object's own bounding box: start beyond
        // every finite coordinate.
        for (int d = 0; d < DIM; ++d) {
            low[d] = FLT_MAX;
            high[d] = -FLT_MAX;
        }
        long id = 0, n = 0;
        CHECK((in >> id) && tokenEnds(in) &&
              "real-data file: object identifier missing or not an integer");
        CHECK((in >> n) && tokenEnds(in) &&
              "real-data file: number of instances missing or not an integer");
        CHECK(n >= 0 && "real-data file: negative number of instances");
        requireInstances(i, n);
#ifndef BRASK_REAL_DATA
        std::cerr << id << " " << n << std::endl;
#endif
        float p = n > 0 ? 1.0f / float(n) : 0;

        char name[128];
        int len = std::snprintf(name, sizeof(name), "%s/%ld", dir, i);
        CHECK(len > 0 && size_t(len) < sizeof(name));
        CRTree* tree = new CRTree(name, 0, 1, 0.5f, 32.0f, 0.4f, 0.3f);
        tree->initRoot();
        for (int d = 0; d < DIM; ++d) mean[d] = 0;
        coords.clear();

        for (long k = 0; k < n; ++k) {
            long insId = 0;
            CHECK((in >> insId) && tokenEnds(in) &&
                  "real-data file: instance identifier missing or not an integer");
            for (int d = 0; d < DIM; ++d) {
                CHECK((in >> x[d]) && tokenEnds(in) &&
                      "real-data file ends early or holds a non-number");
                if (low[d] > x[d]) low[d] = x[d];
                if (x[d] > high[d]) high[d] = x[d];
                coords.push_back(x[d]);
                mean[d] += x[d] * p;
            }
            tree->insertData(k + 1, x, p);
        }

        for (int d = 0; d < DIM; ++d) var[d] = 0;
        for (size_t k = 0; k < coords.size(); k += DIM) {
            for (int d = 0; d < DIM; ++d) {
                float diff = coords[k + d] - mean[d];
                var[d] += p * (diff * diff);
            }
        }

        tree->saveTree();
        delete tree;
        globalTree->insertData(i + 1, new CRectangle(low, high), 0);
        writeSummary(ofile, i, mean, var);
    }

    CHECK(onlyWhiteSpaceLeft(in) && "real-data file holds more than its header declares");
    in.close();
    ofile.close();
    // A short global_STAT (disk full) must not be followed by a global.
    CHECK(!ofile.fail() && "global_STAT was not written whole");
    globalTree->saveTree();
    global.publish(lock.fd());
    std::cerr << "End of Rtree building !" << std::endl;
    delete globalTree;
}
