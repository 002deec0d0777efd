// Writes the starting inputs of every fuzz target into <directory>/<target>/,
// with the engine's own writers, the test fixture writers and the sample
// content's writers (level streams, stream files), at build time.
// Usage: fuzzseeds <directory>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plcore/bastream.h"
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "binkmovie.h"
#include "baimage.h"
#include "driver/common/ddsfile.h"
#include "bamateri.h"
#include "bamatlst.h"
#include "babintex.h"
#include "batextur.h"
#include "plcore/bastream.h"
#include "brush.h"
#include "font.h"
#include "fuzzsupport.h"
#include "fwsettings.h"
#include "fxgametexdict.h"
#include "fxanim.h"
#include "fxclump.h"
#include "fxmaestro.h"
#include "fxpath.h"
#include "fxsoundbank.h"
#include "fxworld.h"
#include "levelwriter.h"
#include "lssettings.h"
#include "path.h"
#include "plcore/babinmtx.h"
#include "plcore/batkbin.h"
#include "plcore/babinary.h"
#include "plcore/rzstring.h"
#include "rzfixtures.h"
#include "rztanim.h"
#include "rztbmp.h"
#include "rztestsupport.h"
#include "rztpng.h"
#include "rztras.h"
#include "rzwldids.h"
#include "rzpcollis.h"
#include "rzpdmorph.h"
#include "rzphanim.h"
#include "rzplightmap.h"
#include "rzplodatm.h"
#include "rzpmatfx.h"
#include "rzpmorph.h"
#include "rzppatch.h"
#include "rzpptank.h"
#include "rzppvs.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "samplepatch.h"
#include "samplestreams.h"
#include "samplevoices.h"
#include "stdkey.h"

using rzfix::Body;
using rzfix::Bytes;

namespace {

// The folder that Seed puts every target's directory under. main sets it from the command line
// before the first seed is written; it may be a relative path, so the current directory matters
// whenever Seed runs.
std::string root;

// Ends the whole program with status 1, so code after a failed check may use the pointer it tested
// without another branch. Nothing is cleaned up, and seeds already written stay on disk.
[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "fuzzseeds: %s\n", what.c_str());
    std::exit(1);
}

// Writes one file named root/target/name, replacing a file of that name. An empty byte vector
// passes the checks below and gives an empty file, so a caller to whom empty means failure has to
// test for it first.
void Seed(const std::string &target, const std::string &name, const Bytes &bytes) {
    const std::string dir = root + "/" + target;
    // The result is ignored because the directory usually exists from an earlier seed of the same
    // target. A directory that could not be made shows up as a failed open below.
    mkdir(dir.c_str(), 0777);
    const std::string path = dir + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    // The three tests run in this order: the file must be open before it is written, and the close
    // is checked too because buffered bytes may reach the disk only then.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        Fail("cannot write " + path);
    }
}

// Stores the characters as they are: no terminator is added and line ends are not converted, so
// the \r\n and \n in the texts below reach the target unchanged.
void SeedText(const std::string &target, const std::string &name, const std::string &text) {
    Seed(target, name, Bytes(text.begin(), text.end()));
}

