// Wall-clock stopwatch in milliseconds, the class-wide stopwatches of
// CGlobal, and counting and file-name helpers.
#ifndef QUERY_UTILITY_H
#define QUERY_UTILITY_H

#include <cstdio>
#include <fstream>
#include <sys/time.h>

class CUtility {
public:
    struct timeval m_start;
    struct timeval m_end;
    double m_offset;  // milliseconds taken off every reading

    CUtility() : m_offset(0.0) {}
    ~CUtility() {}

    void startCT() {
        m_offset = 0.0;
        gettimeofday(&m_start, nullptr);
    }

    // Milliseconds since startCT; does not restart the stopwatch.
    double endCT(bool print) {
        gettimeofday(&m_end, nullptr);
        // Integer differences, double arithmetic: a negative microsecond
        // difference is made up by the seconds term.
        long usec = static_cast<long>(m_end.tv_usec - m_start.tv_usec);
        long sec = static_cast<long>(m_end.tv_sec - m_start.tv_sec);
        double elapsed = elapsedMs(sec, usec, m_offset);
        if (print)
            std::fprintf(stderr, "%.3lf #Process Time (ms) ( %.2lf s)\n",
                         elapsed, elapsed / 1000);
        return elapsed;
    }

    static double elapsedMs(long sec, long usec, double offset) {
        return static_cast<double>(usec) / 1000 +
               static_cast<double>(sec) * 1000 - offset;
    }

    static double combNum(int n, int k);
    static int* getCombination(int n, int k, long& count);
    static bool printCombination(int n, int k, char* fileName);
    static void findOptFile(const char* path, char* out, int n);
    static void showCurTime(FILE* out);
};

// Stopwatches made at program start; nothing starts or reads them.
class CGlobal {
public:
    static CUtility* time;
    static CUtility* heaptime;
    static CUtility* rtreetime;
    static CUtility* comparetime;
    static CUtility* gamblingtime;
    static CUtility* sorttime;
    static CUtility* listtime;
    static CUtility* rtreequerytime;
    static CUtility* maintain;
    static CUtility* m_preprocess;
};

long factorial(long n);
// Enumerates the n^k sequences of values 0..n-1 and keeps the strictly
// rising ones: into out from position on, or as lines of the stream.
void findCombine(int* current, int* out, int& position, int depth, int n,
                 int k);
void findCombineFile(int* current, std::ofstream& out, int depth, int n,
                     int k);

#endif
