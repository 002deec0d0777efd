// "GlassClump": breakable glass shaped by an authored model. The packet's
// first clump is the visible glass, drawn with the transparent objects; a
// second attached clump, when there is one, gives the shards.
#ifndef GLASSCLUMP_H
#define GLASSCLUMP_H

#include <cstdint>

#include "commandhandler.h"
#include "glassclumpbody.h"

struct RzClumpModel;

// The "GlassClump" section.
enum GlassClumpCommand : std::uint32_t {
    GLASS_CLUMP_ACTIVE = 0,
    GLASS_CLUMP_REPAIR = 1,  // non-zero: whole again
    GLASS_CLUMP_BREAK_SOUNDS = 2,  // comma-separated sound names
};

class GlassClump : public CCommandHandler {
public:
    // The clump from the packet goes on the transparency list; the shard
    // model is the second attached "rzID_CLUMP" resource, else the clump.
    explicit GlassClump(const CCommandPacket &packet);
    // The body goes, then the clump.
    ~GlassClump() override;
    // "CSystemCommands" 1: the clump frame takes the matrix and the glass is
    // rebuilt there. Then the "GlassClump" section.
    void ApplyCommands(const CCommandPacket &packet) override;

    GlassClumpBody &Body() { return body_; }
    RzClumpModel *Clump() const { return clump_; }

private:
    RzClumpModel *clump_;
    GlassClumpBody body_;
};

#endif
