// The reach's banner: a model whose geometry is made of cubic Bezier
// patches, two quad patches side by side billowing towards the course and a
// triangle patch standing on them as a pennant, so the patch plug-in
// tessellates it as it is drawn; each patch twice, facing either way, so
// that it shows from both sides. Prelit (from a deep blue foot to a pale
// top, the pennant orange to a red tip) and untextured.
#ifndef SAMPLEPATCH_H
#define SAMPLEPATCH_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// The middle of the banner's foot (level coordinates, on the reach's
// ground, between the plate and the teleporter's corner); it faces −x, the
// course.
extern const float kReachBanner[3];

// The banner's clump chunk (one atomic on a root frame); empty when the
// patch plug-in is not attached or a writer failed.
Bytes PatchBannerClump();

// The banner's model "reach-banner" and a CEntity of the id showing it at
// kReachBanner. False when the model could not be made.
bool AddPatchBanner(LevelWriter &level, std::int32_t id);

} // namespace sample

#endif
