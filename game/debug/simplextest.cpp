// "SimplexTest": an entity that shows one simplex body moving its clump.
#include <new>

#include "baclump.h"
#include "commandhandler.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "eventhandler.h"
#include "fysxsimplex.h"
#include "gameutilities.h"
#include "plcore/bamatrix.h"
#include "systemcommands.h"

namespace {

// The "SimplexTest" section.
enum SimplexTestCommand : std::uint32_t {
    SIMPLEX_TEST_ACTIVE = 0,
    SIMPLEX_TEST_MARKED = 1,  // sets or clears the body's test flag (nothing reads it)
};

// The 64-byte matrix of "CSystemCommands" command 1; false when short.
bool ReadMatrix(const CCommandEntry &entry, RzAffineMatrix *m) {
    // Each row takes three floats but spans four words of the entry, so column c of row r is word
    // r * 4 + c: up.y is word 1 * 4 + 1 = 5.
    RzV3d *rows[4] = {&m->right, &m->up, &m->at, &m->pos};
    for (std::uint32_t r = 0; r < 4; ++r) {
        float *row = &rows[r]->x;
        for (std::uint32_t c = 0; c < 3; ++c) {
            if (!entry.GetFloat(&row[c], r * 4 + c)) {
                return false;
            }
        }
    }
    // The fourth word of the first row carries the matrix flags. Its read goes unchecked because
    // words up to 14 have been read by now.
    std::uint32_t flags = 0;
    entry.GetUInt32(&flags, 3);
    m->flags = flags;
    return true;
}

// Owns a clump and the simplex body made from it. Commands set the body's state and flag, or place
// both at one matrix.
class SimplexTest : public CCommandHandler, public CEventHandler {
public:
    explicit SimplexTest(const CCommandPacket &packet)
        : clump_(CreateClumpInWorldFromPacket(packet, this)), body_(CreateSimplexFromClump(clump_)) {
        ApplyCommands(packet);
    }
    ~SimplexTest() override {
        // The body was made from the clump, so it goes first.
        delete body_;
        DestroyClump(clump_);
    }
    void OnMessage(const CMessage *) override {}

    void ApplyCommands(const CCommandPacket &packet) override {
        if (!body_) {
            return;
        }
        for (CCommandPacketReader reader(packet, "SimplexTest"); !reader.AtEnd(); reader.Next()) {
            const CCommandEntry &entry = reader.GetEntry();
            std::uint32_t value = 0;
            if (!entry.GetUInt32(&value)) {
                continue;
            }
            if (entry.GetCommand() == SIMPLEX_TEST_ACTIVE) {
                body_->SetState(value ? 2 : 0);
            } else if (entry.GetCommand() == SIMPLEX_TEST_MARKED) {
                // Only the test bit changes; the body's other flags are kept.
                body_->flags = value ? (body_->flags | SIMPLEX_TEST_FLAG) : (body_->flags & ~SIMPLEX_TEST_FLAG);
            }
        }
        // A second pass over the same packet. With several matrix entries the last readable one
        // decides the placement.
        for (CCommandPacketReader reader(packet, "CSystemCommands"); !reader.AtEnd(); reader.Next()) {
            const CCommandEntry &entry = reader.GetEntry();
            RzAffineMatrix matrix{};
            if (entry.GetCommand() != SYSTEM_MATRIX || !ReadMatrix(entry, &matrix)) {
                continue;
            }
            // SetFrameWorldMatrix takes a pointer it could write through, so it gets a copy and
            // the body is placed with the matrix as it was read.
            RzAffineMatrix local = matrix;
            SetFrameWorldMatrix(RzClumpModelFrame(clump_), &local);
            body_->PlaceAt(&matrix);
        }
    }

private:
    // Must stay declared before body_: members are initialised in this order, and body_ is built
    // from clump_.
    RzClumpModel *clump_;
    FysxSimplex *body_;
};

// A failed allocation gives null instead of an exception.
CCommandHandler *CreateSimplexTest(const CCommandPacket &packet) { return new (std::nothrow) SimplexTest(packet); }

const CEntityClassRegistration registration("SimplexTest", CreateSimplexTest);

} // namespace
