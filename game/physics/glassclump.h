// "GlassClump": breakable glass shaped by an authored model. The packet's
// first clump is the visible glass, drawn with the transparent objects; a
// second attached clump, when there is one, gives the shards.
#ifndef GLASSCLUMP_H
#define GLASSCLUMP_H

#include "commandhandler.h"
#include "glassclumpbody.h"

struct RzClumpModel;

class GlassClump : public CCommandHandler {
public:
    // The clump from the packet goes on the transparency list; the shard
    // model is the second attached "rzID_CLUMP" resource, else the clump.
    explicit GlassClump(const CCommandPacket &packet);
    // The body goes, then the clump.
    ~GlassClump() override;
    // "CSystemCommands" 1: the clump frame takes the matrix and the glass is
    // rebuilt there. "GlassClump": 0 on or off, 1 whole again (true only),
    // 2 the break sound names.
    void ApplyCommands(const CCommandPacket &packet) override;

    GlassClumpBody &Body() { return body_; }
    RzClumpModel *Clump() const { return clump_; }

private:
    RzClumpModel *clump_;
    GlassClumpBody body_;
};

#endif
