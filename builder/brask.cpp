// The index builder: reads uncertain objects and writes the index
// directory (global, one instance tree per object, global_STAT). The input
// mode is fixed by the build: synthetic templates placed at centres, or
// objects read from one text file (BRASK_REAL_DATA).
#include "brask.h"

#include <sys/time.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "bytes.h"
#include "check.h"
#include "instance_count.h"
#include "fileload.h"
#include "filestream.h"
#include "index_output.h"
#include "summary.h"
#include "textnum.h"

CRectangle** rects = NULL;
CGroup** groups = NULL;
long objs = 0;
long nvobj = 0;
long dim = 0;
long rtype = 1;

namespace {

// Largest page-size argument whose byte size still fits the 32-bit words
// of the tree header; any size from 1 KB up holds far more than 2 entries.
const long MAX_PAGE_K = INT_MAX / 1024;

long long bytesLeft(std::istream& in) {
    std::streampos here = in.tellg();
    in.seekg(0, std::ios::end);
    std::streampos end = in.tellg();
    in.seekg(here);
    return (long long)(end - here);
}

// Where loadDist is in the distribution file, for the line before a
// refusal: the header (template -1), a template, or one of its instances.
struct DistributionPlace {
    const char* path = NULL;
    long templ = -1;
    long instance = -1;
};
DistributionPlace g_distPlace;

void noteDistributionPlace() {
    const DistributionPlace& at = g_distPlace;
    if (!at.path) return;
    if (at.templ < 0)
        checkNote("%s: the header", at.path);
    else if (at.instance < 0)
        checkNote("%s: template %ld", at.path, at.templ);
    else
        checkNote("%s: template %ld, instance %ld", at.path, at.templ, at.instance);
}

// Distribution file: little-endian 32-bit integers and floats.
long readInt32(std::istream& in) {
    char word[4];
    in.read(word, 4);
    CHECK_NOTED(in.gcount() == 4 && "distribution file ends early", noteDistributionPlace());
    return getInt32(word);
}

void readFloats(std::istream& in, float* out, long count) {
    for (long i = 0; i < count; ++i) {
        char word[4];
        in.read(word, 4);
        CHECK_NOTED(in.gcount() == 4 && "distribution file ends early", noteDistributionPlace());
        out[i] = getFloat(word);
        // NaN and infinity have no place in a box: the split cannot order them.
        CHECK_NOTED(std::isfinite(out[i]) &&
                        "distribution file: box corner, offset or probability not finite",
                    noteDistributionPlace());
    }
}

// The counts are checked against the bytes left so that a damaged header
// cannot make us allocate more than the file could fill.
void checkTemplateCount(std::istream& in, long count) {
    CHECK_NOTED(count >= 0 && "distribution file: negative number of templates",
                noteDistributionPlace());
    CHECK_NOTED(count <= bytesLeft(in) / (8 + 8 * DIM) && "distribution file ends early",
                noteDistributionPlace());
}

long readInstanceCount(std::istream& in) {
    long n = readInt32(in);
    CHECK_NOTED(n >= 0 && "distribution file: negative number of instances",
                noteDistributionPlace());
    CHECK_NOTED(n <= bytesLeft(in) / (4 * (DIM + 1)) && "distribution file ends early",
                noteDistributionPlace());
    return n;
}

// A text file read as a distribution file gives a "dimension" of its
// characters: say so, as "dim == DIM" alone points at the build.
void noteDistributionDim(const char* path, long fileDim) {
    checkNote("%s: the header's dimension word (bytes 4 to 7) reads %ld, not %d: "
              "a distribution file of another DIM, or not a distribution file "
              "(the binary one, given second)",
              path, fileDim, DIM);
}

// The distribution file read by loadDist, an input of buildGlobalRTree.
const char* g_distPath = NULL;

long pageBytes(long pageK) {
    CHECK(pageK >= 0 && pageK <= MAX_PAGE_K && "page size out of range");
    return pageK * 1024;
}

}  // namespace