// Puts a selector byte before the data, for targets that take their first byte as a choice. For
// example, Prefixed(1, {5, 6}) gives {1, 5, 6}, and the matrix target then reads 5, 6 as its
// stream and bit 0 of the 1 as the way to read it.
Bytes Prefixed(RzUInt8 first, const Bytes &rest) {
    Bytes bytes{first};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// ---------------------------------------------------------------------------
// Models

// A geometry of the vertices and triangles with the flags' arrays filled, a
// material array of `materials` materials (the first textured) and, with
// more than one morph target, the extra targets.
RzPolyGeometry *MakeGeometry(RzInt32 vertices, RzInt32 triangles, RzUInt32 flags, RzInt32 materials,
                             RzInt32 morphTargets) {
    // The arrays filled below exist according to the flags, so each loop tests its pointer in the
    // loop condition and a missing array is passed over. The caller owns the result and has to
    // release it.
    RzPolyGeometry *g = RzPolyGeometryNew(vertices, triangles, flags);
    if (g == nullptr) {
        Fail("geometry");
    }
    // A new geometry is taken to have one morph target, so the number asked for includes it: 2
    // adds one more, and 1 adds none.
    if (morphTargets > 1) {
        RzMorphShapeAdd(g, morphTargets - 1);
    }
    for (RzInt32 m = 0; m < g->morphTargetCount; ++m) {
        RzMorphShape *t = &g->morphTargets[m];
        for (RzInt32 i = 0; t->positions != nullptr && i < vertices; ++i) {
            // Vertices lie in rows of three, and each morph target is shifted by one in x and a
            // half in z so that the targets differ. Vertex 4 of target 1 is at (4 % 3 + 1, 4 / 3,
            // 0.5) = (2, 1, 0.5).
            t->positions[i] = RzV3d{static_cast<RzReal>(i % 3 + m), static_cast<RzReal>(i / 3), 0.5f * m};
            if (t->normals != nullptr) {
                t->normals[i] = RzV3d{0.0f, 1.0f, 0.0f};
            }
        }
        // The sphere is computed from the positions, so this has to follow the loop that sets
        // them.
        RzMorphShapeComputeSphere(t, &t->sphere);
    }
    for (RzInt32 i = 0; g->prelit != nullptr && i < vertices; ++i) {
        g->prelit[i] = RzRGBA{static_cast<RzUInt8>(i), 2, 3, 4};
    }
    for (RzInt32 s = 0; s < g->texCoordSetCount; ++s) {
        for (RzInt32 i = 0; i < vertices; ++i) {
            g->texCoords[s][i] = RzTexCoords{static_cast<RzReal>(s), static_cast<RzReal>(i)};
        }
    }
    // Each material's red is its index, which tells the materials of one geometry apart in the
    // written chunk.
    for (RzInt32 k = 0; k < materials; ++k) {
        RzSurfaceMaterial *material = RzSurfaceMaterialNew();
        material->colour.red = static_cast<RzUInt8>(k);
        if (k == 0) {
            RzNamedTexture *texture = RzNamedTextureNew(nullptr);
            RzNamedTextureSetName(texture, "stone");
            RzSurfaceMaterialSetTexture(material, texture);
            // The material keeps the texture after this, so the reference taken at creation is
            // given back here.
            RzNamedTextureRelease(texture);
        }
        RzMaterialArrayAppend(&g->materials, material);
        // The array holds the material from here on; SeedModels still reads materials[0] of a
        // geometry long after this release. Without the release the material would outlive its
        // geometry.
        RzSurfaceMaterialRelease(material);
    }
    for (RzInt32 i = 0; g->triangles != nullptr && i < triangles; ++i) {
        // Triangle i takes the vertices i, i + 1 and i + 2, so neighbours share two corners as in
        // a strip. The modulo keeps each corner below the vertex count: with 4 vertices, a
        // triangle 2 would be 2, 3, 0.
        RzPolyTriangleSetCorners(g, &g->triangles[i], static_cast<RzUInt16>(i % vertices),
                                 static_cast<RzUInt16>((i + 1) % vertices), static_cast<RzUInt16>((i + 2) % vertices));
        // Materials are dealt out in turn, so 4 triangles on 2 materials get 0, 1, 0, 1. The test
        // for zero materials also keeps the modulo from dividing by zero.
        g->triangles[i].materialIndex = materials > 0 ? static_cast<RzUInt16>(i % materials) : RZ_TRIANGLE_NO_MATERIAL;
    }
    // Editing is closed once the vertices, materials and triangles are all in place; the geometry
    // is handed out only after that.
    if (RzPolyGeometryCloseEdit(g) == nullptr) {
        Fail("geometry edit");
    }
    return g;
}

// Every plug-in with model data: a sub-chunk of each, with a small body of
// counts and values the fuzzer grows into each plug-in's own format.
std::vector<rzfix::SubChunk> PluginSubChunks(const std::vector<RzUInt32> &ids) {
    std::vector<rzfix::SubChunk> subChunks;
    for (RzUInt32 id : ids) {
        // Eight fields of 4 bytes make a body of 32 bytes, the same for every id, so a sub-chunk
        // with its 12-byte header takes 44 bytes.
        subChunks.push_back({id, Body().u32(1).u32(1).u32(0).u32(2).f32(1.0f).f32(0.5f).u32(0).u32(0).bytes});
    }
    return subChunks;
}

// These lists name the plug-ins to write for each kind of object. SeedModels uses them inside
// whole model chunks and SeedExtensions for extension chunks on their own, so an id added here
// reaches the seeds of both.
const std::vector<RzUInt32> kGeometryPlugins = {RZP_SKIN_PLUGIN_ID,   RZP_MORPH_PLUGIN_ID, RZP_DMORPH_PLUGIN_ID,
                                                RZP_COLLIS_PLUGIN_ID, RZP_PATCH_PLUGIN_ID, RZP_USERDATA_PLUGIN_ID};
const std::vector<RzUInt32> kAtomicPlugins = {RZP_SKIN_PLUGIN_ID,     RZP_MATFX_PLUGIN_ID, RZP_LODATM_PLUGIN_ID,
                                              RZP_LIGHTMAP_PLUGIN_ID, RZP_PATCH_PLUGIN_ID, RZP_PTANK_PLUGIN_ID};
const std::vector<RzUInt32> kWorldPlugins = {RZP_COLLIS_PLUGIN_ID, RZP_MATFX_PLUGIN_ID, RZP_PVS_PLUGIN_ID,
                                             RZP_LIGHTMAP_PLUGIN_ID, RZP_USERDATA_PLUGIN_ID};
const std::vector<RzUInt32> kFramePlugins = {RZP_HANIM_PLUGIN_ID, RZP_USERDATA_PLUGIN_ID};
const std::vector<RzUInt32> kMaterialPlugins = {RZP_MATFX_PLUGIN_ID, RZP_USERDATA_PLUGIN_ID};

// The chunk with the sub-chunks appended to its own (last) extension chunk;
// the lengths of both are adjusted.
Bytes WithExtensions(const Bytes &chunk, const std::vector<rzfix::SubChunk> &subChunks) {
    // The sub-chunks are joined into one run of bytes first, so that a single insertion and a
    // single growth value serve them all.
    Bytes extra;
    for (const rzfix::SubChunk &sub : subChunks) {
        const Bytes one = rzfix::Chunk(sub.type, sub.body);
        extra.insert(extra.end(), one.begin(), one.end());
    }
    std::size_t extension = 0;
    // Walks the direct children of the outer chunk: it starts behind the outer header and steps
    // over each child's header and body without entering it. Extension chunks nested deeper, such
    // as those of a material list's materials, are therefore not found.
    for (std::size_t at = RZ_CHUNK_HEADER_SIZE; at + RZ_CHUNK_HEADER_SIZE <= chunk.size();) {
        if (RzLoadLE32(&chunk[at]) == rzID_EXTENSION) {
            // Overwritten on each match, which leaves the last extension among the children. An
            // earlier one would belong to something else.
            extension = at;
        }
        at += RZ_CHUNK_HEADER_SIZE + RzLoadLE32(&chunk[at + 4]);
    }
    // Offset 0 is the outer chunk's own header, so no child can start there and 0 can mean that
    // none was found.
    if (extension == 0) {
        Fail("no extension chunk");
    }
    Bytes out = chunk;
    // The end of the extension's present body, so what it already holds stays in front. With a
    // 20-byte struct body, the extension starts at 12 + 12 + 20 = 44 and, if empty, ends at 56.
    const std::size_t end = extension + RZ_CHUNK_HEADER_SIZE + RzLoadLE32(&chunk[extension + 4]);
    out.insert(out.begin() + static_cast<long>(end), extra.begin(), extra.end());
    const RzUInt32 grow = static_cast<RzUInt32>(extra.size());
    // Only the outer chunk and the extension enclose the inserted bytes, so only their length
    // words, 4 bytes into each header, grow. In the example above, one 44-byte sub-chunk takes the
    // outer length from 44 to 88 and the extension's from 0 to 44.
    RzStoreLE32(&out[4], RzLoadLE32(&out[4]) + grow);
    RzStoreLE32(&out[extension + 4], RzLoadLE32(&out[extension + 4]) + grow);
    return out;
}

void SeedModels() {
    // The three geometries are shared by the geometry, atomic, clump and material seeds. The
    // fixtures hold plain pointers to them, so they are released only after the last chunk that
    // uses them is written.
    RzPolyGeometry *plain = MakeGeometry(4, 2, RZ_GEOMETRY_POSITIONS, 1, 1);
    RzPolyGeometry *rich = MakeGeometry(
        6, 4, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED, 2, 2);
    RzPolyGeometry *strip = MakeGeometry(5, 3, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_TRISTRIP, 1, 1);
    Seed("geometry", "plain", rzfix::GeometryChunk(plain));
    Seed("geometry", "rich", rzfix::GeometryChunk(rich));
    Seed("geometry", "strip", rzfix::GeometryChunk(strip));
    Seed("geometry", "plugins", WithExtensions(rzfix::GeometryChunk(rich), PluginSubChunks(kGeometryPlugins)));

    rzfix::AtomicFixture atomic;
    atomic.inlineGeometry = rich;
    Seed("atomic", "inline", rzfix::AtomicChunk(atomic));
    // The fixture is changed in place, so this second atomic still carries the inline geometry of
    // the first and differs only in its extensions. The light, clump and camera seeds are varied
    // in the same way.
    atomic.extensions = PluginSubChunks(kAtomicPlugins);
    Seed("atomic", "plugins", rzfix::AtomicChunk(atomic));
    rzfix::LightFixture light;
    Seed("light", "ambient", rzfix::LightChunk(light));
    light.kind = 0x81;
    light.radius = 5.0f;
    light.minusCosAngle = -0.5f;
    Seed("light", "spot", rzfix::LightChunk(light));

    rzfix::ClumpFixture clump;
    clump.frames.resize(3);
    // The frames form a chain: frame 1 hangs from frame 0 and frame 2 from frame 1. The second
    // atomic sits on frame 2, so its place depends on both parents.
    clump.frames[1].parent = 0;
    clump.frames[2].parent = 1;
    clump.geometries = {plain, rich};
    clump.atomics.resize(2);
    clump.atomics[1].frameIndex = 2;
    clump.atomics[1].geometryIndex = 1;
    clump.lights.resize(1);
    clump.cameras.resize(1);
    Seed("clump", "small", rzfix::ClumpChunk(clump));
    // Written before the loop below gives the frames extensions, so this list is plain. The
    // skeleton seed "plugins" uses the same frames after the loop.
    Seed("skeleton", "frames", rzfix::FrameListChunk(clump.frames));
    for (rzfix::FrameFixture &frame : clump.frames) {
        frame.extensions = PluginSubChunks(kFramePlugins);
    }
    clump.atomics[0].extensions = PluginSubChunks(kAtomicPlugins);
    Seed("clump", "plugins", rzfix::ClumpChunk(clump));
    // The sample's banner: a geometry of quad and triangle patches with its
    // patch mesh.
    const Bytes banner = sample::PatchBannerClump();
    // An empty result means the banner could not be made; Seed would store it as an empty file
    // without complaint.
    if (banner.empty()) {
        Fail("patch banner");
    }
    Seed("clump", "patches", banner);
    Seed("skeleton", "plugins", rzfix::FrameListChunk(clump.frames));

    {
        rzfix::MaterialSet set(3);
        Seed("material", "list", rzfix::MaterialListChunk(set.array));
        // Takes the first material of the plain geometry, the one MakeGeometry gave the texture
        // "stone", so the chunk holds a texture as well. This needs the geometry to be alive
        // still.
        const Bytes material = rzfix::Written([&](RzByteStream *s) {
            return RzSurfaceMaterialChunkWrite(plain->materials.materials[0], s) != nullptr;
        });
        Seed("material", "material", material);
        Seed("material", "plugins", WithExtensions(material, PluginSubChunks(kMaterialPlugins)));
    }
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    RzNamedTextureSetName(texture, "stone");
    RzNamedTextureSetMaskName(texture, "stonemask");
    Seed("texture", "named", rzfix::Written([&](RzByteStream *s) {
             return RzNamedTextureChunkWrite(texture, s) != nullptr;
         }));
    RzNamedTextureRelease(texture);
    RzPolyGeometryRelease(plain);
    RzPolyGeometryRelease(rich);
    RzPolyGeometryRelease(strip);

    // Worlds: one sector; a split over two textured sectors with normals
    // and prelit colours.
    rzfix::MaterialSet set(2);
    // Both worlds take their materials from the set above, which stays in scope until the last of
    // them is written.
    rzfix::WorldFixture one;
    one.materials = set.array;
    one.root = rzfix::SectorNode(rzfix::GridSector(2, 2, RzV3d{0, 0, 0}, 1.0f, 2));
    Seed("world", "sector", rzfix::WorldChunk(one));
    rzfix::WorldFixture two;
    two.materials = set.array;
    two.flags = RZ_GEOMETRY_NORMALS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED;
    // The splitting plane is x = 2: the grid of one sector starts at x = 0 and that of the other
    // at x = 2, on the plane itself.
    two.root = rzfix::SplitNode(RZ_BSP_AXIS_X, 2.0f,
                                rzfix::SectorNode(rzfix::GridSector(2, 1, RzV3d{0, 0, 0}, 1.0f, 2, 1)),
                                rzfix::SectorNode(rzfix::GridSector(1, 2, RzV3d{2, 0, 0}, 1.0f, 2, 1)));
    Seed("world", "split", rzfix::WorldChunk(two));
    two.extensions = PluginSubChunks(kWorldPlugins);
    // Extensions go on the world and on its first sector; the second sector stays without, so one
    // seed shows the reader both cases.
    two.root.children[0].sector.extensions = PluginSubChunks(kWorldPlugins);
    Seed("world", "plugins", rzfix::WorldChunk(two));
}

// Objects' extension chunks on their own, each after the byte that picks
// the kind of object the extension target makes (frame 0, geometry 1,
// atomic 2, material 3, world 4, sector 5, camera 6, light 7, texture 8,
// clump 9): every plug-in of the kind with a small body, and chunks the
// engine's writer wrote for objects with real plug-in data (a skinned
// geometry shaped as the target's, a material and an atomic with effects).
void SeedExtensions() {
    const std::vector<RzUInt32> kSectorPlugins = {RZP_COLLIS_PLUGIN_ID, RZP_MATFX_PLUGIN_ID, RZP_PVS_PLUGIN_ID,
                                                  RZP_LIGHTMAP_PLUGIN_ID, RZP_USERDATA_PLUGIN_ID};
    const std::vector<RzUInt32> kUserData = {RZP_USERDATA_PLUGIN_ID};
    const std::vector<RzUInt32> kNone;
    // The position in this array is the selector byte, so the order has to match the kinds the
    // target knows. Kind 9, the clump, has an empty list and gets an extension chunk without
    // sub-chunks.
    const std::vector<RzUInt32> *kinds[10] = {&kFramePlugins, &kGeometryPlugins, &kAtomicPlugins, &kMaterialPlugins,
                                              &kWorldPlugins, &kSectorPlugins,   &kUserData,      &kUserData,
                                              &kUserData,     &kNone};
    for (RzUInt8 kind = 0; kind < 10; ++kind) {
        Seed("extension", "plugins" + std::to_string(kind),
             Prefixed(kind, rzfix::ExtensionChunk(PluginSubChunks(*kinds[kind]))));
    }
    // Writes the real extension data of one object through the registry of its kind. The registry
    // and the object have to match, since the object is passed as an untyped pointer.
    auto extension = [](RzExtensionRegistry *registry, const void *object) {
        const Bytes bytes = rzfix::Written([&](RzByteStream *s) {
            return RzExtensionChunkWrite(registry, s, object) != nullptr;
        });
        if (bytes.empty()) {
            Fail("extension chunk");
        }
        return bytes;
    };

    RzPolyGeometry *g = RzPolyGeometryNew(6, 4, RZ_GEOMETRY_POSITIONS);
    // Vertices 0 to 2 and 3 to 5 act as two rows, joined by two quads that are cut into two
    // triangles each: 0, 1, 4, 3 and 1, 2, 5, 4.
    const RzUInt16 corners[4][3] = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}};
    // A null geometry skips the loop and is reported by the combined check further down.
    for (int t = 0; g != nullptr && t < 4; ++t) {
        RzPolyTriangleSetCorners(g, &g->triangles[t], corners[t][0], corners[t][1], corners[t][2]);
    }
    rzfix::SkinFixture skin;
    skin.inverseBind.resize(2);
    RzAffineMatrixSetIdentity(&skin.inverseBind[0]);
    RzAffineMatrixSetIdentity(&skin.inverseBind[1]);
    // The inverse of a bone that stands one unit up the y axis; bone 0 stays at the origin.
    skin.inverseBind[1].pos.y = -1.0f;
    skin.vertices.resize(6);
    // Vertices 3 to 5 are shared by two bones, 0.75 for bone 1 and 0.25 for bone 0, which adds up
    // to 1. Vertices 0 to 2 keep the fixture's defaults.
    for (int v = 3; v < 6; ++v) {
        skin.vertices[static_cast<std::size_t>(v)] = {{1, 0, 0, 0}, {0.75f, 0.25f, 0.0f, 0.0f}};
    }
    // The order counts: the null test guards the calls after it, and the geometry is closed for
    // editing before the skin is attached.
    if (g == nullptr || RzPolyGeometryCloseEdit(g) == nullptr || !rzfix::SkinGeometry(g, skin)) {
        Fail("skinned geometry");
    }
    // The selector 1 stands for a geometry and has to agree with the registry used. The material
    // below is written with 3 and the atomic with 2 for the same reason.
    Seed("extension", "skin", Prefixed(1, extension(RzPolyGeometryRegistry(), g)));
    RzPolyGeometryRelease(g);

    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (material == nullptr || RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectDual) == nullptr) {
        Fail("material with effects");
    }
    Seed("extension", "matfx", Prefixed(3, extension(RzSurfaceMaterialRegistry(), material)));
    RzSurfaceMaterialRelease(material);
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    if (atomic == nullptr || RzpMatFxAtomicSetEffectsEnabled(atomic, 1) == nullptr) {
        Fail("atomic with effects");
    }
    Seed("extension", "atomicfx", Prefixed(2, extension(RzDrawableAtomicRegistry(), atomic)));
    RzDrawableAtomicDelete(atomic);
}

