// DXT blocks: the first byte picks the format (DXT1 with its transparency
// scan, DXT3 or DXT5), the next two the texels across and down (1 to 64
// each) and the fourth extra bytes between rows of blocks for the scan; the
// rest are the blocks. Exactly the bytes the decoders may read are copied
// out, and the pixels are exactly width × height, so a read or write past
// either is reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/common/dxtdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) {
        return 0;
    }
    static const RzUInt32 codes[3] = {RZ_FOURCC_DXT1, RZ_FOURCC_DXT3, RZ_FOURCC_DXT5};
    const RzUInt32 code = codes[data[0] % 3];
    const RzInt32 width = 1 + data[1] % 64;
    const RzInt32 height = 1 + data[2] % 64;
    const RzUInt32 blockBytes = RzDxtBlockBytes(code);
    const size_t rowBytes = RzDxtBlocksAcross(width) * static_cast<size_t>(blockBytes);
    const size_t rows = RzDxtBlocksAcross(height);
    const size_t pitch = rowBytes + 8u * (data[3] % 4);
    const size_t levelBytes = rows * rowBytes;
    const uint8_t *blocks = data + 4;
    const size_t left = size - 4;
    if (left < levelBytes) {
        return 0;
    }
    const std::vector<uint8_t> level(blocks, blocks + levelBytes);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (code == RZ_FOURCC_DXT1) {
        const RzBool transparent = RzDxt1Decode(width, height, pixels.data(), level.data());
        // The scan with the rows of blocks apart by the pitch.
        const size_t spread = (rows - 1) * pitch + rowBytes;
        if (left >= spread) {
            const std::vector<uint8_t> apart(blocks, blocks + spread);
            const RzBool found = RzDxt1LevelHasTransparency(width, height, apart.data(), static_cast<RzUInt32>(pitch));
            // With no gap the scan sees what the decoder saw.
            if (pitch == rowBytes && found != transparent) {
                std::abort();
            }
        }
    } else if (code == RZ_FOURCC_DXT3) {
        RzDxt3Decode(width, height, pixels.data(), level.data());
    } else {
        RzDxt5Decode(width, height, pixels.data(), level.data());
    }
    return 0;
}