void loadDist(char* path) {
    // The counts are measured against the bytes left, which only a seek can
    // tell; and opening a pipe could wait for a writer forever.
    CHECK(isRegularFileOrMissing(path) && "distribution file must be a regular file");
    CFileStream ofile;
    ofile.open(path, std::ios::in | std::ios::binary);
    CHECK_OPEN(ofile, path);
    g_distPath = path;
    g_distPlace.path = path;
    objs = readInt32(ofile);
    dim = readInt32(ofile);
    if (dim != DIM) noteDistributionDim(path, dim);
    CHECK(dim == DIM);
    checkTemplateCount(ofile, objs);
    std::cerr << objs << " # avaliable obj's distribution  " << std::endl;
    std::cerr << dim << " # dim " << std::endl;
    std::cerr << "Loading distributions  ..... " << std::endl;

    groups = new CGroup*[objs]();
    for (long j = 0; j < objs; ++j) {
        g_distPlace.templ = j;
        g_distPlace.instance = -1;
        readInt32(ofile);  // record identifier, not used
        long nIns = readInstanceCount(ofile);
        float low[DIM], high[DIM];
        readFloats(ofile, low, DIM);
        readFloats(ofile, high, DIM);
        // More templates than objects ends the run in buildGlobalRTree;
        // until then the surplus boxes have no slot.
        if (j < nvobj) rects[j] = new CRectangle(low, high);
        groups[j] = new CGroup(nIns);
        long index = 0;
        for (long k = 0; k < nIns; ++k) {
            g_distPlace.instance = k;
            readFloats(ofile, groups[j]->m_ins + index, DIM + 1);
            // The query program refuses an index that holds another weight.
            float p = groups[j]->m_ins[index + DIM];
            if (!(p >= 0 && p <= 1))
                checkNote("%s: template %ld, instance %ld: probability %g", path, j, k, p);
            CHECK(p >= 0 && p <= 1 && "distribution file: a probability outside [0, 1]");
            index += DIM + 1;
        }
        CHECK(index <= nIns*(DIM + 1 ));
        requireDistribution(j, groups[j]->m_ins, nIns);
    }
    // Templates beyond the declared count would be dropped unseen.
    CHECK(bytesLeft(ofile) == 0 && "distribution file holds more than its header declares");
    g_distPlace = DistributionPlace();
    std::cerr << std::endl;
    ofile.close();
}

