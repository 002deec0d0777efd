// Texture dictionaries in the game's own layout (the payload of an engine
// chunk 0x16): a structure header and a texture count, then per texture a
// texture header, a structure header, a 92-byte record, the palette of an
// 8-bit texture, its pixels in Morton (Z) order and an extension header; a
// closing extension header ends the dictionary.
#ifndef GAMETEXTUREDICTIONARY_H
#define GAMETEXTUREDICTIONARY_H

#include <cstdint>

struct RzByteStream;
struct RzTextureDictionary;

// Reads a dictionary from the chunk body of size bytes that the stream is at
// and leaves the stream at the body's end whatever happens. Every texture
// becomes a 32-bit texture raster named as in its record: mip-mapped with
// filter mode 6, except 8-bit textures whose name begins with "xmp", which
// get no mip levels and filter mode 2. A texture the reader cannot place
// (a side not a power of two, a larger side of 1, an unknown depth or 8-bit
// palette kind, a pixel size field below the pixels read) is skipped to the
// end of its pixel data and left out. Null, with nothing left allocated,
// when the body is cut short, a size field reaches past it, or memory or the
// device fail. No dictionary is current afterwards; mip levels and their
// automatic generation are off for later texture loads. Owned by the caller
// (RzTextureDictionaryDelete).
RzTextureDictionary *ReadGameTextureDictionary(RzByteStream *stream, std::uint32_t size);

#endif
