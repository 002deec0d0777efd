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
// Writes the two history words (the sample before the second, then the
// second) into a built 96-byte header.
void RzaDspAdpcmHeaderSetHistory(void *header, RzInt16 history1, RzInt16 history2);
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

// ---------------------------------------------------------------------------
// One block (or frame) at a time: the codecs' cores, which the functions
// above run over whole buffers and a streamed conversion (rzaconvert.h) runs
// over data that arrives in pieces, carrying these records between pieces.
// Samples are 16-bit and read and written bytewise (no alignment needed);
// "stride" is the distance in samples between two samples of one channel,
// so interleaved channels are coded where they lie.

// PSX: decodes one 16-byte block into 28 samples, the histories carried.
// 0, writing nothing, for a block whose filter is not 0 to 4.
RzBool RzaPsxAdpcmDecodeOne(const RzUInt8 *block, RzInt32 *history1, RzInt32 *history2, void *output);

// What a PSX encoder carries from block to block, all 0 at the start.
struct RzaPsxEncoder {
    RzInt32 history1, history2;
    RzReal error1, error2;
};
// Encodes 28 samples, those from `available` on taken as 0, into one block
// (flags byte 2).
void RzaPsxAdpcmEncodeOne(const void *samples, RzUInt32 stride, RzUInt32 available, RzaPsxEncoder *encoder,
                          RzUInt8 *block);

// Rewrites one 16-byte PSX block as two DSP frames.
void RzaPsxToDspOne(const RzUInt8 *block, RzUInt8 *frames);

// What a DSP encoder carries from frame to frame: the last two samples
// (normalised to 1.0, the most recent first) and the two quantisation
// errors. It starts from a channel's first two samples, the header's history.
struct RzaDspEncoder {
    RzReal history1, history2;
    RzReal error1, error2;
};
void RzaDspAdpcmEncoderStart(RzaDspEncoder *encoder, RzInt16 first, RzInt16 second);
// Encodes 14 samples, those from `available` on taken as 0, into one
// 8-byte frame.
void RzaDspAdpcmEncodeOne(const void *samples, RzUInt32 stride, RzUInt32 available, RzaDspEncoder *encoder,
                          RzUInt8 *frame);

// What a DSP decoder reads from the header (the coefficient pairs and the
// history words) and carries from frame to frame (the last two samples).
struct RzaDspDecoder {
    RzInt32 c1[8], c2[8];
    RzInt32 history1, history2;
};
// Starts from a 96-byte header.
void RzaDspAdpcmDecoderStart(RzaDspDecoder *decoder, const void *header);
// Decodes the first `count` (at most 14) samples of one frame.
void RzaDspAdpcmDecodeOne(RzaDspDecoder *decoder, const RzUInt8 *frame, RzUInt32 count, void *output);

// IMA: encodes one block of a channel (the step index carried from block to
// block): 64 samples, those from `available` (at least 1) on taken as 0,
// into nine 4-byte words, word k at output + 4 * k * wordStride (1 for a
// block of its own; the channel count where channels interleave words).
void RzaImaAdpcmEncodeOne(const void *samples, RzUInt32 stride, RzUInt32 available, RzInt32 *index,
                          RzUInt8 *output, RzUInt32 wordStride);
// Decodes one 36-byte mono block into 64 samples, or one 72-byte stereo
// block into 64 frames; 0, writing nothing, when a step index passes 88.
RzBool RzaImaAdpcmDecodeOneMono(const RzUInt8 *block, void *output);
RzBool RzaImaAdpcmDecodeOneStereo(const RzUInt8 *block, void *output);

#endif