void buildGlobalRTree(char* centresPath, char* dir, long pageK) {
    CIndexOutput output(dir);
    std::cerr << output.globalPath() << std::endl;
    CRTree* rtree = new CRTree(output.treePath(), pageBytes(pageK), 1, 0.5f, 32.0f, 0.4f, 0.3f);
    rtree->initRoot();

    CHECK(isRegularFileOrMissing(centresPath) && "centres file must be a regular file");
    CFileStream in;
    in.open(centresPath, std::ios::in);
    CHECK_OPEN(in, centresPath);
    long count = 0, tdim = 0;
    CHECK((in >> count >> tdim) && "centres file ends early or holds a non-number");
    // rects was sized by the first reading of this header.
    CHECK(count == nvobj && "centres file changed while it was read");
    if (dim != tdim)
        checkNote("%s: the centres file's dimensionality reads %ld, the distribution "
                  "file's %ld (the DIM of this brask)",
                  centresPath, tdim, dim);
    CHECK(dim == tdim);
    CHECK(dim == DIM);
    if (nvobj < objs)
        checkNote("%s: the number of objects, %ld, is less than the distribution "
                  "file's number of templates, %ld",
                  centresPath, nvobj, objs);
    CHECK(nvobj >= objs);
    CHECK((objs > 0 || nvobj == 0) && "no templates to place the objects at");
    // Object j is the first placed from template j; nothing is written yet.
    for (long j = 0; j < objs; ++j) {
        if (groups[j]->m_nIns < 1)
            checkNote("%s: template %ld holds no instances, nor would the objects placed from it",
                      g_distPath, j);
        requireInstances(j, groups[j]->m_nIns);
    }
    std::cerr << nvobj << " # number of virtual uncertain objs " << std::endl;

    for (long l = objs; l < nvobj; ++l) rects[l] = new CRectangle(rects[l % objs]);

    // Every centre read, and every object placed, before anything is
    // written: a refused input leaves the earlier index as it was.
    std::vector<float> centres(size_t(nvobj) * DIM);
    {
        // Reads the same floats as the stream, faster, each its token
        // whole (textnum.h). It takes the stream's name so that a failed
        // check reads `in >> centre[d]`, as the other readers' checks do.
        std::istream& text = in;
        CTextFloats in(text, centresPath);
        CTextPlace place(centresPath, text.rdbuf());
        for (long i = 0; i < nvobj; ++i) {
            float* centre = &centres[size_t(i) * DIM];
            for (int d = 0; d < DIM; ++d)
                CHECK_NOTED((in >> centre[d]) && "centres file ends early or holds a non-number",
                            place.noteRead("centre %ld: coordinate %d", i, d));
            groups[i % objs]->place(centre, i);
        }
        CHECK_NOTED(in.onlyWhiteSpaceLeft() && "centres file holds more than its header declares",
                    place.noteRead("after the last of the %ld centres that the header declares",
                                   nvobj));
    }
    in.close();
    std::cerr << "Start to build local R tree " << std::endl << std::endl;

    long step = nvobj / 100;
    if (step < 1) step = 1;
    output.begin({centresPath, g_distPath}, nvobj);
    CFileStream ofile;
    ofile.open(output.statPath(), std::ios::out | std::ios::binary);
    CHECK_OPEN(ofile, output.statPath());

    for (long i = 0; i < nvobj; ++i) {
        if (i % step == 0) {
            std::cerr << "*";
            checkMidLine(true);
        }
        CGroup* group = groups[i % objs];
        group->createObj(&centres[size_t(i) * DIM], i, ofile);
        // The template's stored box is not trusted: the search needs
        // the bounding box of the object's own instances.
        CRectangle* box = rects[i];
        box->clone(group->m_low, group->m_high);
        rtree->insertData(i + 1, new CRectangle(box), 0);
    }
    std::cerr << std::endl << std::endl;
    checkMidLine(false);

    output.finish(ofile, rtree);
    std::cerr << "Report R tree for global Rtree " << std::endl;
    reportRTree(output.globalPath());
    delete rtree;
}

void reportRTree(char* path) {
    CRTree* tree = new CRTree(path);
    std::cerr << tree->m_nodeCapacity << " # Fanout " << std::endl;
    std::cerr << tree->m_pageSize << " # PageSize " << std::endl;
    std::cerr << tree->m_root->m_numEntries << " # direct children " << std::endl;
    std::cerr << tree->m_root->m_level + 1 << " # Level" << std::endl;
    delete tree;
}

void computeExp(CRTree* tree, CNode* node) {
    if (!node->isLeaf()) {
        for (long i = 0; i < node->m_numEntries; ++i) {
            CNode* child = static_cast<CNode*>(node->getEntry(i));
            child->load();
            computeExp(tree, child);
        }
    }
    CEntry** entries = new CEntry*[node->m_num];
    tree->loadChildren(node, entries);
    double wp = 0;
    double sum[DIM] = {};
    for (long k = 0; k < node->m_num; ++k) {
        double w = entries[k]->m_p;
        wp += w;
        for (int d = 0; d < DIM; ++d) sum[d] += w * entries[k]->m_mbr->m_low[d];
    }
    for (int d = 0; d < DIM; ++d) node->m_exp[d] = float(sum[d] / wp);
    CHECK(fabs(wp - node->m_p) < 0.001);
    double dist = 0, sqDist = 0;
    for (long k = 0; k < node->m_num; ++k) {
        double q = 0;
        for (int d = 0; d < DIM; ++d) {
            double diff = double(node->m_exp[d]) - entries[k]->m_mbr->m_low[d];
            q += diff * diff;
        }
        dist += entries[k]->m_p * std::sqrt(q);
        sqDist += entries[k]->m_p * q;
    }
    node->m_expDist = float(dist / wp);
    node->m_expSqDist = float(sqDist / wp);
    delete[] entries;
}

