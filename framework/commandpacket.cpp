/*
 * Walks a packet's entries in place and decodes their data with bounds checks. EntryAt vets an
 * entry's size before the typed getters read from it, and OffsetOf plus that size leads to the
 * next entry. Returned strings point into the packet's bytes, which must outlive them.
 */
#include "commandpacket.h"

#include <cstring>

#include "plcore/bastream.h"

std::uint32_t CCommandEntry::GetCommand() const { return size_ ? RzLoadLE32(bytes_ + 4) : 0; }

const char *CCommandEntry::GetString() const {
    const std::uint8_t *data = GetData();
    if (!data || !std::memchr(data, 0, GetDataSize())) {
        return nullptr;
    }
    return reinterpret_cast<const char *>(data);
}

bool CCommandEntry::GetUInt32(std::uint32_t *out, std::uint32_t index) const {
    // Counts whole values, so 7 bytes of data hold index 0 only; comparing the index itself avoids
    // overflow in 4 × index.
    if (index >= GetDataSize() / 4) {
        return false;
    }
    *out = RzLoadLE32(GetData() + 4 * index);
    return true;
}

bool CCommandEntry::GetInt32(std::int32_t *out, std::uint32_t index) const {
    std::uint32_t value;
    if (!GetUInt32(&value, index)) {
        return false;
    }
    *out = static_cast<std::int32_t>(value);
    return true;
}

bool CCommandEntry::GetFloat(float *out, std::uint32_t index) const {
    if (index >= GetDataSize() / 4) {
        return false;
    }
    *out = RzLoadLEReal(GetData() + 4 * index);
    return true;
}

CCommandEntry CCommandPacket::EntryAt(std::size_t offset) const {
    // The first test must come first: it keeps the unsigned subtraction from wrapping.
    if (offset > size_ || size_ - offset < 4) {
        return CCommandEntry();
    }
    const std::uint32_t size = RzLoadLE32(bytes_ + offset);
    // A size of at least 8 keeps GetDataSize from wrapping and makes every walk move forward.
    if (size < 8 || size > size_ - offset) {
        return CCommandEntry();
    }
    return CCommandEntry(bytes_ + offset, size);
}

std::size_t CCommandPacket::OffsetOf(const CCommandEntry &entry) const {
    // GetData points past the 8-byte head, so 8 is taken off again; the end maps to the packet's
    // size, where EntryAt yields the end once more.
    return entry.IsEnd() ? size_ : static_cast<std::size_t>(entry.GetData() - 8 - bytes_);
}

const char *CCommandPacket::GetClassName() const { return EntryAt(0).GetString(); }

bool CCommandPacket::FindInstanceId(std::int32_t *out) const {
    for (CCommandEntry e = EntryAt(0); !e.IsEnd(); e = EntryAt(OffsetOf(e) + e.GetSize())) {
        if (e.GetCommand() == COMMAND_INSTANCE_ID) {
            return e.GetInt32(out);
        }
    }
    return false;
}

std::int32_t CCommandPacket::GetInstanceId() const {
    std::int32_t id = 0;
    return FindInstanceId(&id) ? id : 0;
}
