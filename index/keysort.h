// Sorting of record pointers by one float key, with the result of qsort.
#ifndef INDEX_KEYSORT_H
#define INDEX_KEYSORT_H

#include <algorithm>
#include <cstdlib>
#include <vector>

// Sorts ptrs[0, n) exactly as qsort(ptrs, n, sizeof(T*), compare) does, where
// compare orders by key(record) ascending and calls equal keys equal. When
// the keys are all different (and none is NaN) the ascending order is the
// only result any sort can give, so an inlined sort is used; otherwise the
// order of equal keys is qsort's own and qsort itself runs on the untouched
// array. Not re-entrant for more than 65 records (one buffer per type).
// With count < n only ptrs[0, count) are promised, the rest in some order.
template <class T, class Key>
void sortPrefixLikeQsort(T** ptrs, long n, long count, Key key,
                         int (*compare)(const void*, const void*)) {
    if (n < 2) return;
    if (count < 1 || count > n) count = n;
    struct Item {
        float key;
        T* ptr;
    };
    // Small arrays (every node of up to 64 entries) stay on the stack.
    Item local[65];
    static std::vector<Item> heap;
    Item* b = local;
    if (n > 65) {
        heap.resize(size_t(n));
        b = heap.data();
    }
    for (long i = 0; i < n; ++i) {
        float k = key(ptrs[i]);
        if (k != k) {  // NaN: no order to rely on
            std::qsort(ptrs, size_t(n), sizeof(T*), compare);
            return;
        }
        b[i].key = k;
        b[i].ptr = ptrs[i];
    }
    auto less = [](const Item& x, const Item& y) { return x.key < y.key; };
    if (count < n) {
        // Only the first count places are asked for: they are the same as
        // qsort's when the count + 1 smallest keys all differ.
        std::nth_element(b, b + count, b + n, less);
        std::sort(b, b + count, less);
        for (long i = 1; i <= count; ++i) {
            if (!(b[i - 1].key < b[i].key)) {
                std::qsort(ptrs, size_t(n), sizeof(T*), compare);
                return;
            }
        }
        for (long i = 0; i < n; ++i) ptrs[i] = b[i].ptr;
        return;
    }
    if (n <= 16) {
        for (long i = 1; i < n; ++i) {
            Item v = b[i];
            long j = i;
            for (; j > 0 && v.key < b[j - 1].key; --j) b[j] = b[j - 1];
            b[j] = v;
        }
    } else {
        std::sort(b, b + n, less);
    }
    for (long i = 1; i < n; ++i) {
        if (!(b[i - 1].key < b[i].key)) {  // equal keys
            std::qsort(ptrs, size_t(n), sizeof(T*), compare);
            return;
        }
    }
    for (long i = 0; i < n; ++i) ptrs[i] = b[i].ptr;
}

template <class T, class Key>
void sortLikeQsort(T** ptrs, long n, Key key,
                   int (*compare)(const void*, const void*)) {
    sortPrefixLikeQsort(ptrs, n, n, key, compare);
}

#endif
