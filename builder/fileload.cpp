#include "fileload.h"

#include <cfloat>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "check.h"
#include "filestream.h"
#include "index_output.h"
#include "instance_count.h"
#include "rtree.h"
#include "summary.h"
#include "textnum.h"

namespace {

// The box, expected position and variance of an object of n instances
// (coords: DIM a row), each weighing p.
void summarize(const std::vector<float>& coords, float p, float* low, float* high, float* mean,
               float* var) {
    // The search needs each object's own bounding box: start beyond every
    // finite coordinate.
    for (int d = 0; d < DIM; ++d) {
        low[d] = FLT_MAX;
        high[d] = -FLT_MAX;
        mean[d] = 0;
        var[d] = 0;
    }
    for (size_t k = 0; k < coords.size(); k += DIM) {
        for (int d = 0; d < DIM; ++d) {
            float x = coords[k + d];
            if (low[d] > x) low[d] = x;
            if (x > high[d]) high[d] = x;
            mean[d] += x * p;
        }
    }
    for (size_t k = 0; k < coords.size(); k += DIM) {
        for (int d = 0; d < DIM; ++d) {
            float diff = coords[k + d] - mean[d];
            var[d] += p * (diff * diff);
        }
    }
}

}  // namespace

void CFileLoad::createRtree(char* inPath, char* dir) {
    // Opening a FIFO would wait for a writer: like the other inputs, only a
    // regular file is read.
    CHECK(isRegularFileOrMissing(inPath) && "real-data file must be a regular file");
    CFileStream in;
    in.open(inPath, std::ios::in);
    CHECK_OPEN(in, inPath);
    CTextPlace place(inPath, in.rdbuf());
    // Every number must be its token whole: an integer field that reads a
    // token such as 1.5 would leave .5 to the next field.
    long count = 0, dim = 0;
    CHECK_NOTED((in >> count) && tokenEnds(in) &&
                    "real-data file: number of objects missing or not an integer",
                place.noteRead("the number of objects"));
    CHECK_NOTED((in >> dim) && tokenEnds(in) &&
                    "real-data file: dimensionality missing or not an integer",
                place.noteRead("the dimensionality"));
    if (dim != DIM)
        checkNote("%s: the header's dimensionality reads %ld, not %d (the DIM of this brask)",
                  inPath, dim, DIM);
    CHECK(dim == DIM);
    CHECK_NOTED(count >= 0 && "real-data file: negative number of objects",
                place.noteValue("the number of objects"));
    std::streampos firstObject = in.tellg();

    CIndexOutput output(dir);
    std::cerr << output.globalPath() << std::endl;
    CRTree* globalTree = new CRTree(output.treePath(), 2048, 1, 0.5f, 32.0f, 0.4f, 0.3f);
    globalTree->initRoot();

    // The file is read twice: a pass that checks every object, so that a
    // refused file leaves the earlier index as it was, then the pass that
    // writes the index.
    CFileStream ofile;
    std::vector<float> coords;  // every instance of the current object
    float low[DIM], high[DIM], x[DIM], mean[DIM], var[DIM];
    for (int pass = 0; pass < 2; ++pass) {
        bool writing = pass == 1;
        if (writing) {
            in.clear();
            in.seekg(firstObject);
            CHECK(in.good() && "real-data file cannot be read again");
            output.begin({inPath}, count);
            ofile.open(output.statPath(), std::ios::out | std::ios::binary);
            CHECK_OPEN(ofile, output.statPath());
        }
        // Reads the same numbers as the stream, faster, each its token
        // whole (textnum.h); named as the stream, as in the checks above.
        std::istream& text = in;
        CTextFloats in(text, inPath);
        for (long i = 0; i < count; ++i) {
            long id = 0, n = 0;
            CHECK_NOTED((in >> id) && "real-data file: object identifier missing or not an integer",
                        place.noteRead("object %ld: its identifier", i));
            CHECK_NOTED((in >> n) && "real-data file: number of instances missing or not an integer",
                        place.noteRead("object %ld: its number of instances", i));
            CHECK_NOTED(n >= 0 && "real-data file: negative number of instances",
                        place.noteValue("object %ld: its number of instances", i));
            if (n < 1) place.noteValue("object %ld: its number of instances", i);
            requireInstances(i, n);
#ifndef BRASK_REAL_DATA
            if (writing) std::cerr << id << " " << n << std::endl;
#endif
            coords.clear();
            for (long k = 0; k < n; ++k) {
                long insId = 0;
                CHECK_NOTED((in >> insId) &&
                                "real-data file: instance identifier missing or not an integer",
                            place.noteRead("object %ld, instance %ld: its identifier", i, k));
                for (int d = 0; d < DIM; ++d)
                    CHECK_NOTED((in >> x[d]) && "real-data file ends early or holds a non-number",
                                place.noteRead("object %ld, instance %ld: coordinate %d", i, k, d));
                coords.insert(coords.end(), x, x + DIM);
            }
            float p = 1.0f / float(n);
            summarize(coords, p, low, high, mean, var);
            if (!writing) {
                requireValidSummary(i, mean, var);
                continue;
            }

            char name[128];
            int len = std::snprintf(name, sizeof(name), "%s/%ld", dir, i);
            CHECK(len > 0 && size_t(len) < sizeof(name));
            CRTree* tree = new CRTree(name, 0, 1, 0.5f, 32.0f, 0.4f, 0.3f);
            tree->initRoot();
            for (size_t k = 0; k < coords.size(); k += DIM)
                tree->insertData(long(k / DIM) + 1, &coords[k], p);
            tree->saveTree();
            delete tree;
            globalTree->insertData(i + 1, new CRectangle(low, high), 0);
            writeSummary(ofile, i, mean, var);
        }
        if (!writing)
            CHECK_NOTED(in.onlyWhiteSpaceLeft() &&
                            "real-data file holds more than its header declares",
                        place.noteRead("after the last of the %ld objects that the header declares",
                                       count));
    }

    in.close();
    output.finish(ofile, globalTree);
    std::cerr << "End of Rtree building !" << std::endl;
    delete globalTree;
}