// Cameras (the fixture writer's chunk, with user data), matrix chunks by
// the engine's writer, a patch mesh body by the engine's writer, and DXT
// blocks built field by field.
void SeedPieces() {
    rzfix::CameraFixture camera;
    Seed("camera", "perspective", rzfix::CameraChunk(camera));
    camera.projection = 2;
    camera.viewOffset[0] = 0.25f;
    camera.extensions = PluginSubChunks({RZP_USERDATA_PLUGIN_ID});
    Seed("camera", "parallel", rzfix::CameraChunk(camera));

    RzAffineMatrix general;
    RzAffineMatrixSetIdentity(&general);
    general.right = RzV3d{2.0f, 0.5f, 0.0f};
    general.pos = RzV3d{1.0f, 2.0f, 3.0f};
    // The right axis (2, 0.5, 0) is not of unit length, and its dot product with the identity's up
    // axis is 0.5, so it is not at right angles either. The flags left by the identity are
    // therefore cleared. The second matrix changes its position alone and keeps them.
    general.flags = 0;
    RzAffineMatrix rotation;
    RzAffineMatrixSetIdentity(&rotation);
    rotation.pos = RzV3d{-4.0f, 0.0f, 8.0f};
    // Both chunks go into one stream because the target reads matrices until one fails, so a seed
    // of two takes its loop around more than once.
    const Bytes matrices = rzfix::Written([&](RzByteStream *s) {
        return RzAffineMatrixChunkWrite(&general, s) != nullptr && RzAffineMatrixChunkWrite(&rotation, s) != nullptr;
    });
    // Bit 0 of the first byte decides in the target: 0 reads each matrix into a new one that is
    // freed again, 1 reads them all into one the caller holds.
    Seed("matrix", "new", Prefixed(0, matrices));
    Seed("matrix", "held", Prefixed(1, matrices));

    // The number of texture coordinate sets is packed into the flags above a shift; here it is 1,
    // so texCoords[0] is the only set filled below. The 4 is the vertex count that the loops rely
    // on.
    const RzpPatchMeshDefinition definition = {
        RZP_PATCH_MESH_POSITIONS | RZP_PATCH_MESH_NORMALS | RZP_PATCH_MESH_PRELIT | (1u << RZP_PATCH_MESH_TEXSETS_SHIFT),
        4, 1, 1, 1};
    RzpPatchMesh *mesh = RzpPatchMeshNew(&definition);
    if (mesh == nullptr) {
        Fail("patch mesh");
    }
    for (int v = 0; v < 4; ++v) {
        // The two bits of v give the corners of a unit square: 0 is (0, 0), 1 is (1, 0), 2 is (0,
        // 1) and 3 is (1, 1).
        mesh->positions[v] = RzV3d{static_cast<RzReal>(v & 1), static_cast<RzReal>(v >> 1), 0.0f};
        mesh->normals[v] = RzV3d{0.0f, 0.0f, 1.0f};
        mesh->prelit[v] = RzRGBA{static_cast<RzUInt8>(v * 60), 128, 255, 255};
        mesh->texCoords[0][v] = RzTexCoords{static_cast<RzReal>(v & 1), static_cast<RzReal>(v >> 1)};
    }
    // Each record word is a vertex index. The modulo keeps it inside the four vertices, whatever
    // number of words a record has.
    for (RzUInt32 w = 0; w < RZP_PATCH_QUAD_WORDS; ++w) mesh->quadRecords[w] = w % 4;
    for (RzUInt32 w = 0; w < RZP_PATCH_TRI_WORDS; ++w) mesh->triRecords[w] = w % 3;
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzMaterialArrayAppend(&mesh->materials, material);
    RzSurfaceMaterialRelease(material);
    // The bytes are copied out of the stream, so the mesh can be dropped before the result is
    // checked.
    const Bytes body = rzfix::Written([&](RzByteStream *s) { return RzpPatchMeshChunkWrite(mesh, s) != nullptr; });
    RzpPatchMeshDrop(mesh);
    if (body.empty()) {
        Fail("patch mesh body");
    }
    // The target reads the rest as a body of known length when bit 0 of the first byte is 0, and
    // with no length known when it is 1. The same body serves both ways.
    Seed("patchmesh", "body", Prefixed(0, body));
    Seed("patchmesh", "unbounded", Prefixed(1, body));

    // DXT: format byte (0 DXT1, 1 DXT3, 2 DXT5), texels across and down
    // less one, row gap in 8-byte steps, then the blocks.
    auto colour = [](Body &b, RzUInt16 c0, RzUInt16 c1, RzUInt32 indices) { b.u16(c0).u16(c1).u32(indices); };
    Body dxt1 = Body().u8(0).u8(7).u8(7).u8(1);
    // The first colour is the larger number, which selects the four-colour mode in DXT1. Each
    // index byte 0xE4 is 3, 2, 1, 0 from the top bits down, so each row uses all four colours.
    colour(dxt1, 0xF800, 0x001F, 0xE4E4E4E4u);  // opaque: four colours
    // With the first colour not above the second, DXT1 has three colours and index 3 is
    // transparent; all bits set makes each index 3.
    colour(dxt1, 0x001F, 0xF800, 0xFFFFFFFFu);  // every texel transparent
    // An 8 by 8 image has two rows of two blocks. The 16 bytes above are the first row; these 24
    // are the 8-byte gap and the 16 bytes of the second row.
    for (int i = 0; i < 2 * 8 + 8; ++i) dxt1.u8(static_cast<RzUInt8>(i * 29));
    Seed("dxt", "dxt1", dxt1.bytes);
    // 5 by 3 texels: not a multiple of four either way, so the decoder has to cut blocks at the
    // right and bottom edges. Two blocks across and one down give the two turns of the loop.
    Body dxt3 = Body().u8(1).u8(4).u8(2).u8(0);
    for (int block = 0; block < 2; ++block) {
        // The alpha half of a DXT3 block is 4 bits a texel; the two words hold the values 0 to 15
        // once each, from the first texel to the last.
        dxt3.u32(0x76543210u).u32(0xFEDCBA98u);
        colour(dxt3, 0x07E0, 0xFFFF, 0x1B1B1B1Bu);
    }
    Seed("dxt", "dxt3", dxt3.bytes);
    Body dxt5 = Body().u8(2).u8(3).u8(3).u8(0);
    // The alpha half of a DXT5 block: two end values and six bytes of 3-bit indices. The first
    // value, 200, is above the second, 20, which selects the mode with eight interpolated steps.
    dxt5.u8(200).u8(20).u8(0x88).u8(0xC6).u8(0xFA).u8(0x05).u8(0x3F).u8(0x91);
    colour(dxt5, 0xFFE0, 0x0000, 0xB4B4B4B4u);
    Seed("dxt", "dxt5", dxt5.bytes);
}

