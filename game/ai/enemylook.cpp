// How an enemy looks: the shared tables of outfits, faces and hats built
// from the level's models, the rank's outfit put on a body, and a hat shot
// off the head falling as a prop of its own.
#include "enemybody.h"

#include <initializer_list>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "batextur.h"
#include "charactershadow.h"
#include "crc32table.h"
#include "crcname.h"
#include "enemyrank.h"
#include "fwlog.h"
#include "fysxsimplex.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "lodgeometry.h"
#include "plcore/bamatrix.h"
#include "resourcelist.h"
#include "scripttask.h"
#include "rzplodatm.h"
#include "rzpskin.h"
#include "shadowsystem.h"
#include "simplexmodel.h"

// Indexed by attachment number; the two null entries make SetAttachment refuse 0 and 1. The
// strings are hashed as they stand to find the body's atomics, so a changed spelling finds a
// different node or none.
const char *const EnemyAttachmentNodes[Cenemy1::kAttachmentCount] = {
    nullptr,     nullptr,    "hat",      "ammopouch", "chestradio", "backradio", "butttbag",
    "rightbag",  "leftbag",  "rightknif", "leftknif", "rightpistol", "leftpistol"};

// The position in this list is the variant number that a rank's outfit stores for the hat and that
// indexes the hat tables. Reordering it gives ranks other hats.
const char *const EnemyHatNames[kEnemyHatCount] = {
    "headwraper",   "iraqbarret", "iraqhelmet1",    "iraqhelmet2",    "iraqsmallhat",    "koreanbarret",
    "furhat",       "russianbarret", "panamahat",  "russianhelmet1", "russianhelmet2", "russiansmallhat"};

const char *const EnemyFaceNames[kEnemyFaceCount] = {"iraqfacea",   "iraqfaceb",   "iraqfacec",
                                                     "iraqmask",    "koreanfacea", "koreanfaceb",
                                                     "koreanfacec", "russianfacea", "russianfaceb"};

// Row numbers are the body values in a rank's outfit, so rows keep their places. A row whose
// detailed model is not in the level is skipped by EnemyLooksBuild, and SetBodyOutfit then falls
// back to the body model's own skin.
const EnemyOutfitDef EnemyOutfits[kEnemyOutfitCount] = {
    {"V001_run", "soldierbody3", nullptr, nullptr, 0},
    {"swatuniform0", "swatuniform3", "desertbody2", "iraqi_XBOX", 1},
    {"koreanUniform0", "koreanUniform3", "koreanbody2", "korean_XBOX", 1},
    {"russianUniform0", "russianUniform3", "russian", "russian_XBOX", 1},
    {"guardBody0", "guardBody3", nullptr, nullptr, 0},
    {"patrolBody0", "patrolBody3", nullptr, nullptr, 0},
    {"trooperBody0", "trooperBody3", nullptr, nullptr, 0},
    {"superForceBody0", "superForceBody3", nullptr, nullptr, 0},
    {"general", "general", "general", nullptr, 1},
    {"guardBody0", "guardBody3", "general", nullptr, 1},
    {"superForceII0", "superForceII3", "aforce4", nullptr, 0},
};

