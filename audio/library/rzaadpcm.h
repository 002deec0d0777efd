// The ADPCM codecs: PSX ADPCM (16-byte blocks of 28 samples, five filters),
// DSP ADPCM (8-byte frames of 14 samples, eight coefficient pairs, a 96-byte
// big-endian header in the format's extra data) and IMA ADPCM (36-byte
// blocks of 64 samples per channel), each decoding to and encoding from
// 16-bit signed PCM as converters of the converter table, and the rewriting
// of PSX blocks as DSP frames.
#ifndef RZAADPCM_H
#define RZAADPCM_H

#include "rzaformat.h"

#define RZA_DSP_HEADER_SIZE 96u

// Converters (see RzaConvertFunc).
RzUInt32 RzaPsxToDspConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                            RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);
RzUInt32 RzaPsxAdpcmConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                            RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);
RzUInt32 RzaDspAdpcmConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                            RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);
RzUInt32 RzaImaAdpcmConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                            RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);

// PSX. Decoding stops at a block whose filter is not 0 to 4 (the rest of the
// output is left as it was): 1 when every block decoded, else 0.
RzBool RzaPsxAdpcmDecode(const RzUInt8 *blocks, RzInt16 *output, RzUInt32 blockCount);
RzUInt32 RzaPsxAdpcmEncode(const RzInt16 *samples, RzUInt32 byteCount, RzUInt8 *output, RzUInt32 stride,
                           RzUInt32 first, RzUInt32 outputLimit);
void RzaPsxAdpcmEncodeBlock(const RzInt16 *samples, RzUInt8 *block, RzInt32 *history1, RzInt32 *history2,
                            RzReal *error1, RzReal *error2);

// DSP. The header is built in the target's extra data (96 bytes): 96, or 0
// without memory.
RzUInt32 RzaDspAdpcmHeaderBuild(RzInt16 history1, RzInt16 history2, RzUInt32 sourceBytes,
                                const RzaSampleFormat *source, RzaSampleFormat *target);
RzUInt32 RzaDspAdpcmEncode(const RzInt16 *samples, RzUInt32 byteCount, RzUInt8 *output, RzUInt32 stride,
                           RzUInt32 first, RzUInt32 outputLimit);
// Decodes the header's sample count, bounded by the frames of frameBytes
// bytes; returns the samples written.
RzUInt32 RzaDspAdpcmDecode(const RzaSampleFormat *format, const RzUInt8 *frames, RzUInt32 frameBytes, RzInt16 *output);
// The samples a decode gives: the header's count, bounded by the data.
RzUInt32 RzaDspAdpcmSampleCount(const RzaSampleFormat *format, RzUInt32 frameBytes);
RzUInt32 RzaPsxToDspFrames(const RzUInt8 *blocks, RzUInt32 byteCount, RzUInt8 *output);

// IMA.
RzUInt32 RzaImaAdpcmEncodeChannel(const RzInt16 *samples, RzUInt32 byteCount, RzUInt8 *output, RzUInt32 channels);
RzUInt32 RzaImaAdpcmEncodeMono(const RzInt16 *samples, RzUInt8 *output, RzUInt32 sampleCount);
RzBool RzaImaAdpcmDecodeBlocks(const RzaSampleFormat *format, const RzUInt8 *blocks, RzInt16 *output);
RzBool RzaImaAdpcmDecodeMono(const RzUInt8 *blocks, RzInt16 *output, RzUInt32 blockCount);
RzBool RzaImaAdpcmDecodeStereo(const RzUInt8 *blocks, RzInt16 *output, RzUInt32 blockCount);
RzUInt32 RzaImaAdpcmEncodeSample(RzInt32 sample, RzInt32 *predictor, RzInt32 *index);
void RzaImaAdpcmDecodeSample(RzUInt32 code, RzInt32 *predictor, RzInt32 *index);

#endif
