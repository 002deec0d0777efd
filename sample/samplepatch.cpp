// The reach's banner (samplepatch.h). In its own frame the banner stands
// on y = 0, its width along z, billowing towards −x. The sail is a grid of
// 4 rows by 7 columns of control points: two quad patches sharing the
// middle column, their outer edges straight and their inner rows pushed
// out. The pennant's base row is the sail's top row at every other column
// (both are the same straight line, so the two meet without a gap), and its
// one inner point billows too. Every patch is there twice, once for each
// side.
#include "samplepatch.h"

#include "bageomet.h"
#include "fxclump.h"
#include "fxpatch.h"
#include "samplelocomotion.h"

namespace sample {

namespace {

const float kWidth = 14.0f;
const float kFoot = 1.0f;
const float kTop = 11.0f;
const float kPeak = 17.0f;
const float kSailBillow = 4.0f;
const float kPennantBillow = 1.5f;

const int kRows = 4;
const int kColumns = 7;

RzUInt16 SailPoint(int row, int column) { return static_cast<RzUInt16>(kColumns * row + column); }

// A control point of the banner, with its colour and its texture
// coordinates: u across from +z to −z, v down from the tip to the foot.
void AddPoint(rzfix::PatchFixture &f, const RzV3d &p, RzRGBA colour) {
    f.positions.push_back(p);
    f.prelit.push_back(colour);
    f.texCoords.push_back({0.5f - p.z / kWidth, (kPeak - p.y) / (kPeak - kFoot)});
}

rzfix::PatchFixture Banner() {
    static const RzRGBA kRowColours[kRows] = {
        {20, 90, 150, 255}, {40, 140, 190, 255}, {90, 190, 220, 255}, {170, 230, 240, 255}};
    rzfix::PatchFixture f;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const bool inner = (r == 1 || r == 2) && c > 0 && c < kColumns - 1;
            AddPoint(f,
                     {inner ? -kSailBillow : 0.0f, kFoot + (kTop - kFoot) * static_cast<float>(r) / 3.0f,
                      0.5f * kWidth - kWidth * static_cast<float>(c) / 6.0f},
                     kRowColours[r]);
        }
    }
    // The banner is untextured; its texture coordinates are what tells the
    // tessellation the pennant is a triangle patch: u is not 0 at a
    // triangle patch's second row's second point, and is 0 there on each
    // quad patch (a quad patch's vertices take theirs from its corners).
    f.texCoords[SailPoint(1, 1)].u = 0.0f;
    f.texCoords[SailPoint(1, 4)].u = 0.0f;

    // The pennant's own points, rows 1 to 3 of the triangle (row 0 is the
    // sail's top row): on the flat triangle from the top edge to the tip,
    // the middle one pushed out.
    static const RzRGBA kPennantColours[3] = {{230, 150, 40, 255}, {230, 100, 30, 255}, {220, 40, 20, 255}};
    const RzUInt16 first = static_cast<RzUInt16>(f.positions.size());
    for (int r = 1; r <= 3; ++r) {
        for (int c = 0; r + c <= 3; ++c) {
            const float z = 0.5f * kWidth - kWidth * static_cast<float>(c) / 3.0f - kWidth * static_cast<float>(r) / 6.0f;
            const bool inner = r == 1 && c == 1;
            AddPoint(f, {inner ? -kPennantBillow : 0.0f, kTop + (kPeak - kTop) * static_cast<float>(r) / 3.0f, z},
                     kPennantColours[r - 1]);
        }
    }

    rzfix::PatchFixture::Material cloth;
    for (int left = 0; left < kColumns - 1; left += 3) {
        std::vector<RzUInt16> quad;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < 4; ++c) quad.push_back(SailPoint(r, left + c));
        }
        cloth.patches.push_back(quad);
    }
    std::vector<RzUInt16> pennant = {SailPoint(3, 0), SailPoint(3, 2), SailPoint(3, 4), SailPoint(3, 6)};
    for (RzUInt16 k = 0; k < 6; ++k) pennant.push_back(static_cast<RzUInt16>(first + k));
    cloth.patches.push_back(pennant);

    // The back: each patch again over the same points with its two
    // parameters swapped, which turns its faces round, so that the banner
    // shows from behind too where the world render culls back faces. A
    // swapped patch keeps its second row's second point, so its texture
    // coordinates still tell its kind.
    const std::size_t front = cloth.patches.size();
    for (std::size_t k = 0; k < front; ++k) {
        const std::vector<RzUInt16> &patch = cloth.patches[k];
        std::vector<RzUInt16> back;
        if (patch.size() == 16) {
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) back.push_back(patch[static_cast<std::size_t>(4 * c + r)]);
            }
        } else {
            static const int kRowStart[4] = {0, 4, 7, 9};
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; r + c <= 3; ++c) back.push_back(patch[static_cast<std::size_t>(kRowStart[c] + r)]);
            }
        }
        cloth.patches.push_back(back);
    }
    f.materials.push_back(cloth);
    return f;
}

} // namespace

const float kReachBanner[3] = {118.0f, kCourseGround, kCourseZ + 132.0f};

Bytes PatchBannerClump() {
    RzPolyGeometry *geometry = rzfix::PatchGeometry(Banner());
    if (!geometry) {
        return {};
    }
    Bytes bytes = rzfix::ClumpChunk(rzfix::SingleAtomicClump(geometry));
    RzPolyGeometryRelease(geometry);
    return bytes;
}

bool AddPatchBanner(LevelWriter &level, std::int32_t id) {
    const Bytes banner = PatchBannerClump();
    if (banner.empty()) {
        return false;
    }
    level.Embedded("reach-banner", "reach-banner", "rzID_CLUMP", banner);
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(id)
                           .Class("CSystemCommands")
                           .Text(0, "reach-banner")
                           .Raw(1, Placement(kReachBanner))
                           .Finish());
    return true;
}

} // namespace sample
