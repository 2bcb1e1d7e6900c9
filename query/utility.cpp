/*
 * Counts and lists the k-element subsets of 0..n-1, and builds small file-name and clock strings.
 * Both listing entry points first size the job with combNum, then hand a scratch array of k ints
 * to a recursive search that fills one slot per depth and tests the sequence once it is complete.
 * One search packs results into an array, the other writes them as text lines.
 */
#include "utility.h"

#include <cstring>
#include <string>
#include <ctime>
#include <iostream>

#include "check.h"

CUtility* CGlobal::time = new CUtility();
CUtility* CGlobal::heaptime = new CUtility();
CUtility* CGlobal::rtreetime = new CUtility();
CUtility* CGlobal::comparetime = new CUtility();
CUtility* CGlobal::gamblingtime = new CUtility();
CUtility* CGlobal::sorttime = new CUtility();
CUtility* CGlobal::listtime = new CUtility();
CUtility* CGlobal::rtreequerytime = new CUtility();
CUtility* CGlobal::maintain = new CUtility();
CUtility* CGlobal::m_preprocess = new CUtility();

namespace {
const double kMaxCombinations = 500000000;

// Strict rise lets each subset through once, in sorted order: 0 2 passes, while 2 0 and 1 1 fail.
bool isRising(const int* current, int k) {
    if (k < 1 || current[0] < 0) return false;
    for (int i = 1; i < k; i++)
        if (current[i] <= current[i - 1]) return false;
    return true;
}
}  // namespace

// Any n below 2, negatives included, skips the loop and gives 1.
long factorial(long n) {
    long result = 1;
    for (long i = n; i > 1; i--) result *= i;
    return result;
}

// Multiplies k falling factors and divides once at the end: n=5, k=2 gives 20 / 2 = 10.
double CUtility::combNum(int n, int k) {
    double numerator = 1;
    int denominator = 1;
    for (int i = 0; i < k; i++) {
        numerator *= n - i;
        denominator *= i + 1;
    }
    return numerator / denominator;
}

void findCombine(int* current, int* out, int& position, int depth, int n,
                 int k) {
    if (depth == k) {
        if (isRising(current, k)) {
            for (int i = 0; i < k; i++) out[position + i] = current[i];
            // position is shared by the whole recursion, so subsets lie back to back: n=3, k=2
            // stores 0 1 0 2 1 2 and ends at 6.
            position += k;
        }
        return;
    }
    for (int v = 0; v < n; v++) {
        current[depth] = v;
        findCombine(current, out, position, depth + 1, n, k);
    }
}

void findCombineFile(int* current, std::ofstream& out, int depth, int n,
                     int k) {
    if (depth == k) {
        // k = 0 still gives one (empty) line.
        if (k == 0 || isRising(current, k)) {
            for (int i = 0; i < k; i++) out << current[i] << " ";
            out << std::endl;
        }
        return;
    }
    for (int v = 0; v < n; v++) {
        current[depth] = v;
        findCombineFile(current, out, depth + 1, n, k);
    }
}

// The caller owns the returned array and frees it with delete[]; subset i starts at index i * k.
int* CUtility::getCombination(int n, int k, long& count) {
    count = static_cast<long>(combNum(n, k));
    int* out = new int[count * k];
    int* current = new int[k];
    int position = 0;
    findCombine(current, out, position, 0, n, k);
    delete[] current;
    return out;
}

bool CUtility::printCombination(int n, int k, char* fileName) {
    long count = static_cast<long>(combNum(n, k));
    // Tested before the file is opened, so a refused request leaves an existing file untouched.
    if (count > kMaxCombinations) {
        std::cerr << " TOO MUCH COMBINATION " << std::endl;
        return false;
    }
    std::ofstream out(fileName, std::ios::out | std::ios::trunc);
    CHECK(out.is_open());
    int* current = new int[k];
    findCombineFile(current, out, 0, n, k);
    delete[] current;
    out.close();
    return true;
}

void CUtility::findOptFile(const char* path, char* out, int n) {
    const char* slash = std::strrchr(path, '/');
    std::string dir = slash ? std::string(path, slash + 1) : std::string();
    std::string name = slash ? std::string(slash + 1) : std::string(path);
    // Searching only the part after the last slash keeps dots in directory names intact:
    // data.v/a.b.txt with n=3 becomes data.v/opt/a.b_3.txt.
    std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    std::sprintf(out, "%sopt/%s_%d.txt", dir.c_str(), name.c_str(), n);
}

void CUtility::showCurTime(FILE* out) {
    std::time_t now = std::time(nullptr);
    std::tm* local = std::localtime(&now);
    std::fprintf(out, "(%02d:%02d)\n", local->tm_hour, local->tm_min);
}