namespace {

constexpr int kLevels = RZP_LODATM_LEVELS;
// Used directly as an index into a record's geometries, so it must stay below kLevels.
constexpr int kDistantLevel = 9;
// Scales a hit's push down to a speed: a push of 100 along x adds only 1, against the fixed lift
// of 10, so the attachment mostly hops upward.
constexpr float kKnockPushScale = 0.01f;
constexpr float kKnockLift = 10.0f;
constexpr float kKnockSpin = 0.31415927f;  // a tenth of a half turn a second

// The tables: every geometry holds one reference; the hat models are the
// level's (not owned).
struct EnemyLooks {
    RzPolyGeometry *outfit[kEnemyOutfitCount][2];  // detailed, distant
    RzPolyGeometry *face[kEnemyFaceCount][kLevels];
    RzClumpModel *hat[kEnemyHatCount];
    RzPolyGeometry *hatGeometry[kEnemyHatCount][2];  // levels 0 and 9
    // What the body model itself wears, put back where a table lacks an
    // entry: its skin, its face and its hat.
    RzPolyGeometry *ownBody;
    RzPolyGeometry *ownFace;
    RzPolyGeometry *ownHat;
    RzNamedTexture *textures[kEnemyOutfitCount];  // one reference each
};
// All null until EnemyLooksBuild fills it, and again after EnemyLooksFree; a null entry means the
// level lacks that look.
EnemyLooks TheLooks = {};

std::int32_t LookNameId(const char *name) {
    return static_cast<std::int32_t>(CCrc32Table::Instance().HashString(name, 0));
}

// Whether atomics carry level-of-detail records (the plug-in is attached):
// without it an atomic draws one geometry, the detailed one.
bool HasLodRecords() { return RzDrawableAtomicExtensionOffset(RZP_LODATM_PLUGIN_ID) >= 0; }

// Takes the table's own reference and lets null through, so lookups can be chained without a
// check. EnemyLooksFree gives back each reference taken here.
RzPolyGeometry *Retained(RzPolyGeometry *geometry) {
    return geometry != nullptr ? RzPolyGeometryRetain(geometry) : nullptr;
}

RzDrawableAtomic *FindSkinned(RzDrawableAtomic *atomic, void *data) {
    RzDrawableAtomic **out = static_cast<RzDrawableAtomic **>(data);
    // The test on *out keeps the first match even though the callback goes on being called for
    // later atomics.
    if (*out == nullptr && atomic->geometry != nullptr && RzpSkinOfGeometry(atomic->geometry) != nullptr) {
        *out = atomic;
    }
    return atomic;
}

// Like FindSkinned but without asking for a skin, for the face and hat models.
RzDrawableAtomic *FindAny(RzDrawableAtomic *atomic, void *data) {
    RzDrawableAtomic **out = static_cast<RzDrawableAtomic **>(data);
    if (*out == nullptr && atomic->geometry != nullptr) {
        *out = atomic;
    }
    return atomic;
}

// A null clump gives null, so the result of a failed search by name can be passed straight in.
RzDrawableAtomic *SkinAtomicOf(RzClumpModel *clump) {
    RzDrawableAtomic *found = nullptr;
    if (clump != nullptr) {
        RzClumpModelEachAtomic(clump, FindSkinned, &found);
    }
    return found;
}

RzDrawableAtomic *AtomicOf(RzClumpModel *clump) {
    RzDrawableAtomic *found = nullptr;
    if (clump != nullptr) {
        RzClumpModelEachAtomic(clump, FindAny, &found);
    }
    return found;
}

RzDrawableAtomic *NamedAtomicOf(RzClumpModel *clump, const char *name) {
    RzDrawableAtomic *atomic = nullptr;
    if (clump == nullptr || !ClumpFindAtomicByCrcName(clump, LookNameId(name), &atomic)) {
        return nullptr;
    }
    return atomic;
}

// A level of an atomic: from its level-of-detail record when it has one,
// else its own geometry at level 0.
RzPolyGeometry *LevelOf(RzDrawableAtomic *atomic, int level) {
    if (atomic == nullptr) {
        return nullptr;
    }
    if (const RzpLodAtmRecord *record = HasLodRecords() ? RzpLodAtmGetRecord(atomic) : nullptr) {
        // The level is not range-checked here; callers pass 0 to kLevels - 1.
        if (record->geometries[level] != nullptr) {
            return record->geometries[level];
        }
    }
    // Without a record only level 0 exists. A plain hat model thus gives its own geometry for
    // level 0 and null for level 9, and PutLevels later clears that level.
    return level == 0 ? atomic->geometry : nullptr;
}

// Puts the levels on the atomic (null levels cleared) with the enemies'
// selector.
void PutLevels(RzDrawableAtomic *atomic, RzPolyGeometry *const *levels, const int *which, int count) {
    // Without a detailed geometry nothing is changed: the atomic keeps what it wears, distant
    // levels included.
    if (atomic == nullptr || levels[0] == nullptr) {
        return;
    }
    // Worn at once, not only from the next drawing on.
    RzDrawableAtomicUseGeometry(atomic, levels[0], 0);
    if (!HasLodRecords()) {
        return;
    }
    SetAtomicLodGeometry(atomic, levels[0], 0, EnemyLodSelect);
    for (int k = 0; k < count; ++k) {
        // Level 0 was set just above together with the selector. The other levels are written even
        // when null, so no level of the previous look stays behind.
        if (which[k] != 0) {
            RzpLodAtmSetGeometry(atomic, which[k], levels[k]);
        }
    }
}

// The outfit's texture on material `material` of the geometry, when it has
// that many.
void Dress(RzPolyGeometry *geometry, int material, RzNamedTexture *texture) {
    // The null test covers a missing distant model, the count test a model with fewer materials
    // than the outfit's row expects.
    if (geometry != nullptr && material < geometry->materials.count) {
        // This changes the material of the level's own geometry, not a copy, so whatever else
        // draws that geometry shows the texture too.
        RzSurfaceMaterialSetTexture(geometry->materials.materials[material], texture);
    }
}

void ShowAtomic(RzDrawableAtomic *atomic, bool shown) {
    if (shown) {
        atomic->object.object.flags |= RZ_ATOMIC_RENDER;
    } else {
        // The complement is computed as an int; the cast brings it back to the width of the flags,
        // leaving the other bits as they were.
        atomic->object.object.flags &= static_cast<RzUInt8>(~RZ_ATOMIC_RENDER);
    }
}

} // namespace

