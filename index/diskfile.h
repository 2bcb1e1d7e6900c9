#ifndef INDEX_DISKFILE_H
#define INDEX_DISKFILE_H

#include "filestream.h"

// A file of fixed-size blocks; block i starts at byte i x block length.
class CDiskFile {
public:
    char m_fileName[128];
    CFileStream m_dataFile;
    long m_blockLength;
    char* m_block;  // owned; stages every block written

    CDiskFile(char* name, long blockLength);  // creates nothing on disk
    explicit CDiskFile(char* name);  // learns the block length from the file
    virtual ~CDiskFile();

    void open(bool write);
    void close();
    void writeEntry(long id, long len, char* data);
    // Hands out a new buffer of one block; the caller frees it with delete[].
    void readEntry(long id, char** data);

    // Number of whole blocks in the file; known while open for reading.
    long long blockCount() const { return m_blockCount; }

    // The line before a failed check of page block: names the file and it.
    void notePage(bool ok, long block) const;

private:
    void copyName(char* name);
    bool m_writing = false;
    long long m_blockCount = 0;
};

// A check of what a page of file holds; on failure the line before the
// message names the file and the page.
#define CHECK_PAGE_OF(file, block, e) ((file)->notePage(static_cast<bool>(e), (block)), CHECK(e))

#endif
