// The framework's chunk handler: resources, entities, deletions, modes and
// the start and stop of the running system from level streams.
#ifndef LEVELSTREAMHANDLER_H
#define LEVELSTREAMHANDLER_H

#include <cstdint>

#include "messageref.h"
#include "streamchunkhandler.h"

// Set while a level is torn down (reset chunk, level unload); destructors
// read it to skip work that makes no sense then.
extern std::uint8_t LevelTeardown;

class CLevelStreamHandler : public CStreamChunkHandler {
public:
    // A new handler (the current one), or null when memory ran out.
    static CLevelStreamHandler *Create();
    ~CLevelStreamHandler() override;

    void OnSkip() override;
    void OnReset() override;
    void OnCreateEntity() override;
    void OnFreeze() override;
    void OnRun() override;
    void OnDiscard() override;
    void OnStartSystem() override;
    void OnStopSystem() override;
    void OnDeleteEntity() override;
    void OnDeleteAllEntities() override;
    void OnUnloadResource() override;
    void OnWriteTexDictionary() override;
    void OnLoadResourceFile() override;
    void OnEmbeddedResource() override;
    void OnCustomData() override;

    // Broadcasts "iMsgStartSystem", switches tick and render on and runs the
    // level-start hook; StopSystem broadcasts "iMsgStopSystem" and switches
    // them off.
    void StartSystem();
    void StopSystem();

private:
    CLevelStreamHandler();

    CMessageRef msgStartSystem_;
    CMessageRef msgStopSystem_;
};

#endif