void loadData(char* path) {
    std::ifstream ofile(path, std::ios::in | std::ios::binary);
    CHECK_OPEN(ofile, path);
    long count = readInt32(ofile);
    dim = readInt32(ofile);
    CHECK(dim == DIM);
    checkTemplateCount(ofile, count);
    std::cerr << count << " , " << DIM << std::endl;

    std::vector<float> last;  // instances of the template read last
    for (long j = 0; j < count; ++j) {
        readInt32(ofile);
        long n = readInstanceCount(ofile);
        float box[2 * DIM];
        readFloats(ofile, box, 2 * DIM);
        last.resize(size_t(n) * (DIM + 1));
        readFloats(ofile, last.data(), n * (DIM + 1));
    }
    for (size_t k = 0; k < last.size(); k += DIM + 1) {
        for (int d = 0; d < DIM; ++d) std::cout << last[k + d] << " ";
        std::cout << std::endl;
    }
    checkReportWritten(false);
}

void buildRTree(char* path, char* dir, long pageK) {
    std::ifstream ofile(path, std::ios::in | std::ios::binary);
    CHECK_OPEN(ofile, path);
    objs = readInt32(ofile);
    dim = readInt32(ofile);
    CHECK(dim == DIM);
    checkTemplateCount(ofile, objs);
    long pageSize = pageBytes(pageK);
    std::cerr << objs << " # avaliable obj's distribution  " << std::endl;
    std::cerr << dim << " # dim " << std::endl;
    std::cerr << std::endl;

    // The template boxes become the program's boxes, one per template.
    CHECK(rects == NULL && "boxes already loaded");
    rects = new CRectangle*[objs]();
    nvobj = objs;
    long step = objs / 100;
    if (step < 1) step = 1;
    float ins[DIM + 1];
    for (long j = 0; j < objs; ++j) {
        if (j % step == 0) std::cerr << "*";
        long id = readInt32(ofile);
        long n = readInstanceCount(ofile);
        float low[DIM], high[DIM];
        readFloats(ofile, low, DIM);
        readFloats(ofile, high, DIM);
        rects[j] = new CRectangle(low, high);

        char name[128];
        int len = std::snprintf(name, sizeof(name), "%s/%ld", dir, id);
        CHECK(len > 0 && size_t(len) < sizeof(name));
        CRTree tree(name, pageSize, rtype, 0.5f, 32.0f, 0.4f, 0.3f);
        tree.initRoot();
        for (long k = 0; k < n; ++k) {
            readFloats(ofile, ins, DIM + 1);
            tree.insertData(k + 1, ins, ins[DIM]);
        }
        tree.saveTree();
    }
    std::cerr << std::endl;
}

#ifndef BRASK_WITHOUT_MAIN  // the tests link the operations without the entry

namespace {

void printBanner() {
    std::cerr << "Compiled at " << __TIME__ << "  " << __DATE__ << std::endl;
}

// Without SIGXFSZ a write past a file-size limit (ulimit -f) fails as on a
// full disk, and the writers' checks report it; with it, the signal would
// end the program without a message.
void reportFileSizeLimitAsFailure() { std::signal(SIGXFSZ, SIG_IGN); }

// The end of every run: output that did not reach its stream is a failure.
int endRun() {
    checkReportWritten(true);
    return 0;
}

// After the usage text: what follows the arguments that it names.
void refuseExtraArguments(int argc, char** argv, int most) {
    if (argc - 1 > most)
        checkNote("more arguments than the usage names (at most %d), from: %s", most,
                  argv[most + 1]);
    bool noArgumentBeyondTheUsage = argc - 1 <= most;
    CHECK(noArgumentBeyondTheUsage && "more arguments than the usage names");
}

void copyPath(char* to, size_t size, const char* from) {
    if (std::strlen(from) >= size)
        checkNote("input file path longer than %zu characters: %s", size - 1, from);
    CHECK(std::strlen(from) < size && "input file path too long");
    std::strcpy(to, from);
}

void copyDir(char* to, const char* from) {
    CHECK(std::strlen(from) <= MAX_DIR_LENGTH &&
          "output directory path longer than 115 characters");
    std::strcpy(to, from);
}

}  // namespace

