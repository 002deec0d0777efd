/*
 * Turns a block of memory into a length-prefixed file and back, with all disk access going through
 * the SavesFiles table. A write runs create, length word, payload, flush, close and replace in
 * that order, and a failure after create removes the temporary file. A read compares the length
 * word with the real file size before it allocates. SaveFileRead sets SaveFileFailReason anew on
 * each call, so the value belongs to the latest read.
 */
#include "savefile.h"

#include <cstring>

#include "fwlog.h"
#include "fwmath.h"

std::int32_t SaveFileFailReason = SAVE_FILE_OK;
const char *const SaveFileTempName = "writing.tmp";
SavesFileOps SavesFiles = SavesSystemFileOps();

int SavesDirectoryEnsure() {
    SavesFiles.ensureFolder();
    return 1;
}

int LengthPrefixedWrite(void *file, const void *data, std::uint32_t size) {
    // The word counts its own four bytes: a payload of 340 is stored as 344, on disk 58 01 00 00.
    const std::uint32_t length = size + 4u;
    const std::uint8_t word[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    if (SavesFiles.write(file, word, sizeof word) != sizeof word) {
        return 0;
    }
    // An empty payload is complete once the word is out, so data may be null then.
    return size == 0 || SavesFiles.write(file, data, size) == size ? 1 : 0;
}

void *LengthPrefixedRead(void *file, std::uint32_t *size) {
    std::uint8_t word[4];
    if (SavesFiles.read(file, word, sizeof word) != sizeof word) {
        return nullptr;
    }
    const std::uint32_t length = static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
                                 static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
    std::uint32_t fileSize = 0;
    // The exact match refuses a cut file as well as one with extra bytes at its end; the check for
    // 4 keeps the subtraction below from wrapping around.
    if (!SavesFiles.size(file, &fileSize) || length != fileSize || length < 4u) {
        return nullptr;
    }
    const std::uint32_t payload = length - 4u;
    if (payload > SAVE_FILE_MAX_PAYLOAD) {
        return nullptr;
    }
    // An empty payload still gets one byte, so a null result can only mean failure.
    void *buffer = MemAlloc(payload ? payload : 1u);
    if (!buffer) {
        return nullptr;
    }
    std::memset(buffer, 0, payload ? payload : 1u);
    if (payload && SavesFiles.read(file, buffer, payload) != payload) {
        MemFree(buffer);
        return nullptr;
    }
    if (size) {
        *size = payload;
    }
    return buffer;
}

int SaveFileWrite(const char *name, const void *data, std::uint32_t size) {
    if (!name || (size && !data) || size > SAVE_FILE_MAX_PAYLOAD) {
        LogPrintf(LOG_ERROR, "saves: refused to write \"%s\" (%u bytes)", name ? name : "(null)",
                  static_cast<unsigned>(size));
        return 0;
    }
    SavesDirectoryEnsure();
    void *file = SavesFiles.create(SaveFileTempName);
    if (!file) {
        LogPrintf(LOG_ERROR, "saves: could not create \"%s\" to write \"%s\"", SaveFileTempName, name);
        return 0;
    }
    bool written = LengthPrefixedWrite(file, data, size) && SavesFiles.flush(file);
    // close stands on the left so that it runs even after a failed write; swapped, the && would
    // skip it and leave the file open.
    written = SavesFiles.close(file) && written;
    if (!written) {
        LogPrintf(LOG_ERROR, "saves: writing \"%s\" failed; the old file stays", name);
        SavesFiles.remove(SaveFileTempName);
        return 0;
    }
    if (!SavesFiles.replace(SaveFileTempName, name)) {
        LogPrintf(LOG_ERROR, "saves: could not put the new \"%s\" in place; the old file stays", name);
        SavesFiles.remove(SaveFileTempName);
        return 0;
    }
    return 1;
}

void *SaveFileRead(const char *name, std::uint32_t *size) {
    SaveFileFailReason = SAVE_FILE_OK;
    void *file = name ? SavesFiles.openRead(name) : nullptr;
    if (!file) {
        SaveFileFailReason = SAVE_FILE_NOT_OPENED;
        return nullptr;
    }
    void *buffer = LengthPrefixedRead(file, size);
    // Closed whether or not the payload was accepted.
    SavesFiles.close(file);
    if (!buffer) {
        SaveFileFailReason = SAVE_FILE_REJECTED;
        LogPrintf(LOG_WARNING, "saves: \"%s\" is damaged or too large and was not read", name);
    }
    return buffer;
}
