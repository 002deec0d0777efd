// Resource type "rzaID_WAVEDICT": sound banks, read from the level stream or,
// for the game's known banks, from their files in "audio\".
#ifndef WAVEDICTIONARYHANDLER_H
#define WAVEDICTIONARYHANDLER_H

#include "resourcetypehandler.h"

struct RzaWaveDict;

// The wave dictionary of the stream's first 0x809 chunk; null when sound is
// off (no audio device), there is no such chunk or the bank does not read.
// Owned by the caller.
RzaWaveDict *SoundBankStreamRead(RzByteStream *stream);

class CWaveDictionaryHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override;
    // A known bank (by name, or by id when the name is empty) is read from
    // its file and the payload left unread; any other from the stream. The
    // dictionary goes to the sound layer. Null with sound off or when
    // nothing reads.
    void *Load(const char *name, const char *type, const char *path, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override;
    // Takes the dictionary out of the sound layer, which destroys it.
    bool Unload(const char *type, void *data) override;
    // Only while sound is on: with it off, the banks embedded in a level are
    // passed over.
    bool Active() override;
};

#endif
