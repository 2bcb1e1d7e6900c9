// brask end to end on one fuzzed input file, the other inputs fixed: the
// distribution file, the centres file (synthetic mode) or the real-data file
// (BRASK_REAL_DATA). FUZZED_INPUT names the file the input becomes.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"

int brask_main(int argc, char** argv);

#ifndef BRASK_REAL_DATA
namespace {

// The fixed companions: two templates of two instances, three centres.
std::string fixedDistribution() {
    std::string b;
    auto i32 = [&b](int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto f32 = [&b](float v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    i32(2);
    i32(DIM);
    for (int t = 0; t < 2; ++t) {
        i32(t);
        i32(2);
        for (int d = 0; d < DIM; ++d) f32(-1.0f - t);
        for (int d = 0; d < DIM; ++d) f32(1.0f + t);
        for (int k = 0; k < 2; ++k) {
            for (int d = 0; d < DIM; ++d) f32(k == 0 ? -1.0f - t : 1.0f + t);
            f32(0.5f);
        }
    }
    return b;
}

std::string fixedCentres() {
    std::string s = "3 " + std::to_string(DIM) + "\n";
    for (int i = 0; i < 3; ++i) {
        for (int d = 0; d < DIM; ++d) s += std::to_string(10 * (i + 1) + d) + " ";
        s += "\n";
    }
    return s;
}

}  // namespace
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchDir dir("brask-" FUZZED_INPUT);
    dir.empty();
    DescriptorGuard descriptors;
    std::string out = dir.file("out"), in = dir.file("in");
    mkdir(out.c_str(), 0755);
    writeBytes(in, data, size);
#ifdef BRASK_REAL_DATA
    std::vector<std::string> args = {"brask-real", in, out};
#else
    std::string centres = dir.file("centres"), dist = dir.file("dist");
    writeBytes(centres, fixedCentres());
    writeBytes(dist, fixedDistribution());
    std::string fuzzed = FUZZED_INPUT;
    if (fuzzed == "centres") centres = in;
    if (fuzzed == "distribution") dist = in;
    std::vector<std::string> args = {"brask", centres, dist, out};
#endif
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    refusing([&] { brask_main(int(args.size()), argv.data()); });
    return 0;
}
