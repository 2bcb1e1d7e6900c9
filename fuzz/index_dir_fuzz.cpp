// x_zorv end to end on an index directory made from the input: the files
// global, global_STAT, 0, 1, ... in that order, cut at FILE_SEPARATOR.
#include <string>
#include <vector>

#include "harness.h"

int zorv_main(int argc, char** argv);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScratchDir dir("index");
    dir.empty();
    DescriptorGuard descriptors;
    std::vector<std::string> files = splitFiles(data, size);
    for (size_t i = 0; i < files.size(); ++i) {
        std::string name = i == 0 ? "global" : i == 1 ? "global_STAT" : std::to_string(i - 2);
        writeBytes(dir.file(name), files[i]);
    }
    std::string program = "x_zorv", path = dir.path();
    char* argv[] = {&program[0], &path[0], nullptr};
    refusing([&] { zorv_main(2, argv); });
    return 0;
}
