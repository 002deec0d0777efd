/*
 * Turns sound bank resources into wave dictionaries and hands them to the sound layer. Load first
 * asks FindKnownBank whether the resource is one of the game's own banks; if so it opens that
 * bank's file, otherwise it reads the level stream, and both ways end in SoundBankStreamRead. Once
 * a dictionary is added, the layer owns it, and the pointer Load returns serves as the key that
 * Unload later passes back for removal.
 */
#include "wavedictionaryhandler.h"

#include <cstring>

#include "gamesound.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "plcore/rzstring.h"
#include "fwlog.h"
#include "resourcelist.h"
#include "rzawave.h"

namespace {

CWaveDictionaryHandler handler;

struct KnownBank {
    const char *name;
    const char *id;  // empty: found by name only
    const char *file;
};

const KnownBank kKnownBanks[] = {
    {"ARCHER_ENVO_Soundbank", "", "audio\\ARCHER_ENVO_Soundbank.rzs"},
    {"DESERT_ENVO_Soundbank", "", "audio\\DESERT_ENVO_Soundbank.rzs"},
    {"OILRIG_ENVO_Soundbank", "", "audio\\OILRIG_ENVO_Soundbank.rzs"},
    {"SUB_ENVO_Soundbank", "{62CD2E6B-104D-46A2-8E83-24C73B0C0E2F}", "audio\\SUB_ENVO_Soundbank.rzs"},
    {"TEMPLE_ENVO_Soundbank", "", "audio\\TEMPLE_ENVO_Soundbank.rzs"},
    {"XBOX Soundbank", "", "audio\\XBOX_Soundbank.rzs"},
};

// A resource with a name is matched by name alone, without regard to case; the id of the resource
// being loaded counts only when the name is null or empty. An entry with an empty id is passed
// over in that case, so it cannot match an empty resource id.
const KnownBank *FindKnownBank(const char *name) {
    const bool byId = !name || !*name;
    const char *id = LoadingResourceId();
    for (const KnownBank &bank : kKnownBanks) {
        if (byId ? (*bank.id && id && RzStringCompareNoCase(bank.id, id) == 0)
                 : RzStringCompareNoCase(bank.name, name) == 0) {
            return &bank;
        }
    }
    return nullptr;
}

} // namespace

RzaWaveDict *SoundBankStreamRead(RzByteStream *stream) {
    // The device is tested first, so with sound off the stream is not moved.
    if (!SoundGetDevice() || !RzByteStreamSeekChunk(stream, 0x809, nullptr, nullptr)) {
        return nullptr;
    }
    return RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0);
}

bool CWaveDictionaryHandler::CanHandle(const char *type) { return type && std::strcmp(type, "rzaID_WAVEDICT") == 0; }

bool CWaveDictionaryHandler::Active() { return SoundIsEnabled(); }

void *CWaveDictionaryHandler::Load(const char *name, const char *, const char *, RzByteStream *stream,
                                   std::uint32_t size, std::int32_t *outSize) {
    RzaWaveDict *dictionary = nullptr;
    const KnownBank *bank = FindKnownBank(name);
    if (!bank) {
        dictionary = SoundBankStreamRead(stream);
    } else {
        // The embedded payload is stepped over, so the level stream stands behind this resource as
        // if it had been read.
        if (size != 0) {
            RzByteStreamSkip(stream, size);
        }
        RzByteStream *file = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, bank->file);
        if (file) {
            dictionary = SoundBankStreamRead(file);
            RzByteStreamClose(file, nullptr);
        } else {
            LogPrintf(LOG_WARNING, "sound bank \"%s\": no file \"%s\"", bank->name, bank->file);
        }
    }
    if (dictionary) {
        SoundAddWaveDictionary(dictionary);
        // Adding reports no failure itself; a slot below 0 is the sign that the dictionary was
        // refused, and its pointer must not be returned.
        if (SoundGetDictionarySlot(dictionary) < 0) {
            dictionary = nullptr;  // no slot was free: the layer destroyed it
        } else {
            LogPrintf(LOG_DEBUG, "DictionaryId =%i ", SoundGetDictionarySlot(dictionary));
        }
    }
    *outSize = 0;
    return dictionary;
}

bool CWaveDictionaryHandler::Unload(const char *, void *data) {
    SoundRemoveWaveDictionary(static_cast<RzaWaveDict *>(data));
    return true;
}