#ifdef BRASK_REAL_DATA

namespace {

void printUsage(const char* program) {
    std::cerr << "data generator Uncertain Data" << std::endl;
    std::cerr << "Usage: " << program << std::endl;
    std::cerr << " real data file" << std::endl;
    std::cerr << " outputfile dir " << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    checkAllocations();
    reportFileSizeLimitAsFailure();
    printBanner();
    std::cerr << "Build index based on txt file only ( for real data ) " << std::endl;
    if (argc <= 2 || argc > 3) {
        printUsage(argv[0]);
        refuseExtraArguments(argc, argv, 2);
        return endRun();
    }
    char inPath[128], dir[128];
    copyPath(inPath, sizeof(inPath), argv[1]);
    copyDir(dir, argv[2]);
    CFileLoad* load = new CFileLoad();
    load->createRtree(inPath, dir);
    delete load;
    return endRun();
}

#else

namespace {

void printUsage(const char* program) {
    std::cerr << "data generator Uncertain Data" << std::endl;
    std::cerr << "Usage: " << program << std::endl;
    std::cerr << " uncertain objs centres  file " << std::endl;
    std::cerr << " uncertain objs raw data file " << std::endl;
    std::cerr << " outputfile dir " << std::endl;
    std::cerr << " page size xK ( default 2K )" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    checkAllocations();
    reportFileSizeLimitAsFailure();
    printBanner();
    timeval start;
    gettimeofday(&start, NULL);
    if (argc <= 3 || argc > 5) {
        printUsage(argv[0]);
        refuseExtraArguments(argc, argv, 4);
        return endRun();
    }
    char centresPath[1024], distPath[1024], dir[128];
    copyPath(centresPath, sizeof(centresPath), argv[1]);
    copyPath(distPath, sizeof(distPath), argv[2]);
    copyDir(dir, argv[3]);
    long pageK = 2;
    if (argc == 5) {
        pageK = std::strtol(argv[4], NULL, 10);
        pageBytes(pageK);  // refuses a size out of range before anything is read
    }

    // Its size is measured by a seek, and it is read twice.
    CHECK(isRegularFileOrMissing(centresPath) && "centres file must be a regular file");
    CFileStream in;
    in.open(centresPath, std::ios::in);
    CHECK_OPEN(in, centresPath);
    // An integer field that reads a token such as 1.5 would leave .5 to
    // the next field: every number must be its token whole.
    CHECK((in >> nvobj) && tokenEnds(in) &&
          "centres file: number of objects missing or not an integer");
    CHECK((in >> dim) && tokenEnds(in) &&
          "centres file: dimensionality missing or not an integer");
    CHECK(nvobj >= 0 && "centres file: negative number of objects");
    // Every centre takes at least a separator and a digit.
    CHECK(nvobj <= bytesLeft(in) / 2 && "centres file ends early");
    in.close();
    std::cerr << nvobj << " # virtual objs " << std::endl;

    rects = new CRectangle*[nvobj]();
    loadDist(distPath);
    std::strcpy(CGroup::m_path, dir);
    std::cerr << std::endl;
    std::cerr << "Build global R tree .... " << std::endl;
    buildGlobalRTree(centresPath, dir, pageK);

    timeval end;
    gettimeofday(&end, NULL);
    double ms = (end.tv_usec - start.tv_usec) / 1000.0 + (end.tv_sec - start.tv_sec) * 1000.0;
    std::fprintf(stderr, "%.3lf # Process Time (ms) ( %.2lf s)\n", ms, ms / 1000);

    for (long i = 0; i < nvobj; ++i) delete rects[i];
    delete[] rects;
    for (long j = 0; j < objs; ++j) delete groups[j];
    delete[] groups;
    return endRun();
}

#endif
#endif