// Drops the old tables first, so it can be called again for another level. The level's models must
// be loaded by then, since everything is found by name; whatever is not found stays null.
void EnemyLooksBuild() {
    EnemyLooksFree();
    RzClumpModel *model = FindClumpResourceByName(kEnemyBodyModel);
    TheLooks.ownBody = Retained(LevelOf(SkinAtomicOf(model), 0));
    TheLooks.ownFace = Retained(LevelOf(NamedAtomicOf(model, kEnemyFaceNode), 0));
    TheLooks.ownHat = Retained(LevelOf(NamedAtomicOf(model, EnemyAttachmentNodes[ENEMY_ATTACHMENT_HAT]), 0));
    int outfits = 0;
    for (int k = 0; k < kEnemyOutfitCount; ++k) {
        const EnemyOutfitDef &def = EnemyOutfits[k];
        RzPolyGeometry *detailed = LevelOf(SkinAtomicOf(FindClumpResourceByName(def.detailed)), 0);
        RzPolyGeometry *distant = LevelOf(SkinAtomicOf(FindClumpResourceByName(def.distant)), 0);
        // The whole row stays null, even if the distant model was found: a distant geometry alone
        // could not be worn.
        if (detailed == nullptr) {
            continue;
        }
        ++outfits;
        TheLooks.outfit[k][0] = Retained(detailed);
        TheLooks.outfit[k][1] = Retained(distant);
        // A texture is loaded only when the row names one and the resource it needs, if any, is in
        // the level.
        const bool wanted = def.texture != nullptr &&
                            (def.needs == nullptr || FindResourceByName(def.needs, nullptr, nullptr, nullptr) != nullptr);
        // The loaded texture is stored as part of the test, so the reference is held for
        // EnemyLooksFree to release.
        if (wanted && (TheLooks.textures[k] = RzNamedTextureLoad(def.texture, nullptr)) != nullptr) {
            Dress(detailed, def.material, TheLooks.textures[k]);
            Dress(distant, def.material, TheLooks.textures[k]);
        }
    }
    int faces = 0;
    for (int k = 0; k < kEnemyFaceCount; ++k) {
        RzDrawableAtomic *atomic = AtomicOf(FindClumpResourceByName(EnemyFaceNames[k]));
        if (atomic == nullptr) {
            continue;
        }
        ++faces;
        for (int level = 0; level < kLevels; ++level) {
            TheLooks.face[k][level] = Retained(LevelOf(atomic, level));
        }
    }
    int hats = 0;
    for (int k = 0; k < kEnemyHatCount; ++k) {
        RzClumpModel *hat = FindClumpResourceByName(EnemyHatNames[k]);
        RzDrawableAtomic *atomic = AtomicOf(hat);
        if (atomic == nullptr) {
            continue;
        }
        ++hats;
        // Borrowed from the level and kept as the source of the falling copy; only the geometries
        // below are retained.
        TheLooks.hat[k] = hat;
        TheLooks.hatGeometry[k][0] = Retained(LevelOf(atomic, 0));
        TheLooks.hatGeometry[k][1] = Retained(LevelOf(atomic, kDistantLevel));
    }
    // Without the body model the counts are not logged.
    if (model != nullptr) {
        LogPrintf(LOG_INFO, "Cenemy1: %d of %d outfits, %d of %d faces, %d of %d hats in the level", outfits,
                  kEnemyOutfitCount, faces, kEnemyFaceCount, hats, kEnemyHatCount);
    }
}

