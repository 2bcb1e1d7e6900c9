// The real-data mode: objects and their instances read from one text file,
// each instance weighted 1/n.
#ifndef BUILDER_FILELOAD_H
#define BUILDER_FILELOAD_H

class CFileLoad {
public:
    CFileLoad() {}
    ~CFileLoad() {}

    // Writes the whole index directory under dir from the file inPath.
    void createRtree(char* inPath, char* dir);
};

#endif