// ---------------------------------------------------------------------------
// Chunks and strings

void SeedChunks() {
    // Three string chunks in one stream: a short one, an empty one and one that does not fit a
    // 16-byte buffer, so a reader meets each length case in turn.
    const Bytes strings = rzfix::Written([](RzByteStream *s) {
        return RzStringChunkWrite("abc", s) != nullptr && RzStringChunkWrite("", s) != nullptr &&
               RzStringChunkWrite("a longer string than the sixteen bytes of the small buffer", s) != nullptr;
    });
    // Two letters, the terminator and one more zero: four 16-bit units fill 8 bytes, where the
    // text and terminator alone would end at 6.
    const Bytes wide = rzfix::Chunk(RZ_CHUNK_WIDE_STRING, Body().u16('h').u16('i').u16(0).u16(0).bytes);
    Bytes nested = rzfix::Chunk(rzID_SURFACELIST, rzfix::Chunk(RZ_CHUNK_STRUCT, Body().u32(0).bytes));
    const Bytes extension = rzfix::ExtensionChunk({{0x120, Body().u32(7).bytes}});
    // The extension is put beside the list chunk, not inside it, so the seed has both a nested
    // chunk and a second one at the top level.
    nested.insert(nested.end(), extension.begin(), extension.end());
    // The selector byte runs over 0 to 3 for each of the three contents, which gives twelve seeds.
    for (RzUInt8 mode = 0; mode < 4; ++mode) {
        Seed("chunk", "strings" + std::to_string(mode), Prefixed(mode, strings));
        Seed("chunk", "wide" + std::to_string(mode), Prefixed(mode, wide));
        Seed("chunk", "nested" + std::to_string(mode), Prefixed(mode, nested));
    }
}

// ---------------------------------------------------------------------------
// Images

// An image of the depth with a pattern (and a palette for 4 and 8 bits).
RzPixelImage *Pattern(RzInt32 width, RzInt32 height, RzInt32 depth) {
    // The caller owns the image and has to delete it. Failure to make the image or its pixels ends
    // the program, so the result is not null.
    RzPixelImage *image = RzPixelImageNew(width, height, depth);
    if (image == nullptr || RzPixelImageAllocPixels(image) == nullptr) {
        Fail("image");
    }
    for (RzInt32 y = 0; y < height; ++y) {
        // Counts bytes up to the stride, not pixels, so all bytes of a 32-bit pixel and any
        // padding at the end of a row are set as well.
        for (RzInt32 x = 0; x < image->stride; ++x) {
            const RzInt32 v = x * 7 + y * 13;
            // A 4-bit image keeps its values within 0 to 15, the range of a 16-entry palette. Byte
            // 3 of row 1 is 3 * 7 + 13 = 34, stored as 34 & 15 = 2 at depth 4 and as 34 otherwise.
            image->pixels[y * image->stride + x] = static_cast<RzUInt8>(depth == 4 ? v & 15 : v);
        }
    }
    // Four bytes an entry. An image without a palette, as at 32 bits, skips the loop.
    for (RzInt32 i = 0; image->palette != nullptr && i < 4 * RzPixelImagePaletteEntries(depth); ++i) {
        image->palette[i] = static_cast<RzUInt8>(i * 3);
    }
    return image;
}

void SeedImages() {
    // Pairs a fuzz target with the engine's writer for its format. The target's name also serves
    // as the extension of the in-memory file, so both come from one string.
    struct Writer {
        const char *target;
        RzPixelImage *(*write)(RzPixelImage *, const RzChar *);
    };
    const Writer writers[] = {{"bmp", RztBmpImageWrite}, {"png", RztPngImageWrite}, {"ras", RztRasImageWrite}};
    const RzInt32 depths[] = {4, 8, 32};
    for (const Writer &w : writers) {
        for (RzInt32 depth : depths) {
            RzPixelImage *image = Pattern(5, 3, depth);
            const std::string name = std::string("seed.") + w.target;
            if (w.write(image, name.c_str()) == nullptr) {
                Fail(std::string("writing ") + name);
            }
            RzPixelImageDelete(image);
            // The three depths share one file name, so the bytes are stored as a seed before the
            // next depth is written under it. The file lives in the test support's memory; the
            // seed is what reaches the disk.
            Seed(w.target, "depth" + std::to_string(depth), rztest::Files().written[name]);
        }
    }
}

// DDS files built field by field: a 128-byte head, then the top level.
Bytes DdsFile(RzUInt32 width, RzUInt32 height, RzUInt32 pfFlags, RzUInt32 fourCC, RzUInt32 bits,
              const RzUInt32 masks[4], RzUInt32 dataBytes) {
    // The head adds up to 128 bytes: 8 words here, 11 empty ones, 8 for the pixel format and 5 at
    // the end make 32 words. The height comes before the width, the reverse of this function's
    // parameters.
    Body b;
    b.u32(RZ_DDS_MAGIC).u32(RZ_DDS_HEADER_SIZE).u32(0x1007).u32(height).u32(width).u32(0).u32(0).u32(1);
    for (int i = 0; i < 11; ++i) {
        b.u32(0);
    }
    b.u32(32).u32(pfFlags).u32(fourCC).u32(bits).u32(masks[0]).u32(masks[1]).u32(masks[2]).u32(masks[3]);
    b.u32(0x1000).u32(0).u32(0).u32(0).u32(0);
    // dataBytes is written as given and not derived from the size and format, so the caller has to
    // work it out.
    for (RzUInt32 i = 0; i < dataBytes; ++i) {
        b.u8(static_cast<RzUInt8>(i * 37));
    }
    return b.bytes;
}

