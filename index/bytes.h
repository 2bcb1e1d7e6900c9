// Little-endian 32-bit words of page images and headers.
#ifndef INDEX_BYTES_H
#define INDEX_BYTES_H

#include <cstdint>
#include <cstring>

inline void putInt32(char* at, long v) {
    uint32_t u = uint32_t(int32_t(v));
    // Spelled out so that the four byte stores merge into one word store.
    const unsigned char bytes[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16),
                                    uint8_t(u >> 24)};
    std::memcpy(at, bytes, 4);
}

inline long getInt32(const char* at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(at[i])) << (8 * i);
    return long(int32_t(u));
}

inline void putFloat(char* at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putInt32(at, long(int32_t(u)));
}

inline float getFloat(const char* at) {
    uint32_t u = uint32_t(getInt32(at));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void getFloats(const char* at, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = getFloat(at + 4 * i);
}

#endif
