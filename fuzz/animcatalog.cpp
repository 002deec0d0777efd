// Fuzz target: an animation catalogue read from the input (the body after
// the resource's chunk header), every entry looked up by name and by code as
// animation, message track and visibility track; and the input parsed as
// ".AMF" and ".AVF" text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "animcatalogref.h"
#include "animmessagetrackset.h"
#include "animvisibilitytrackset.h"
#include "fuzzsupport.h"
#include "fwmath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    rzfuzz::InputScope scope;
    if (size > 0 && size < 0x1000000) {
        std::uint8_t *body = static_cast<std::uint8_t *>(MemAlloc(size));
        if (body) {
            std::memcpy(body, data, size);
            AnimCatalog *catalog = AnimCatalogRead(body, static_cast<std::uint32_t>(size));
            if (catalog) {
                AnimCatalogRef ref = {0, catalog, catalog->entries};
                for (std::uint32_t i = 0; i < catalog->count; ++i) {
                    std::string name = catalog->entries[i].name;
                    const std::size_t dot = name.rfind('.');
                    if (dot != std::string::npos) {
                        name.erase(dot);
                    }
                    for (int mode = 0; mode < 2; ++mode) {
                        ref.mode = mode;
                        ref.FindByName(name.c_str());
                        AnimMessageTrackSet::Destroy(ref.FindMessageTrack(name.c_str()));
                        AnimVisibilityTrackSet::Destroy(ref.FindVisibilityTrack(name.c_str()));
                    }
                }
                AnimCatalogFree(catalog);
            }
        }
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (AnimMessageTrackSet *messages = AnimMessageTrackSet::Create()) {
        messages->Parse(text.c_str());
        AnimMessageTrackSet::Destroy(messages);
    }
    if (AnimVisibilityTrackSet *visibility = AnimVisibilityTrackSet::Create()) {
        visibility->Parse(text.c_str());
        AnimVisibilityTrackSet::Destroy(visibility);
    }
    return 0;
}
