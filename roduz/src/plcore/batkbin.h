// The extension chunk (type 3), which closes the chunk of any object that
// plug-ins can extend: their data as sub-chunks typed by plug-in id, read
// and written through the class's extension registry.
#ifndef BATKBIN_H
#define BATKBIN_H

#include "../rztypes.h"
#include "batkreg.h"
#include "bastream.h"

// Body length of the object's extension chunk (its own header not
// included): n + 12 for each entry with size and write callbacks whose size
// n is above 0.
RzInt32 RzExtensionChunkSize(const RzExtensionRegistry *registry, const void *object);
// Writes the extension chunk: the registry or null.
RzExtensionRegistry *RzExtensionChunkWrite(RzExtensionRegistry *registry, RzByteStream *stream,
                                           const void *object);
// Finds the next extension chunk (skipping other chunks), hands each
// sub-chunk to the read callback of its plug-in (sub-chunks of ids nothing
// registered are skipped), then runs every always callback. The registry,
// or null: bad version 0x80000004; a sub-chunk that does not fit in what
// remains of the body 0x8000001a (nothing past the chunk is read), or in
// what the stream still holds when it can tell (end of data, 5 of the core);
// a failed callback or skip.
RzExtensionRegistry *RzExtensionChunkRead(RzExtensionRegistry *registry, RzByteStream *stream, void *object);
// Finds the next extension chunk and skips its body: the registry or null.
RzExtensionRegistry *RzExtensionChunkSkip(RzExtensionRegistry *registry, RzByteStream *stream);

#endif
