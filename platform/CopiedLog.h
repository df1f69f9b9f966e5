#pragma once

#include "platform/Platform.h"

#include <functional>
#include <vector>

// What a copy put in place, for stamping once the copy is on the disk. A first backup
// of a million files would otherwise hold a million paths until its end: past a few
// thousand records the log moves them to an unnamed file of the user's own and reads
// them back a chunk at a time, so its memory stays the same whatever the tree.
// Where no such file can be made the records stay in memory; nothing is dropped.
class CopiedLog
{
public:
    CopiedLog() = default;
    ~CopiedLog();
    CopiedLog(const CopiedLog&) = delete;
    CopiedLog& operator=(const CopiedLog&) = delete;

    void Add(CopiedSource copied);
    void Clear();
    size_t Count() const { return m_intCount; }
    // Hands the records over in the order they were added, at most a chunk at a time.
    // False when part of them could not be read back (those are simply not handed over:
    // a file left unstamped is only copied again).
    bool ForEachChunk(const std::function<void(const std::vector<CopiedSource>&)>& chunk) const;
    // Every record at once; for small logs and tests.
    std::vector<CopiedSource> All() const;

    // Records kept in memory before they move to the file.
    static constexpr size_t ChunkRecords = 8192;

private:
    bool Spill();

    std::vector<CopiedSource> m_recent;
    size_t m_intCount = 0;
    int m_fd = -1;
    bool m_bNoFile = false;
    long long m_lngFileBytes = 0;
};
