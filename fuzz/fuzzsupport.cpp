/*
 * Shared setup and checks for the fuzz targets. StartEngine brings the engine up once per process,
 * and OpenInput then presents the fuzz bytes as a read-only memory stream. An InputScope brackets
 * the handling of an input: it notes the live object counts when built and aborts on destruction
 * if they have grown. Whatever is meant to outlive an input must therefore exist before the scope
 * opens, and whatever an input makes must be gone before it closes. Setup that fails also aborts.
 */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bacamera.h"
#include "fxlive.h"
#include "baraster.h"
#include "baframe.h"
#include "batexpriv.h"
#include "batextur.h"
#include "bawldpriv.h"
#include "baworld.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"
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
#include "stdkey.h"
#include "font.h"
#include "rzt2d.h"
#include "rztanim.h"
#include "rztestsupport.h"

namespace rzfuzz {

namespace {

// Set only after every start step has succeeded; modelPlugins is set by the attach callback and
// read back by StartEngine.
bool started = false;
bool modelPlugins = false;

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz support: %s\n", what);
    std::abort();
}

// Unlike assert, this is a plain function, so the calls passed as its argument still run in builds
// with NDEBUG.
void Require(bool ok, const char *what) {
    if (!ok) {
        Fail(what);
    }
}

// Used as the texture loader, so a texture named by the input gets its name and mask without an
// image file being opened here.
RzNamedTexture *EmptyTexture(const RzChar *name, const RzChar *mask) {
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    if (texture != nullptr) {
        RzNamedTextureSetName(texture, name);
        RzNamedTextureSetMaskName(texture, mask);
    }
    return texture;
}

}  // namespace

// Later calls return at once, so the first caller's attach and afterStart hold for the whole
// process.
void StartEngine(void (*attach)(void), bool (*afterStart)(void)) {
    if (started) {
        return;
    }
    rztest::EngineOptions options;
    options.memoryFiles = true;
    Require(rztest::StartEngine(options, attach), "the engine did not start");
    // The packed keyframe scheme is registered once the engine runs.
    Require(!modelPlugins || RzpHAnimRegisterPackedKeyScheme(), "packed keyframes");
    Require(afterStart == nullptr || afterStart(), "what the target reads with did not open");
    started = true;
}

void AttachModelPlugins() {
    modelPlugins = true;
    Require(RzBspWorldModuleAttach(), "world module");
    Require(RztAnimAttach(), "animation toolkit");
    Require(RzpHAnimAttach(), "hierarchical animation");
    Require(RzpSkinAttach(), "skinning");
    Require(RzpMorphAttach(), "morph");
    Require(RzpDMorphAttach(), "delta morph");
    Require(RzpMatFxAttach(), "material effects");
    Require(RzpCollisAttach(), "collision");
    Require(RzpLodAtmAttach(), "level of detail");
    Require(RzpUserDataAttach(), "user data");
    Require(RzpPvsAttach(), "visibility sets");
    Require(RzpLightMapAttach(), "lightmaps");
    Require(RzpPatchAttach(), "patches");
    Require(RzpPTankAttach(), "particle tanks");
    RzNamedTextureSetLoader(EmptyTexture);
}

// Call it after StartEngine and before the InputScope, since the camera and toolkit are kept for
// good and would otherwise count as left behind.
void Open2dToolkit() {
    static bool open = false;
    if (open) {
        return;
    }
    // Static because the camera keeps a pointer to it after this function returns.
    static RzDeviceRaster raster{};
    raster.width = 640;
    raster.height = 480;
    RzCamera *camera = RzCameraNew();
    Require(camera != nullptr, "no camera");
    RzFramedObjectAttach(&camera->object, RzFrameNew());
    // Same shape as the raster: 480 / 640 = 0.75.
    const RzV2d window = {1.0f, 0.75f};
    RzCameraSetViewExtent(camera, &window);
    RzCameraSetProjectionKind(camera, RZ_CAMERA_PERSPECTIVE);
    camera->frameBuffer = &raster;
    Require(Rzt2dToolkitOpen(camera), "the 2D toolkit did not open");
    // Loading pages sets the image search path, and a glyph of a high code
    // grows the toolkit's code scratch, once for good: load such metrics
    // files first, so neither is taken for a reader's leak.
    const std::string warmUps[] = {"METRICS1\np\n1\n", "METRICS3\nw\n \xc3\xa9\nbegin\nmoveto 0 0\nlineto 1 0\nend\n"};
    for (const std::string &text : warmUps) {
        rztest::Files().files["fonts\\warmup.met"].assign(text.begin(), text.end());
        if (Rzt2dTypeface *typeface = Rzt2dTypefaceLoadMetrics("warmup")) {
            Rzt2dTypefaceDestroy(typeface);
        }
    }
    open = true;
}

RzByteStream *OpenInput(const std::uint8_t *data, std::size_t size) {
    RzMemoryStreamResult block = {const_cast<std::uint8_t *>(data), static_cast<RzUInt32>(size)};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    Require(stream != nullptr, "no stream record");
    return stream;
}

bool ReadHeader(RzByteStream *stream, RzUInt32 *type, RzUInt32 *length) {
    return RzByteStreamReadChunkHeader(stream, type, length, nullptr, nullptr) != 0;
}

InputScope::InputScope() : live_(rzfix::LiveObjects()), hints_(rztest::Allocator().liveByHint) {
    // The allocator's record of every hint and the file table's records of
    // names would grow without end over a run.
    rztest::Allocator().hints.clear();
    rztest::MemoryFiles &files = rztest::Files();
    files.probed.clear();
    files.opened.clear();
    files.written.clear();
}

// Only growth is an error: 100 live objects before and 103 now reports 3, while a lower count
// passes.
InputScope::~InputScope() {
    RzErrorInfo error;
    RzErrorTake(&error);
    const long live = rzfix::LiveObjects();
    if (live > live_) {
        std::fprintf(stderr, "fuzz support: the input left %ld engine blocks or pool entries behind\n", live - live_);
        for (const auto &entry : rztest::Allocator().liveByHint) {
            const auto before = hints_.find(entry.first);
            // A hint missing from the baseline counts as 0, so all its blocks are reported as new.
            const long was = before != hints_.end() ? before->second : 0;
            if (entry.second > was) {
                std::fprintf(stderr, "  hint 0x%x: %ld more blocks\n", static_cast<unsigned>(entry.first),
                             entry.second - was);
            }
        }
        std::abort();
    }
}

// Moves into a new directory of its own once, so "settings.cfg" names a file
// no one else uses.
static void EnterPrivateDirectory() {
    static bool entered = false;
    if (entered) {
        return;
    }
    // A writable array, as mkdtemp replaces the X's in place; static, so the captureless exit
    // handler can still read the final name.
    static char name[] = "/tmp/fuzz-settings-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) {
        std::perror("fuzz: private directory");
        std::abort();
    }
    entered = true;
    // The directory goes when the run ends.
    std::atexit([] {
        // The files go first and the process steps out, because rmdir removes only an empty
        // directory. Exit handlers do not run on abort, so the directory then stays.
        std::remove("settings.cfg");
        std::remove("settings.cfg.tmp");
        if (chdir("/") == 0) {
            rmdir(name);
        }
    });
}

void WriteSettingsInput(const std::uint8_t *data, std::size_t size) {
    EnterPrivateDirectory();
    std::FILE *file = std::fopen("settings.cfg", "wb");
    // Opening with "wb" drops the previous input's bytes, and an empty input passes as 0 == 0. The
    // fclose result matters because buffered bytes may fail to reach the file only then.
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}

}  // namespace rzfuzz
