// The cursor over the commands of one class in a command packet: every
// section headed by a class marker equal to the class name (case-sensitive)
// is visited in packet order; sections of other classes, instance-id and
// skipped entries, and commands before the first class marker are passed
// over.
#ifndef COMMANDPACKETREADER_H
#define COMMANDPACKETREADER_H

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

#endif