void SeedDds() {
    const RzUInt32 none[4] = {0, 0, 0, 0};
    const RzUInt32 argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    const RzUInt32 rgb565[4] = {0xF800, 0x7E0, 0x1F, 0};
    // The last argument is the size of the top level. DXT1 at 8 by 8 is 4 blocks of 8 bytes, 32;
    // DXT3 at 4 by 4 is one block of 16; DXT5 at 4 by 8 is two, 32. The plain formats need 2 * 2 *
    // 4 = 16 and 3 * 2 * 2 = 12. The code words spell DXT1, DXT3 and DXT5 in little-endian order.
    Seed("dds", "dxt1", DdsFile(8, 8, RZ_DDS_PF_FOURCC, 0x31545844u, 0, none, 32));
    Seed("dds", "dxt3", DdsFile(4, 4, RZ_DDS_PF_FOURCC, 0x33545844u, 0, none, 16));
    Seed("dds", "dxt5", DdsFile(4, 8, RZ_DDS_PF_FOURCC, 0x35545844u, 0, none, 32));
    Seed("dds", "a8r8g8b8", DdsFile(2, 2, RZ_DDS_PF_RGBA, 0, 32, argb, 16));
    Seed("dds", "r5g6b5", DdsFile(3, 2, RZ_DDS_PF_RGB, 0, 16, rgb565, 12));
}

// ---------------------------------------------------------------------------
// Animation

void SeedAnimation() {
    // Each scheme has its own key layout, so the same four keys are filled through a different
    // type each time. The cast has to match the scheme the clip was created with.
    for (RzInt32 scheme : {RZP_HANIM_PLAIN_SCHEME_ID, RZP_HANIM_PACKED_SCHEME_ID}) {
        RztAnimClip *clip = RztAnimClipCreate(scheme, 4, 1.0f, 0);
        if (clip == nullptr) {
            Fail("clip");
        }
        // Two nodes, each with a keyframe at 0 and one at 1 linked to it.
        for (RzInt32 i = 0; i < 4; ++i) {
            if (scheme == RZP_HANIM_PLAIN_SCHEME_ID) {
                RzpHAnimPlainKey *keys = static_cast<RzpHAnimPlainKey *>(clip->frames);
                // Keys are ordered by time and then by node: 0 and 1 are the nodes' first keys, 2
                // and 3 their second. Key 3 therefore links back to key 1, and the first two have
                // no previous key.
                keys[i].prevFrame = i >= 2 ? &keys[i - 2] : nullptr;
                keys[i].time = i >= 2 ? 1.0f : 0.0f;
                keys[i].q = RztQuat{0, 0, 0, 1};
            } else {
                RzpHAnimPackedKey *keys = static_cast<RzpHAnimPackedKey *>(clip->frames);
                keys[i].prevFrame = i >= 2 ? &keys[i - 2] : nullptr;
                keys[i].time = i >= 2 ? 1.0f : 0.0f;
                keys[i].q[3] = 0x3C00;  // 1.0 as a 16-bit float
            }
        }
        Seed("animclip", scheme == RZP_HANIM_PLAIN_SCHEME_ID ? "plain" : "packed",
             rzfix::Written([&](RzByteStream *s) { return RztAnimClipWriteStream(clip, s) != nullptr; }));
        RztAnimClipDelete(clip);
    }
}

// ---------------------------------------------------------------------------
// 2D

// A director: a scene with a shape and a button (hit area and three state
// objects), labels, lists, messages, and two animations whose keyframes
// carry every part.
void SeedDirector(const Rzt2dPath *square) {
    // The brush and the path are held by pointer in the director fixture, so both have to live
    // until the stream is built.
    Rzt2dBrush *brush = Rzt2dBrushCreate();
    rzfix::Director d;
    d.labels = {{"start", 1, 0}, {"", 0, 1}};
    d.hasScene = true;
    rzfix::SceneObject region, shape, state, hit;
    region.type = 3;
    region.path = square;
    // The scene is put together from the inside out: a child is copied into its parent's list, so
    // it has to be complete before it goes in.
    hit.children = {region};
    shape.type = 2;
    rzfix::SceneObject button;
    button.children = {hit, state, state, state};
    rzfix::SceneObject sub;
    sub.children = {state, state};
    d.scene.children = {button, shape, sub};
    d.reps = {{{1, square, brush}}};
    // The 7 is the number that the message {13, -1, 7, 0x20} below carries, and the fuzz target
    // sends it too, so that message has a button to find.
    d.buttons = {{7, 0, 0x5F, {0, 1, 2}}};
    d.messages = {{2, -1, 0, 0}, {0, -1, 0, 0}, {12, 0, -1, 1}, {5, 1, 0, 0}, {0, -1, 0, 0}, {13, -1, 7, 0x20},
                  {0, -1, 0, 0}};
    // The start of each list in the message array. Each list runs up to a message whose first
    // field is 0: messages 0 to 1, 2 to 4 and 5 to 6. A message added above shifts these starts.
    d.lists = {0, 2, 5};
    // One entry with all five part bits set, used three times below so that the reader goes
    // through every part.
    rzfix::KeyframeEntry every;
    every.parts = 0x1F;
    every.child = 1;
    every.part4[1] = 1;
    rzfix::DirectorAnimation top;
    top.cels = {{0}};
    top.keyframes = {rzfix::Keyframe{0, {}}};
    rzfix::DirectorAnimation child;
    // The parent is an index into the animations, so the top animation has to stay first in the
    // list below.
    child.parent = 0;
    child.object = 2;
    child.cels = {{}, {0}};
    child.keyframes = {rzfix::Keyframe{0, {every}}, rzfix::Keyframe{1, {every, every}}};
    d.animations = {top, child};
    Seed("maestro2d", "everything", rzfix::DirectorStream(d));
    Rzt2dBrushDestroy(brush);
}

void SeedTwoD() {
    // The paths, brushes and textures below need the toolkit, which main does not open. A second
    // call of it does nothing.
    rzfuzz::Open2dToolkit();
    Rzt2dPath *square = Rzt2dPathCreate();
    Rzt2dPathMoveto(square, 0, 0);
    Rzt2dPathLineto(square, 1, 0);
    Rzt2dPathCurveto(square, 1, 1, 0.5f, 1.5f, 0, 1);
    Rzt2dPathClose(square);
    // The second part of the path is left open, while the first is closed and has a curve, so the
    // path seed holds both kinds.
    Rzt2dPathMoveto(square, 2, 2);
    Rzt2dPathLineto(square, 3, 2);
    Rzt2dPathLock(square);
    const Bytes paths = rzfix::PathChunks(square);
    Seed("path", "two", paths);
    SeedDirector(square);

    // The part common to both brushes. Each seed appends its own end to a copy, so this body stays
    // as it is for the next.
    Body brush;
    brush.i32(1);
    for (int i = 0; i < 24; ++i) {
        brush.f32(static_cast<RzReal>(i % 4) / 3.0f);
    }
    Seed("brush", "plain", Body(brush).u32(0).f32(1.0f).i32(0).bytes);
    Seed("brush", "textured",
         Body(brush).u32(2).f32(0.5f).i32(1).append(rzfix::Written([](RzByteStream *s) {
             RzNamedTexture *texture = RzNamedTextureNew(nullptr);
             RzNamedTextureSetName(texture, "brushtex");
             const bool ok = RzNamedTextureChunkWrite(texture, s) != nullptr;
             RzNamedTextureRelease(texture);
             return ok;
         })).bytes);

    // Typeface streams: header, high table from 0x100, low table, glyphs.
    auto header = [](RzInt32 kind, RzInt32 glyphs) {
        Body b;
        b.u32(0x01000000).i32(kind).f32(16).f32(0.25f).f32(0.0625f).u32(2).i32(0x100).i32(glyphs).i32(2);
        b.u16(0xFFFF).u16(static_cast<RzUInt16>(glyphs - 1));
        for (int c = 0; c < RZT2D_TYPEFACE_LOW_CODES; ++c) {
            b.u16(c == 'a' ? 0 : 0xFFFF);
        }
        return b;
    };
    Body bitmap = header(RZT2D_TYPEFACE_BITMAP, 2);
    // Two records, to match the glyph count given to the header.
    for (int g = 0; g < 2; ++g) {
        bitmap.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f).f32(0.5f).u8(0);
    }
    // The array is zero behind the name and is written whole, since the page name takes a fixed
    // number of bytes.
    char page[RZT2D_TYPEFACE_PAGE_NAME_SIZE] = "page0";
    bitmap.i32(1).raw(page, sizeof page);
    Seed("typeface", "bitmap", bitmap.bytes);
    Body outline = header(RZT2D_TYPEFACE_OUTLINE, 2);
    outline.i32(0).f32(0.75f).i32(5).append(paths).i32(0).i32(0);
    // The second glyph has no path chunks, unlike the first, which carries both paths of the
    // square.
    outline.i32(0).f32(0.5f).i32(0).i32(0);
    Seed("typeface", "outline", outline.bytes);
    // The director stream and the path bytes are complete by now, so nothing refers to the square
    // any more.
    Rzt2dPathDestroy(square);

    // One text for each version of the format. The same character, U+263A, is written as a number
    // in the first and as UTF-8 bytes in the third.
    SeedText("metrics", "metrics1", "METRICS1\nfont.png\n12\n65 0 0 9 15\n0x263A 10 0 19 15\n");
    SeedText("metrics", "metrics2", "METRICS2\ncells.png\n14\nA\xc3\xa9\nC\n");
    SeedText("metrics", "metrics3",
             "METRICS3\nan outline font\n A\nbegin\nmoveto 0 0\nlineto 1 0\nlineto 1 1\nclosepath\nmoveto 0.6 0\nend\n"
             " \xe2\x98\xba\nbegin\nmoveto 0 0\ncurveto 0 1 1 1 0.8 0\nend\n");
}

