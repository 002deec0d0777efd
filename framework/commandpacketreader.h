// The cursor over the commands of one class in a command packet: every
// section headed by a class marker equal to the class name (case-sensitive)
// is visited in packet order; sections of other classes, instance-id and
// skipped entries, and commands before the first class marker are passed
// over.
#ifndef COMMANDPACKETREADER_H
#define COMMANDPACKETREADER_H

#include <cstddef>
#include <cstdint>

#include "commandpacket.h"

class CCommandPacketReader {
public:
    // Places the cursor on the first command of the class, or at the end when
    // there is none. The packet and the name must outlive the reader (the name
    // is not copied).
    CCommandPacketReader(const CCommandPacket &packet, const char *className);

    // True when no command is left.
    bool AtEnd() const { return entry_.IsEnd(); }
    // The current command (the end entry when AtEnd).
    const CCommandEntry &GetEntry() const { return entry_; }
    // Moves to the next command of the class.
    void Next();

private:
    void Seek(bool selected);

    const CCommandPacket &packet_;
    const char *className_;
    CCommandEntry entry_;
};

// The commands of a section that only set members, as a table read by one
// function instead of a switch of copies. A row names the command and the
// member of T it sets: an integer, an unsigned word, a flag (any non-zero
// value stores 1) or a float multiplied by `scale` (the stored units of level
// data: distances × 10, degrees to radians, per-second rates / 60...).
template <class T> struct CommandField {
    std::uint32_t command;
    std::int32_t T::*int32Member;
    std::uint32_t T::*uint32Member;
    float T::*floatMember;
    float scale;
    bool flag;
};

template <class T> constexpr CommandField<T> Int32Field(std::uint32_t command, std::int32_t T::*member) {
    return {command, member, nullptr, nullptr, 1.0f, false};
}
template <class T> constexpr CommandField<T> FlagField(std::uint32_t command, std::int32_t T::*member) {
    return {command, member, nullptr, nullptr, 1.0f, true};
}
template <class T> constexpr CommandField<T> UInt32Field(std::uint32_t command, std::uint32_t T::*member) {
    return {command, nullptr, member, nullptr, 1.0f, false};
}
template <class T> constexpr CommandField<T> FloatField(std::uint32_t command, float T::*member, float scale = 1.0f) {
    return {command, nullptr, nullptr, member, scale, false};
}

// Sets the member of the entry's command from the entry's first value, when
// the table has the command and the value reads; true when the table has the
// command (read or not), false when the command is not in the table.
template <class T, std::size_t N>
bool ApplyCommandField(const CCommandEntry &entry, const CommandField<T> (&fields)[N], T *object) {
    for (const CommandField<T> &field : fields) {
        if (field.command != entry.GetCommand()) {
            continue;
        }
        if (field.int32Member) {
            std::int32_t value = 0;
            if (entry.GetInt32(&value)) {
                object->*field.int32Member = field.flag ? (value != 0 ? 1 : 0) : value;
            }
        } else if (field.uint32Member) {
            std::uint32_t value = 0;
            if (entry.GetUInt32(&value)) {
                object->*field.uint32Member = value;
            }
        } else if (field.floatMember) {
            float value = 0.0f;
            if (entry.GetFloat(&value)) {
                object->*field.floatMember = value * field.scale;
            }
        }
        return true;
    }
    return false;
}

#endif
