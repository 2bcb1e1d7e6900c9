// brask reads the centres with its own number scanner; it must read exactly
// the floats, and fail exactly where, the stream's extraction does. Both
// start after the header that the stream reads first, as in brask.
#include <cstring>
#include <sstream>
#include <string>

#include "textnum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream stream(text), scanned(text);
    long count = 0, dim = 0;
    if (!(stream >> count >> dim)) return 0;  // brask stops at the header
    scanned >> count >> dim;
    CTextFloats fast(scanned);
    for (;;) {
        float expected = 0, got = 0;
        bool streamRead = bool(stream >> expected);
        bool fastRead = fast.read(got);
        if (streamRead != fastRead) __builtin_trap();
        if (!streamRead) break;
        if (std::memcmp(&expected, &got, sizeof(float)) != 0) __builtin_trap();
    }
    return 0;
}