// ---------------------------------------------------------------------------
// Settings and text

std::string ReadWhole(const char *name) {
    // A file that cannot be opened gives an empty string and not a failure, so the caller has to
    // test for it.
    std::string text;
    if (std::FILE *file = std::fopen(name, "rb")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, got);
        }
        std::fclose(file);
    }
    return text;
}

// The launcher's writers write "settings.cfg" in the current directory: run
// them in a directory of the seeds' own.
// Texture dictionaries in the game's layout: 32-bit and both palette sizes,
// an "xmp" name, a 64 × 32 texture and one the reader refuses.
void SeedGameTextures() {
    rzfix::GameTexture plain;
    plain.name = "plain";
    plain.width = 4;
    plain.height = 4;
    // 64 bytes are 4 * 4 pixels of 4 bytes.
    for (int i = 0; i < 64; ++i) plain.pixels.push_back(static_cast<RzUInt8>(i * 3));
    rzfix::GameTexture indexed;
    indexed.name = "xmpIndexed";
    indexed.depth = 8;
    indexed.paletteKind = 0x25;
    indexed.width = 64;
    indexed.height = 32;
    // 1024 bytes are 256 palette entries of 4 bytes; the small texture below has 128 bytes, or 32
    // entries. Each pixel is then one byte, an index into them.
    indexed.palette.assign(1024, 0x80);
    indexed.pixels.assign(64 * 32, 7);
    rzfix::GameTexture small = indexed;
    small.name = "small";
    small.paletteKind = 0x45;
    small.width = 2;
    small.height = 2;
    small.palette.assign(128, 0x40);
    small.pixels = {0, 1, 2, 3};
    // A copy of the plain texture with its width set to 3: the one that is refused. It is put
    // before a good texture, so the reader meets it with more data still to come.
    rzfix::GameTexture odd = plain;
    odd.name = "odd";
    odd.width = 3;
    Seed("gametexdict", "mixed", rzfix::GameTextureDictionaryBody({plain, indexed, small}));
    Seed("gametexdict", "refused", rzfix::GameTextureDictionaryBody({odd, small}));

    // A level stream with a level resource "TORVO_LEVEL" (dictionary, world,
    // clump, collision world) as an embedded resource (chunk 0x716).
    rzfix::WorldFixture world;
    rzfix::ClumpFixture clump;
    clump.frames = {rzfix::FrameFixture()};
    // The parts simply follow each other: dictionary, world, clump and a second world, which the
    // line after the loop turns into the collision world.
    Bytes level = rzfix::GameTextureDictionaryChunk({plain, small});
    for (const Bytes &part : {rzfix::WorldChunk(world), rzfix::ClumpChunk(clump), rzfix::WorldChunk(world)}) {
        level.insert(level.end(), part.begin(), part.end());
    }
    // The last part begins at the total size less its own, and a chunk's type is its first word.
    // Only the type is changed; the length and the body stay those of a world.
    RzStoreLE32(&level[level.size() - rzfix::WorldChunk(world).size()], 0x4C430003u);  // the collision world
    Bytes strings;
    // Each text is stored with its terminator, so the two empty ones still take a byte each: 6 + 9
    // + 12 + 1 + 1 = 29 bytes, the value written as the length below.
    for (const char *text : {"level", "level-id", "TORVO_LEVEL", "", ""}) {
        strings.insert(strings.end(), text, text + std::strlen(text) + 1);
    }
    Body embedded;
    embedded.u32(static_cast<RzUInt32>(strings.size())).append(strings).u32(static_cast<RzUInt32>(level.size()));
    embedded.append(level);
    Seed("levelstream", "levelresource", rzfix::Chunk(0x716, embedded.bytes));
}

// Level streams written with the sample content's level writer: a text
// resource, entities of framework classes created from packets with their
// ids (one id created twice, so the second replaces the first; one entity
// of id 0), one entity deleted by its id, and the system started.
void SeedLevelStreams() {
    using sample::PacketWriter;
    sample::LevelWriter level;
    level.Embedded("words", "seed-words", "TEXT", Bytes{'h', 'i'});
    const auto tester = [](std::int32_t id, const char *event) {
        return PacketWriter().Class("EventTester").Id(id).Class("EventTester").Text(0, event).Int(1, 1).Finish();
    };
    level.CreateEntity(tester(1, "SeedStarted"));
    level.CreateEntity(PacketWriter()
                           .Class("CLogic_OR")
                           .Id(2)
                           .Class("CLogic_OR")
                           .Text(0, "SeedIn")
                           .Text(1, "SeedOut")
                           .Text(2, "SeedGate")
                           .Finish());
    level.CreateEntity(tester(1, "SeedAgain"));
    level.CreateEntity(tester(0, "SeedUnnamed"));
    // Removes the CLogic_OR entity, the one created with id 2, so this has to come after its
    // creation. The system starts last, when that entity is gone and id 1 has been replaced.
    level.Chunk(0x70D, PacketWriter().Id(2).Finish());
    level.StartSystem();
    Seed("levelstream", "entities", level.Get());
}

void SeedSettings() {
    const std::string dir = root + "/settings-work";
    mkdir(dir.c_str(), 0777);
    char previous[4096];
    // The current directory is kept because root may be relative: until it is restored below, Seed
    // would look for its paths inside this working directory.
    if (getcwd(previous, sizeof previous) == nullptr || chdir(dir.c_str()) != 0) {
        Fail("settings directory");
    }
    // A file left by an earlier run would be read and extended by the writers, so the seed would
    // depend on what was there before.
    std::remove("settings.cfg");
    launcher::SettingsWriteDisplay(DisplaySettings{800, 600, 1});
    launcher::SettingsWriteLanguage(LANGUAGE_GERMAN);
    launcher::SettingsWriteAudio(1);
    launcher::InputBindingTable table;
    launcher::DefaultInputBindings(&table);
    launcher::SettingsWriteControls(table);
    const std::string written = ReadWhole("settings.cfg");
    // An empty text means that the writers left no readable file. The directory has to be restored
    // before the first seed is written.
    if (chdir(previous) != 0 || written.empty()) {
        Fail("settings");
    }
    SeedText("settings", "written", written);
    SeedText("launchersettings", "written", written);
    // Varies what the writers do not produce: a byte order mark, spaces around the equals sign,
    // both kinds of quote, and \r\n mixed with \n.
    SeedText("settings", "quoted", "\xEF\xBB\xBF[Display]\r\n width = \"1024\" \r\nwindowed='0'\r\n[language]\nlanguage=3");

    SeedText("tokenizer", "words", std::string("\x1B") + "word \"a quoted string\" 12 -7 3.5e2 0x10\nnext line\r\n\t65535");
    SeedText("tokenizer", "lines", std::string("\x92") + "line one\n\n  line two  \r\n\"unterminated");

    // An options file: the length word 132, then the default block's
    // volumes, brightness and sensitivity among zero words.
    Bytes options(132, 0);
    // The length word counts itself: the file is 132 bytes in all, and 132 fits its lowest byte.
    // The seed "short" follows the same rule, 8 for a length word and 4 bytes of data.
    options[0] = 132;
    const std::pair<std::size_t, float> reals[] = {{0x10, 1.0f}, {0x14, 1.0f}, {0x1C, 0.5f}, {0x28, 0.4f}};
    for (const auto &r : reals) {
        // The offsets count from the start of the block, so 4 is added for the length word: the
        // value at 0x10 goes to byte 20 of the file.
        RzStoreLEReal(options.data() + 4 + r.first, r.second);
    }
    Seed("savefile", "options", options);
    Seed("savefile", "short", Bytes{8, 0, 0, 0, 1, 2, 3, 4});

    // AE_MAIN is the section name the target asks for on every input. A second section follows, so
    // the reader also has to find where the first one ends.
    SeedText("menuscript", "main", "# title\nAE_MAIN\n-menuID 1 -menuType rolling\n-label Start\n-exit\n"
                                   "-label Vibration\n-choice Off 1 On\n-label Volume\n-slider 0 80 100\n-tag 8\n"
                                   "-double -debug\n-label Sure?\n-confirm No 0 Yes\n-end\nAE_SURE\n-label\n");

    SeedText("objectives", "level", "# goals\n-objective reach -shorttext \"Reach the gate\" -enabled -trigger b\n"
                                    "-objective b -count 3 -counttext TARGETS -cDependent reach\n"
                                    "-objective g -conditional 3 6 -failable -overrideF lost -failtext \"Too late\"\n"
                                    "-objective exit -endlevel -optional -eDependent b\n");

    // Frame and position go into separate bytes of the colour, so no two pixels are alike: frame
    // 1, x 2, y 1 gives 0x010201.
    Seed("binkmovie", "two-frames", BinkMovieEncode(3, 2, 2, [](unsigned int f, unsigned int x, unsigned int y) {
             return static_cast<std::uint32_t>(f << 16 | x << 8 | y);
         }));
    BinkMovieSound stereo;
    stereo.rate = 22050;
    stereo.channels = 2;
    // Six values on two channels are three sample pairs, with the second channel the negative of
    // the first.
    stereo.samples = {100, -100, 2000, -2000, 30000, -30000};
    Seed("binkmovie", "with-sound", BinkMovieEncode(2, 2, 1, [](unsigned int, unsigned int x, unsigned int) {
             return static_cast<std::uint32_t>(x * 0x10101);
         }, &stereo));
    SeedText("chainreaction", "two", "a;0.5\nb;2");
    SeedText("chainreaction", "mixed", " first ;0.25\nnothing\f second;1.5;x\n\n");

    SeedText("padscript", "steps", "# walk\r\n60 y=-1000 rz=250 b=0,7\n1 x=1 s0=-9 s1=9 z=1 rx=2 ry=3 pov=up-left k=87\n\n2 b=15");
}