void EnemyLooksFree() {
    for (auto &levels : TheLooks.outfit) {
        for (RzPolyGeometry *&g : levels) {
            RzPolyGeometryRelease(g);
        }
    }
    for (auto &levels : TheLooks.face) {
        for (RzPolyGeometry *&g : levels) {
            RzPolyGeometryRelease(g);
        }
    }
    for (auto &levels : TheLooks.hatGeometry) {
        for (RzPolyGeometry *&g : levels) {
            RzPolyGeometryRelease(g);
        }
    }
    // These are copies of the pointers, so the fields still hold the released addresses until the
    // reset at the end.
    for (RzPolyGeometry *g : {TheLooks.ownBody, TheLooks.ownFace, TheLooks.ownHat}) {
        RzPolyGeometryRelease(g);
    }
    for (RzNamedTexture *texture : TheLooks.textures) {
        if (texture != nullptr) {
            RzNamedTextureRelease(texture);
        }
    }
    // Without this reset a second call, such as the one opening EnemyLooksBuild, would release the
    // same references again.
    TheLooks = EnemyLooks{};
}

// Only levels 0 and 9 are stored for outfits; any other level gives null. The result is the
// table's reference, not a new one for the caller.
RzPolyGeometry *EnemyOutfitGeometry(int outfit, int level) {
    if (outfit < 0 || outfit >= kEnemyOutfitCount) {
        return nullptr;
    }
    return level == 0 ? TheLooks.outfit[outfit][0] : level == kDistantLevel ? TheLooks.outfit[outfit][1] : nullptr;
}

RzPolyGeometry *EnemyFaceGeometry(int face, int level) {
    return face >= 0 && face < kEnemyFaceCount && level >= 0 && level < kLevels ? TheLooks.face[face][level] : nullptr;
}

RzClumpModel *EnemyHatModel(int variant) {
    return variant >= 0 && variant < kEnemyHatCount ? TheLooks.hat[variant] : nullptr;
}

// The selector PutLevels installs. The distant geometry is drawn only during the shadow pass and
// only where the atomic has one; otherwise level 0 is used, so a hat without level 9 casts its
// shadow from the detailed geometry.
std::int32_t EnemyLodSelect(RzDrawableAtomic *atomic) {
    const RzpLodAtmRecord *record = HasLodRecords() ? RzpLodAtmGetRecord(atomic) : nullptr;
    return Shadows().ShadowPassActive && record != nullptr && record->geometries[kDistantLevel] != nullptr
               ? kDistantLevel
               : 0;
}

RzDrawableAtomic *EnemyBodySkinAtomic(const EnemyBodySlot *slot) {
    return slot != nullptr ? SkinAtomicOf(slot->clump) : nullptr;
}

RzDrawableAtomic *EnemyBodyNamedAtomic(const EnemyBodySlot *slot, const char *name) {
    return slot != nullptr && name != nullptr ? NamedAtomicOf(slot->clump, name) : nullptr;
}

void EnemyBodySetShadowMode(EnemyBodySlot *slot, std::int32_t mode) {
    if (slot != nullptr && slot->shadow != nullptr) {
        slot->shadow->SetMode(mode);
    }
}

