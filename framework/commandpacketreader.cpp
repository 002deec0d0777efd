/*
 * Walks a packet entry by entry. Seek does the filtering for both the constructor and Next, with a
 * flag that says whether the section being read matches.
 */
#include "commandpacketreader.h"

#include <cstring>

CCommandPacketReader::CCommandPacketReader(const CCommandPacket &packet, const char *className)
    : packet_(packet), className_(className), entry_(packet.EntryAt(0)) {
    Seek(false);
}

void CCommandPacketReader::Next() {
    if (entry_.IsEnd()) {
        return;
    }
    entry_ = packet_.EntryAt(packet_.OffsetOf(entry_) + entry_.GetSize());
    // Starts as selected because the cursor only rests on commands inside a matching section.
    Seek(true);
}

void CCommandPacketReader::Seek(bool selected) {
    while (!entry_.IsEnd()) {
        const std::uint32_t word = entry_.GetCommand();
        if (word == COMMAND_CLASS_MARKER) {
            const char *name = entry_.GetString();
            // A null on either side matches nothing.
            selected = name && className_ && std::strcmp(name, className_) == 0;
        } else if (word != COMMAND_INSTANCE_ID && word != COMMAND_SKIPPED && selected) {
            return;
        }
        entry_ = packet_.EntryAt(packet_.OffsetOf(entry_) + entry_.GetSize());
    }
}