// A command packet written entry by entry: size word, command word, data.
class PacketSeed {
public:
    // The size word counts itself and the command word, so an entry with 4 bytes of data has size
    // 12. The data is not padded: the class name "startpos" takes 9 bytes with its terminator and
    // gives 17, and the next entry starts right behind it.
    PacketSeed &Entry(std::uint32_t word, const Bytes &data) {
        Put32(static_cast<std::uint32_t>(8 + data.size()));
        Put32(word);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // Opens the section of a class; the entries that follow belong to it until the next class
    // name. The same command number can thus mean different things in two sections.
    PacketSeed &Class(const char *name) { return Entry(0x80000000u, Text(name)); }
    PacketSeed &Word(std::uint32_t word, std::uint32_t value) {
        Bytes b(4);
        // The bytes are stored lowest first by shifting, so the packet does not depend on the byte
        // order of the machine that builds it.
        for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<RzUInt8>(value >> (8 * i));
        return Entry(word, b);
    }
    PacketSeed &Float(std::uint32_t word, float value) {
        Bytes b(4);
        RzStoreLEReal(b.data(), value);
        return Entry(word, b);
    }
    PacketSeed &String(std::uint32_t word, const char *s) { return Entry(word, Text(s)); }
    // The bytes with the terminating entry.
    Bytes Finish() {
        // Works on a copy, so the packet itself stays without its end and could take more entries.
        // The four zero bytes are a size word of 0, which no real entry has, since the least is 8.
        Bytes out = bytes_;
        for (int i = 0; i < 4; ++i) out.push_back(0);
        return out;
    }
    static Bytes Text(const char *s) { return Bytes(s, s + std::strlen(s) + 1); }

private:
    void Put32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<RzUInt8>(v >> (8 * i)));
    }
    // The entries so far, without the terminating one.
    Bytes bytes_;
};

// A packet for the emitter, storm and box target: each class's section with
// a life-curve block (keys at 0 and 0.5 s), and the box's name and links.
void SeedParticlePackets() {
    PacketSeed packet;
    // Room for six keys of 36 bytes, 216 in all, followed by the number of keys in the last 4
    // bytes.
    Bytes curve(220, 0);
    for (int k = 0; k < 2; ++k) {
        const std::size_t at = 36 * static_cast<std::size_t>(k);
        curve[at] = 31;
        for (int c = 0; c < 4; ++c) curve[at + 4 + 4 * static_cast<std::size_t>(c)] = 255;
        // The key's time: 0 for the first and 0.5 for the second, in rising order.
        RzStoreLEReal(&curve[at + 20], 0.5f * static_cast<float>(k));
        RzStoreLEReal(&curve[at + 24], 1.0f);
        RzStoreLEReal(&curve[at + 32], 1.0f);
    }
    // The count has to agree with the number of keys the loop above fills.
    curve[216] = 2;
    packet.Class("BasicEmitter").Word(5, 0x42700000u).Entry(15, curve).Word(21, 1).Word(17, 50).Word(21, 1);
    packet.Class("CDustStorm").Word(46, 0x42700000u).Word(18, 0x3F800000u).Entry(50, curve).Word(30, 2);
    packet.Word(26, 40).Word(32, 1).Word(2, 1);
    // The links mix semicolon, comma, space and newline as separators, and the last one names the
    // box itself.
    packet.Class("CVisBox").String(0, "RoomA").String(1, "roomb;RoomC, x\nRoomA");
    Seed("particlepackets", "sections", packet.Finish());
}

// A packet for the level objects: a breakable's, an animated breakable's
// (slot blocks 1 and 2), an animated object's and a mounted minigun's
// sections.
void SeedObjectPackets() {
    // The target hands the same packet to all four objects, so the sections of all their classes
    // stand in one packet.
    PacketSeed packet;
    packet.Class("Bustable").Word(4, 1).Float(10, 100.0f).Float(11, 100.0f).Word(14, 1).Word(20, 4).Word(0, 1);
    packet.Class("AnimBustable").Word(18, 1).Float(20, 10.0f).String(26, "Open").String(27, "open");
    packet.String(28, "swing").Word(31, 1).Word(34, 1).String(39, "Close").String(6, "idle").Word(0, 1);
    packet.Class("Animated").String(10, "Go").Word(17, 1).String(18, "Entered").Word(0, 1);
    packet.Class("CStationaryWeapon").Word(1, 12).Float(6, 20.0f).Float(7, -15.0f).Float(8, -60.0f);
    packet.Float(9, 60.0f).Float(11, 5.0f).Float(15, 30.0f).Float(16, 1.0f).Float(17, 1.0f).Float(18, 0.9f);
    Seed("objectpackets", "sections", packet.Finish());
}

// A packet for the hero's small entities: a loadout of two weapons and
// grenades, a start in the grey skin and an armed look target.
void SeedHeroPackets() {
    // As with the level objects, one packet serves every entity the target makes; each section
    // holds the commands for one class.
    PacketSeed packet;
    packet.Class("InitialLoad").Word(0, 1).Word(1, 3).Word(5, 3).Word(3, 2).Word(13, 3).Word(14, 2);
    packet.Class("startpos").Word(0, 1);
    packet.Class("LookTarget").String(1, "LookOn").Float(2, 0.5f).Float(3, 0.05f).String(4, "LookDone").Word(0, 1);
    Seed("heropackets", "sections", packet.Finish());
}

// Stream headers: the least stream (one PCM segment and sub-stream), and
// two segments and sub-streams with names, GUIDs, markers and extra data.
void SeedStreamHeaders() {
    const samplestreams::Stream least = samplestreams::PcmStream(samplestreams::RampSamples(40, 1), 48000, 1, 32);
    Seed("streamheader", "least", samplestreams::StreamHeaderBytes(least, 224));
    samplestreams::Stream rich = samplestreams::PcmStream(samplestreams::RampSamples(40, 2), 44100, 2, 64);
    rich.id.hasName = true;
    rich.id.name = "rich";
    // A copy of the first sub-stream, taken before the packet size is changed; that is why the
    // size is set on both below.
    samplestreams::SubStream second = rich.subStreams[0];
    // Static because the format keeps a pointer to these bytes, and the streams built from it are
    // copied and written later in the function.
    static RzUInt8 extra[3] = {1, 2, 3};
    second.format.extra = extra;
    second.format.extraSize = 3;
    second.id.hasGuid = true;
    second.id.guid = {1, 2, 3, {4}};
    rich.subStreams[0].bytesPerPacket = 32;
    second.bytesPerPacket = 32;
    // The first sub-stream's packet takes 32 bytes, so the second one's data begins right behind
    // it.
    second.sliceOffset = 32;
    rich.subStreams.push_back(second);
    // One length for each of the two sub-streams.
    rich.segments[0].lengths = {20, 32};
    // The second segment starts as a copy of the first, so it also has lengths; the flag is
    // cleared to have one segment with them and one without.
    samplestreams::Segment loop = rich.segments[0];
    loop.hasLengths = false;
    loop.id.hasName = true;
    loop.id.name = "loop";
    samplestreams::Marker marker;
    marker.id.hasName = true;
    marker.id.name = "mark";
    loop.markers.push_back(marker);
    rich.segments.push_back(loop);
    Seed("streamheader", "rich", samplestreams::StreamHeaderBytes(rich, 0));
    // Whole files for the reader: the least stream, and the two-segment
    // stream behind a chunk of another type.
    Seed("streamfile", "least", samplestreams::StreamChunk(least));
    // 192 bytes for each of the two segments; the second one's offset below points behind the
    // first one's share.
    rich.data.assign(2 * 192, 0x55);
    rich.segments[1].dataOffset = 192;
    Bytes other = rzfix::RawChunk(0x123, Bytes(5, 1));
    // The writer is told how many bytes come before its chunk in the file, so the size of the
    // other chunk has to be known first. The pair of streams below does the same with the size of
    // stream "a".
    const Bytes chunk = samplestreams::StreamChunk(rich, static_cast<RzUInt32>(other.size()));
    other.insert(other.end(), chunk.begin(), chunk.end());
    Seed("streamfile", "behind-another-chunk", other);
    // Two streams with identities: the target selects the one named "b".
    samplestreams::Stream named = least;
    // One stream is renamed between the two writes. "a" has a name alone; "b" has a name and a
    // GUID.
    named.id.hasName = true;
    named.id.name = "a";
    Bytes pair = samplestreams::StreamChunk(named, 0, true);
    named.id.name = "b";
    named.id.hasGuid = true;
    named.id.guid = RzaGuid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const Bytes b = samplestreams::StreamChunk(named, static_cast<RzUInt32>(pair.size()), true);
    pair.insert(pair.end(), b.begin(), b.end());
    Seed("streamfile", "two-with-identities", pair);
}

