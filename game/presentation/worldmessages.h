// The game events of the world render that any module sends: the
// transparency list's adds and removes, the screen-effect switch, and the
// background and fog colour requests. WorldMessagesInit resolves the ids once
// (modules that send them call it first); 0 before.
#ifndef WORLDMESSAGES_H
#define WORLDMESSAGES_H

#include <cstdint>

extern std::uint32_t AddClumpToTransListId;                // data: clump
extern std::uint32_t AddAtomicToTransListId;               // data: atomic
extern std::uint32_t RemoveClumpFromTransListId;           // data: clump
extern std::uint32_t RemoveAtomicFromTransListId;          // data: atomic
extern std::uint32_t AddTransparentNodeToTransListId;      // data: TransNode (copied)
extern std::uint32_t RemoveTransparentNodeFromTransListId; // data: the node's object
extern std::uint32_t ScreenEfxRenderOffId;                 // "iMsgScreenEfxRenderOff"
extern std::uint32_t ScreenEfxRenderOnId;                  // "iMsgScreenEfxRenderOn"
extern std::uint32_t GetBackgroundColorId;                 // data: out 4 bytes r, g, b, a
extern std::uint32_t SetBackgroundColorId;                 // data: 4 bytes, or null for the default
extern std::uint32_t GetFogColorId;                        // data: out 32-bit 0xAARRGGBB
extern std::uint32_t SetFogColorId;                        // data: 32-bit, or null for the default

// Resolves the twelve ids (only the first call computes them).
void WorldMessagesInit();

#endif
