// The game events of the world render that any module sends: the
// transparency list's adds and removes, the screen-effect switch, and the
// background and fog colour requests. WorldMessagesInit resolves the ids once
// (modules that send them call it first); 0 before. The ids hold for the
// whole program.
#ifndef WORLDMESSAGES_H
#define WORLDMESSAGES_H

#include <cstdint>

struct WorldMessageIds {
    std::uint32_t addClumpToTransList;                // data: clump
    std::uint32_t addAtomicToTransList;               // data: atomic
    std::uint32_t removeClumpFromTransList;           // data: clump
    std::uint32_t removeAtomicFromTransList;          // data: atomic
    std::uint32_t addTransparentNodeToTransList;      // data: TransNode (copied)
    std::uint32_t removeTransparentNodeFromTransList; // data: the node's object
    std::uint32_t screenEfxRenderOff;                 // "iMsgScreenEfxRenderOff"
    std::uint32_t screenEfxRenderOn;                  // "iMsgScreenEfxRenderOn"
    std::uint32_t getBackgroundColor;                 // data: out 4 bytes r, g, b, a
    std::uint32_t setBackgroundColor;                 // data: 4 bytes, or null for the default
    std::uint32_t getFogColor;                        // data: out 32-bit 0xAARRGGBB
    std::uint32_t setFogColor;                        // data: 32-bit, or null for the default
};
// The one instance.
WorldMessageIds &WorldMessages();

// Resolves the twelve ids (only the first call computes them).
void WorldMessagesInit();

#endif
