// 2D strings: text in a named typeface, painted with a brush. The text is a
// byte string, or a string of 16-bit codes when the typeface is wide.
#include <cstring>

#include "brush.h"
#include "font.h"
#include "gstate.h"
#include "object.h"
#include "plcore/babinary.h"
#include "plcore/baerr.h"

static const RzMemoryHint kTemporaryHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZT2D_HINT_STRING_TEXT);
static const RzMemoryHint kTextHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2D_HINT_STRING_TEXT);

// Bytes read per step of a text: a length larger than the stream fails at
// its end instead of allocating for it.
static const RzInt32 kReadStep = 4096;

// Reads n bytes into a new zeroed temporary with two more zero bytes after
// them, rounded up to a whole 16-bit code, so that both byte and 16-bit
// strings in it end. Null on a short read or no memory.
static RzUInt8 *ReadTerminated(RzByteStream *stream, RzInt32 n) {
    RzGrowArray *buffer = RzGrowArrayNew(1, kTemporaryHint);
    if (!buffer) return nullptr;
    RzInt32 done = 0;
    while (done < n) {
        const RzInt32 step = n - done < kReadStep ? n - done : kReadStep;
        void *bytes = RzGrowArrayPushMany(buffer, step, kTemporaryHint);
        if (!bytes || !RzByteStreamReadRequired(stream, bytes, static_cast<RzUInt32>(step))) {
            RzGrowArrayDelete(buffer);
            return nullptr;
        }
        done += step;
    }
    const RzInt32 tail = 2 + (n & 1);
    void *zeros = RzGrowArrayPushMany(buffer, tail, kTemporaryHint);
    if (!zeros) {
        RzGrowArrayDelete(buffer);
        return nullptr;
    }
    std::memset(zeros, 0, static_cast<std::size_t>(tail));
    return static_cast<RzUInt8 *>(RzGrowArrayDetach(buffer));
}

// Bytes of a 16-bit string up to and including its terminator.
static RzInt32 WideBytes(const RzUInt8 *text) {
    RzInt32 i = 0;
    while (text[i] || text[i + 1]) i += 2;
    return i + 2;
}

// Length, height, text, typeface name, then the brush chunk. A text length
// of -1 means no text bytes; lengths below that, and negative name lengths,
// are refused.
Rzt2dObject *Rzt2dStringReadBody(Rzt2dObject *string, RzByteStream *stream) {
    Rzt2dStringData *s = &string->data.string;
    RzInt32 length;
    RzReal height;
    if (!RzByteStreamReadInt32(stream, &length) || !RzByteStreamReadReal(stream, &height)) return nullptr;
    if (length < -1 || length == 0x7FFFFFFF) return RzErrorNull<Rzt2dObject>(RZ_ERR_STREAM_READ);
    s->height = 1.0f;
    string->flags &= ~RZT2D_OBJECT_UNLOCKED;
    s->brush = Rzt2dBrushCreate();
    if (!s->brush) return nullptr;
    RzUInt8 *text = ReadTerminated(stream, length + 1);
    if (!text) return nullptr;
    RzUInt8 *name = nullptr;
    RzInt32 nameLength;
    bool ok = RzByteStreamReadInt32(stream, &nameLength) != nullptr;
    if (ok && (nameLength < 0 || nameLength == 0x7FFFFFFF)) {
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        ok = false;
    }
    if (ok && nameLength != 0) {
        name = ReadTerminated(stream, nameLength + 1);
        ok = name != nullptr;
    }
    if (ok) {
        s->font = name && name[0] ? Rzt2dTypefaceFind(reinterpret_cast<const RzChar *>(name)) : nullptr;
        if (!s->font) {
            RzErrorSet(RZT2D_PLUGIN_ID, 0);
            string->flags |= RZT2D_OBJECT_NO_TYPEFACE;
        }
        const bool wide = s->font && Rzt2dTypefaceIsWide(s->font->typeface);
        const RzInt32 bytes = wide ? WideBytes(text) : static_cast<RzInt32>(std::strlen(reinterpret_cast<char *>(text))) + 1;
        s->text = static_cast<RzChar *>(RzMalloc(static_cast<std::size_t>(bytes), kTextHint));
        if (!s->text) RzErrorSetCommon(RZ_ERR_NO_MEMORY);
        if (s->text) {
            std::memcpy(s->text, text, static_cast<std::size_t>(bytes));
            s->length = wide ? bytes : bytes - 1;
        }
        ok = s->text && RzByteStreamSeekChunk(stream, RZT2D_CHUNK_BRUSH, nullptr, nullptr) &&
             Rzt2dBrushReadStream(s->brush, stream);
    }
    if (ok) s->height = height;
    RzEngineFree(text);
    RzEngineFree(name);
    return ok ? string : nullptr;
}

void Rzt2dStringEmpty(Rzt2dObject *string) {
    RzEngineFree(string->data.string.text);
    Rzt2dBrushDestroy(string->data.string.brush);
}
