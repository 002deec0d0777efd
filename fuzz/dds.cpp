// DDS files as the software texture path reads them: the header, the pixel
// format's meaning, the layout of every stored level, and the top level
// decoded (DXT blocks included) when the file holds its bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/common/ddsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < RZ_DDS_FILE_HEAD_BYTES) {
        return 0;
    }
    RzDdsHeader header;
    RzDdsFormat format;
    if (!RzDdsHeaderDecode(data, &header) || !RzDdsClassify(&header, &format)) {
        return 0;
    }
    RzDdsIsCubeMap(&header);
    const RzUInt32 levels = RzDdsFileLevels(&header);
    for (RzUInt32 level = 0; level < levels; ++level) {
        RzDdsLevelLayout layout;
        if (!RzDdsLevelLayoutOf(&format, header.width, header.height, level, &layout)) {
            break;
        }
    }
    RzUInt32 pitch = 0;
    RzUInt32 bytes = 0;
    if (!RzDdsSoftwareTopLevel(&header, &format, &pitch, &bytes)) {
        return 0;
    }
    const uint8_t *rest = data + RZ_DDS_FILE_HEAD_BYTES;
    size_t left = size - RZ_DDS_FILE_HEAD_BYTES;
    const uint8_t *palette = nullptr;
    if (format.d3dFormat == RZ_DDS_D3D_P8) {
        if (left < RZ_DDS_PALETTE_BYTES) {
            return 0;
        }
        palette = rest;
        rest += RZ_DDS_PALETTE_BYTES;
        left -= RZ_DDS_PALETTE_BYTES;
    }
    if (left < bytes) {
        return 0;
    }
    // Exactly the bytes the reader reads, so a read past them is reported.
    const std::vector<uint8_t> pixels(rest, rest + bytes);
    std::vector<uint8_t> rgba(static_cast<size_t>(header.width) * header.height * 4);
    const RzDdsDeviceFacts facts = {RZ_TRUE, RZ_TRUE};
    RzDdsDecodeTopLevel(&header, &format, pixels.data(), pitch, palette, &facts, rgba.data());
    return 0;
}
