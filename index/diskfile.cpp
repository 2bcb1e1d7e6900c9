#include "diskfile.h"

#include <cstring>
#include <memory>

#include "bytes.h"
#include "check.h"

void CDiskFile::copyName(char* name) {
    // Refused before anything is copied: the buffer holds 127 characters.
    CHECK(std::strlen(name) < sizeof(m_fileName));
    std::strcpy(m_fileName, name);
}

CDiskFile::CDiskFile(char* name, long blockLength) {
    copyName(name);
    m_blockLength = blockLength;
    m_block = new char[m_blockLength]();
}

CDiskFile::CDiskFile(char* name) {
    copyName(name);
    m_dataFile.open(m_fileName, std::ios::in | std::ios::binary);
    CHECK_OPEN(m_dataFile, m_fileName);
    char word[4];
    m_dataFile.read(word, 4);
    if (m_dataFile.gcount() != 4)
        checkNote("%s: empty, or shorter than the page size that starts a tree file",
                  m_fileName);
    CHECK(m_dataFile.gcount() == 4);  // a tree file starts with its page size
    m_blockLength = getInt32(word);
    m_dataFile.seekg(0, std::ios::end);
    long long fileSize = m_dataFile.tellg();
    if (m_blockLength < 28 || m_blockLength > fileSize)
        checkNote("%s: its page size %ld does not fit the tree header (28 bytes) and "
                  "the file (%lld bytes): a cut tree file, or not a tree file",
                  m_fileName, m_blockLength, fileSize);
    CHECK(m_blockLength >= 28);  // a block holds at least the tree header
    CHECK(m_blockLength <= fileSize);
    m_block = new char[m_blockLength]();
    m_dataFile.close();
}

CDiskFile::~CDiskFile() { delete[] m_block; }

void CDiskFile::open(bool write) {
    // Writing makes a new file, never a link's target (filestream.h).
    if (write)
        m_dataFile.open(m_fileName, std::ios::out | std::ios::binary);
    else  // the constructor checked what stands at the name
        m_dataFile.open(m_fileName, std::ios::in | std::ios::binary, false);
    if (m_dataFile.is_open()) m_dataFile.clear();
    CHECK_OPEN(m_dataFile, m_fileName);
    m_writing = write;
    m_blockCount = 0;
    if (!write) {
        m_dataFile.seekg(0, std::ios::end);
        m_blockCount = (long long)m_dataFile.tellg() / m_blockLength;
        m_dataFile.seekg(0, std::ios::beg);
    }
}

void CDiskFile::close() {
    if (m_writing && m_dataFile.is_open()) {
        // A tree that did not reach the disk whole must not pass as saved.
        m_dataFile.flush();
        CHECK(m_dataFile.good());
        m_dataFile.close();
        CHECK(!m_dataFile.fail());
    } else {
        m_dataFile.close();
    }
    m_writing = false;
}

void CDiskFile::writeEntry(long /*id*/, long len, char* data) {
    CHECK(len >= 0 && len <= m_blockLength);
    std::memcpy(m_block, data, size_t(len));
    std::memset(m_block + len, 0, size_t(m_blockLength - len));
    m_dataFile.write(m_block, m_blockLength);
    CHECK(m_dataFile.good());
}

void CDiskFile::readEntry(long id, char** data) {
    if (!(id >= 0 && id < m_blockCount))
        checkNote("%s: no block %ld; the file's last block is %lld: a cut tree file",
                  m_fileName, id, m_blockCount - 1);
    CHECK(id >= 0 && id < m_blockCount);  // no such block: a truncated file
    m_dataFile.seekg((long long)id * m_blockLength, std::ios::beg);
    std::unique_ptr<char[]> buf(new char[m_blockLength]);
    m_dataFile.read(buf.get(), m_blockLength);
    if (m_dataFile.gcount() != m_blockLength)
        checkNote("%s: block %ld could not be read whole", m_fileName, id);
    CHECK(m_dataFile.gcount() == m_blockLength);
    *data = buf.release();
}

void CDiskFile::notePage(bool ok, long block) const {
    if (!ok) checkNote("%s: page %ld is damaged", m_fileName, block);
}