// Sound banks for the wave-dictionary reader: PCM waves named, with GUIDs
// and positional, little- and big-endian; an IMA wave decoded while it
// loads; a PSX wave rewritten as DSP frames, its last block partial; a bank
// whose last wave's sample data is cut short; and a PSX wave kept as DSP
// stereo at 16 times its rate, the most its stored data may grow (decoded,
// resampled, made stereo and encoded again while it loads).
void SeedSoundBanks() {
    rzfix::SoundBank bank;
    bank.name = "seed";
    bank.hasGuid = true;
    bank.guid = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    bank.waves.push_back(rzfix::ToneWave("tone", 40, 8, 1000));
    rzfix::BankWave other = rzfix::ToneWave("other", 30, 6, 2000);
    other.hasGuid = true;
    other.guid = {0x11, 0x22, 0x33, {4}};
    other.positional = true;
    bank.waves.push_back(other);
    Seed("wavedict", "pcm", rzfix::SoundBankPayload(bank));
    rzfix::SoundBank big = bank;
    big.bigEndian = true;
    Seed("wavedict", "pcm-big-endian", rzfix::SoundBankPayload(big));
    Bytes cut = rzfix::SoundBankPayload(bank);
    // The bytes are cut from the end, where the last wave's samples are, so the sizes in the head
    // still promise the full data.
    cut.resize(cut.size() - 25);
    Seed("wavedict", "pcm-cut-short", cut);

    rzfix::SoundBank codecs;
    rzfix::BankWave ima;
    ima.name = "ima";
    ima.source = bank.waves[0].source;
    // The stored format is taken from the tone and stays PCM, while the source becomes IMA on the
    // next line. It is this difference that makes the reader decode the wave.
    ima.stored = bank.waves[0].source;
    ima.source.dataType = &rzaDATATYPE_IMAADPCM;
    ima.source.bits = 4;
    ima.data.assign(2 * 36, 0);
    for (std::size_t i = 0; i < ima.data.size(); ++i) {
        // Two blocks of 36 bytes, each with a 4-byte head left at zero: bytes 0 to 3 and 36 to 39.
        // The rest is a running pattern.
        ima.data[i] = static_cast<RzUInt8>(i % 36 < 4 ? 0 : i * 29);
    }
    codecs.waves.push_back(ima);
    rzfix::BankWave psx;
    psx.name = "psx";
    psx.source = ima.source;
    psx.source.dataType = &rzaDATATYPE_PSXADPCM;
    psx.stored = psx.source;
    psx.stored.dataType = &rzaDATATYPE_DSPADPCM;
    // One full block of 16 bytes and 9 bytes of a second, so the reader meets a block that ends
    // early.
    psx.data.assign(16 + 9, 0);
    for (std::size_t i = 0; i < psx.data.size(); ++i) {
        // The first byte of a block holds the filter in its upper four bits and the shift in its
        // lower: 0x12 for the first block and 0x22 for the second.
        psx.data[i] = static_cast<RzUInt8>(i % 16 == 0 ? 0x12 + 0x10 * (i / 16) : i * 41);
    }
    codecs.waves.push_back(psx);
    Seed("wavedict", "ima-and-psx", rzfix::SoundBankPayload(codecs));

    rzfix::SoundBank widest;
    rzfix::BankWave wide = psx;
    wide.name = "wide";
    wide.source.rate = 6000;
    // 96000 is 16 times the source's 6000.
    wide.stored.rate = 96000;
    wide.stored.channels = 2;
    wide.data.assign(40 * 16, 0);
    for (std::size_t i = 0; i < wide.data.size(); ++i) {
        // The filter runs through 0 to 4 and starts again, so the 40 blocks use each of the five:
        // block 4 begins with 0x44, block 5 with 0x04 and block 6 with 0x14.
        wide.data[i] = static_cast<RzUInt8>(i % 16 == 0 ? 0x04 + 0x10 * (i / 16 % 5) : i * 37);
    }
    widest.waves.push_back(wide);
    Seed("wavedict", "psx-as-dsp-stereo-at-16-times-the-rate", rzfix::SoundBankPayload(widest));
}

// Reads a file that has to exist: a missing one ends the program, where ReadWhole returns an empty
// text.
Bytes FileBytes(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Fail("cannot read " + path + " (the build speaks the sample's lines there)");
    Bytes bytes;
    // The character is kept as an int, so that a byte of 0xFF is not taken for the end of the
    // file.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) bytes.push_back(static_cast<RzUInt8>(c));
    std::fclose(file);
    return bytes;
}

// The spoken lines as the build wrote them: the first shout or wave line's WAVE
// file and the first stream line's MP3 (the index's rows are kind, name,
// file and for a stream its WAVE source, tab-separated), and each cut short.
void SeedVoices() {
    const std::string folder = samplevoices::VoiceFolder();
    const Bytes index = FileBytes(folder + "/index.txt");
    std::string wave, stream;
    std::size_t at = 0;
    const std::string text(index.begin(), index.end());
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The last row may lack its newline; it then ends with the text, and the step at the
        // loop's end moves past the size and stops the loop.
        end = end == std::string::npos ? text.size() : end;
        const std::string row = text.substr(at, end - at);
        const std::size_t name = row.find('\t');
        // The search goes on only if the first tab was found: npos + 1 wraps to 0 and would search
        // the row from its start again.
        const std::size_t file0 = name == std::string::npos ? name : row.find('\t', name + 1);
        // An empty line has no tabs either and ends the program here, so the index may not contain
        // one.
        if (file0 == std::string::npos) Fail(folder + "/index.txt: a row without its file");
        // The third field, up to the next tab or the end of the row. In
        // "stream\thello\th.mp3\tsrc.wav" the tabs are at 6, 12 and 18, so 18 - 12 - 1 = 5
        // characters from 13 give "h.mp3". Without a third tab the length is huge and substr stops
        // at the end of the row.
        const std::string file = row.substr(file0 + 1, row.find('\t', file0 + 1) - file0 - 1);
        // Any kind but "stream" counts as a wave line, which takes in shouts as well. The tab is
        // part of the comparison, so a longer word that begins with "stream" does not match.
        std::string &first = row.compare(0, 7, "stream\t") == 0 ? stream : wave;
        if (first.empty()) first = file;
        at = end + 1;
    }
    if (wave.empty() || stream.empty()) Fail(folder + "/index.txt lacks a wave or a stream line");
    for (const std::string &name : {wave, stream}) {
        Bytes bytes = FileBytes(folder + "/" + name);
        Seed("samplevoices", name, bytes);
        // Keeps the first half and one byte, so the file's head stays while much of the data is
        // gone: 100 bytes become 51.
        bytes.resize(bytes.size() / 2 + 1);
        Seed("samplevoices", "cut-" + name, bytes);
    }
}

}  // namespace

// Returns 2 for a wrong call and 0 when all seeds are written; a failure on the way leaves through
// Fail with 1.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzzseeds <directory>\n");
        return 2;
    }
    root = argv[1];
    // Makes the last part of the path only, so its parent has to exist. The result is not checked:
    // the directory may be there already, and otherwise the first seed fails to open.
    mkdir(root.c_str(), 0777);
    // The engine has to run with the model plug-ins before any seed is made, because the writers
    // below create geometries, skins, effects and clips that need them.
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    SeedChunks();
    SeedModels();
    SeedExtensions();
    SeedPieces();
    SeedImages();
    SeedDds();
    SeedAnimation();
    SeedTwoD();
    SeedGameTextures();
    SeedLevelStreams();
    SeedSettings();
    SeedParticlePackets();
    SeedObjectPackets();
    SeedHeroPackets();
    SeedSoundBanks();
    SeedStreamHeaders();
    // Depends on the voice files the build has made, unlike the steps before it, so a build
    // without them stops here with the other seeds already on disk.
    SeedVoices();
    return 0;
}