void Cenemy1::ApplyOutfit() {
    // Needs an attached body to dress; a private body keeps its own look.
    if (bodySlot == nullptr || privateBody) {
        return;
    }
    const std::int8_t *bytes = EnemyRankOutfit(rank);
    for (int k = 0; k < kAttachmentCount; ++k) {
        // The bytes are signed: a negative value hides an attachment and leaves the body's skin
        // unchanged.
        outfit[k] = bytes[k];
    }
    SetBodyOutfit(outfit[ENEMY_OUTFIT_BODY]);
    SetFace(outfit[ENEMY_OUTFIT_FACE]);
    SetAttachment(ENEMY_ATTACHMENT_HAT, outfit[ENEMY_OUTFIT_HAT], true);
    // Number 3 is the ammo pouch. It is set on its own because the loop below starts after the
    // chest radio.
    SetAttachment(3, outfit[3], false);
    // The chest radio keeps what the body model shows.
    for (int k = ENEMY_ATTACHMENT_CHEST_RADIO + 1; k < kAttachmentCount; ++k) {
        SetAttachment(k, outfit[k], false);
    }
}

void Cenemy1::SetBodyOutfit(std::int32_t wanted) {
    // Out of range leaves the skin as it is, unlike SetFace, which turns such a value into face 0.
    if (wanted < 0 || wanted >= kEnemyOutfitCount) {
        return;
    }
    RzDrawableAtomic *atomic = EnemyBodySkinAtomic(bodySlot);
    RzPolyGeometry *levels[2] = {TheLooks.outfit[wanted][0], TheLooks.outfit[wanted][1]};
    if (levels[0] == nullptr) {
        levels[0] = TheLooks.ownBody;
        // The own skin has no distant geometry in the tables; null makes PutLevels clear the one a
        // former outfit may have left.
        levels[1] = nullptr;
    }
    const int which[2] = {0, kDistantLevel};
    PutLevels(atomic, levels, which, 2);
}

void Cenemy1::SetFace(std::int32_t wanted) {
    if (wanted < 0 || wanted >= kEnemyFaceCount) {
        wanted = 0;
    }
    RzPolyGeometry *levels[kLevels] = {};
    int which[kLevels];
    for (int level = 0; level < kLevels; ++level) {
        levels[level] = TheLooks.face[wanted][level];
        which[level] = level;
    }
    if (levels[0] == nullptr) {
        levels[0] = TheLooks.ownFace;
        // The own face is held at level 0 only, so the other levels are cleared rather than mixed
        // with another face.
        for (int level = 1; level < kLevels; ++level) {
            levels[level] = nullptr;
        }
    }
    PutLevels(EnemyBodyNamedAtomic(bodySlot, kEnemyFaceNode), levels, which, kLevels);
}

void Cenemy1::SetAttachment(int index, std::int32_t variant, bool hatTable) {
    if (index < 0 || index >= kAttachmentCount || EnemyAttachmentNodes[index] == nullptr) {
        return;
    }
    // An attachment once knocked off stays hidden however often the outfit is applied again. The
    // flag is set before the atomic is looked up, so it holds even when the body lacks the node.
    attachmentShown[index] = variant >= 0 && !attachmentKnockedOff[index];
    RzDrawableAtomic *atomic = EnemyBodyNamedAtomic(bodySlot, EnemyAttachmentNodes[index]);
    if (atomic == nullptr) {
        return;
    }
    ShowAtomic(atomic, attachmentShown[index]);
    // For anything but a hat only the sign of the variant counts: the body's own geometry is shown
    // or hidden, never exchanged.
    if (!hatTable || variant < 0) {
        return;
    }
    RzClumpModel *hat = EnemyHatModel(variant);
    // KnockOffAttachment makes its falling copy from this model. A hat missing from the level
    // leaves null here, so the own hat worn instead cannot be knocked off.
    attachmentModel[index] = hat;
    // EnemyHatModel returns a model only for a valid variant, so the tables are not indexed out of
    // range.
    RzPolyGeometry *levels[2] = {hat != nullptr ? TheLooks.hatGeometry[variant][0] : TheLooks.ownHat,
                                 hat != nullptr ? TheLooks.hatGeometry[variant][1] : nullptr};
    const int which[2] = {0, kDistantLevel};
    PutLevels(atomic, levels, which, 2);
}

