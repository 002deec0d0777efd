// Command packets: the configuration block of one entity, read in place from
// a level-stream chunk. A packet is a run of little-endian entries
//   u32 size (the whole entry, head included; 0 ends the packet)
//   u32 command word
//   size − 8 bytes of data
// The command word 0x80000000 opens the section of a class (data: its
// NUL-terminated name), 0x40000000 carries the instance id (int32),
// 0x20000000 is skipped by every reader, and any other word is a command of
// the current section. Entries are checked against the packet's size: one
// whose size is below 8 or runs past the packet ends the packet there.
#ifndef COMMANDPACKET_H
#define COMMANDPACKET_H

#include <cstddef>
#include <cstdint>

enum : std::uint32_t {
    COMMAND_CLASS_MARKER = 0x80000000u,
    COMMAND_INSTANCE_ID = 0x40000000u,
    COMMAND_SKIPPED = 0x20000000u,
};

// One entry of a packet, or the end (size 0).
class CCommandEntry {
public:
    CCommandEntry() = default;
    CCommandEntry(const std::uint8_t *bytes, std::uint32_t size) : bytes_(bytes), size_(size) {}

    bool IsEnd() const { return size_ == 0; }
    // Size of the whole entry (0 at the end).
    std::uint32_t GetSize() const { return size_; }
    // The command word (0 at the end).
    std::uint32_t GetCommand() const;
    // The data after the 8-byte head and its size in bytes.
    const std::uint8_t *GetData() const { return size_ ? bytes_ + 8 : nullptr; }
    std::uint32_t GetDataSize() const { return size_ ? size_ - 8 : 0; }

    // The data as a NUL-terminated text, or null when no NUL lies inside the
    // entry.
    const char *GetString() const;
    // Reads the value at byte offset 4 × index of the data; false (out left
    // alone) when the data is too short.
    bool GetInt32(std::int32_t *out, std::uint32_t index = 0) const;
    bool GetUInt32(std::uint32_t *out, std::uint32_t index = 0) const;
    bool GetFloat(float *out, std::uint32_t index = 0) const;

private:
    const std::uint8_t *bytes_ = nullptr;
    std::uint32_t size_ = 0;
};

// A packet: a view of size bytes (not owned, not copied).
class CCommandPacket {
public:
    CCommandPacket(const void *bytes, std::size_t size)
        : bytes_(static_cast<const std::uint8_t *>(bytes)), size_(bytes ? size : 0) {}

    // The entry at a byte offset, or the end when the offset is past the
    // packet, its size word is 0, below 8 or runs past the packet.
    CCommandEntry EntryAt(std::size_t offset) const;
    // Offset of an entry (from EntryAt) within the packet.
    std::size_t OffsetOf(const CCommandEntry &entry) const;

    // The data of the first entry, whatever its word, as the class name; null
    // when the packet is empty or that data holds no NUL.
    const char *GetClassName() const;
    // The instance id, read from the packet's first instance-id entry (an id
    // of 0 is read as 0). False, out left alone, when the packet has
    // no readable id: the walk meets the packet's end (its terminating entry,
    // an entry whose size is below 8 or runs past the packet, or the last
    // byte) before an id entry, or the first id entry holds less than 4
    // bytes of data. Nothing outside the packet is read.
    bool FindInstanceId(std::int32_t *out) const;
    // The id of FindInstanceId, or 0 when the packet has no readable id (0 is
    // never a registered id).
    std::int32_t GetInstanceId() const;

    const std::uint8_t *Bytes() const { return bytes_; }
    std::size_t Size() const { return size_; }

private:
    const std::uint8_t *bytes_;
    std::size_t size_;
};

#endif