// Returns 1 when the attachment came off or its fall was put off to the tick, 0 when nothing was
// there to knock off or a fall is already waiting.
int Cenemy1::KnockOffAttachment(int index, const Vector3 *push) {
    if (index < 0 || index >= kAttachmentCount || !attachmentShown[index] || attachmentModel[index] == nullptr) {
        return 0;
    }
    RzDrawableAtomic *atomic = EnemyBodyNamedAtomic(bodySlot, EnemyAttachmentNodes[index]);
    RzFrame *frame = atomic != nullptr ? RzDrawableAtomicFrame(atomic) : nullptr;
    if (frame == nullptr) {
        return 0;
    }
    // A hit from a shooter's script task: the falling copy, a body of its
    // own, is made by the main program at this enemy's next tick, not on
    // that task's small stack.
    if (TaskCurrent() != 0) {
        const std::uint32_t bit = 1u << index;
        // The first hit wins: until the waiting fall is carried out, further hits from tasks
        // neither replace its push nor count as knocking it off.
        if ((knockPending & bit) != 0) {
            return 0;
        }
        knockPending |= bit;
        // Stored by value, so the fall does not depend on the caller's vector still existing at
        // the next tick.
        knockPush[index] = push != nullptr ? *push : Vector3{0.0f, 0.0f, 0.0f};
        return 1;
    }
    // Cleared before the fall is made, so a waiting request is not carried out twice.
    knockPending &= ~(1u << index);
    // Where the attachment sits, upright.
    RzAffineMatrix placed;
    RzAffineMatrixSetIdentity(&placed);
    // Only the position is taken over; the rotation stays the identity whatever way the head was
    // turned.
    placed.pos = RzFrameWorldMatrix(frame)->pos;
    SimplexModel *fallen = new (std::nothrow) SimplexModel();
    if (fallen != nullptr && fallen->Create(attachmentModel[index])) {
        fallen->PlaceAt(&placed);
        const Vector3 zero = {0.0f, 0.0f, 0.0f};
        const Vector3 &p = push != nullptr ? *push : zero;
        // A push of (100, 0, 0) gives (1, 10, 0); without a push the attachment goes straight up
        // at 10.
        const Vector3 velocity = {p.x * kKnockPushScale, p.y * kKnockPushScale + kKnockLift, p.z * kKnockPushScale};
        const float a = RandomRange(-kKnockSpin, kKnockSpin);
        const float b = RandomRange(-kKnockSpin, kKnockSpin);
        // It tumbles about x and z by up to about 0.314 either way and never turns about the
        // vertical.
        const Vector3 spin = {b, 0.0f, a};
        fallen->body->SetVelocity(&velocity);
        fallen->body->SetSpin(&spin);
        fallen->Activate();
        // From here the enemy owns the copy, until FreeFallenAttachments destroys it.
        fallenAttachment[index] = fallen;
    } else {
        // A model that cannot move as a body falls as nothing.
        if (fallen != nullptr) {
            // Creation may have failed midway, so the model is destroyed before it is deleted, as
            // in FreeFallenAttachments.
            fallen->Destroy();
            delete fallen;
        }
        LogPrintf(LOG_WARNING, "Cenemy1: the knocked-off \"%s\" cannot fall (no simplex data); it vanishes",
                  EnemyAttachmentNodes[index]);
    }
    // Done whether or not a copy falls: the worn one disappears either way, and the second flag
    // keeps SetAttachment from showing it again.
    attachmentShown[index] = false;
    attachmentKnockedOff[index] = true;
    ShowAtomic(atomic, false);
    return 1;
}

void Cenemy1::FreeFallenAttachments() {
    for (SimplexModel *&fallen : fallenAttachment) {
        if (fallen != nullptr) {
            fallen->Destroy();
            delete fallen;
            // The slot is nulled through the reference, so a repeated call does not delete the
            // same model twice.
            fallen = nullptr;
        }
    }
}
