// The link key: the proof a peer gives of it before the election, and the encryption offer that
// sets the key enciphered messages are read with. A challenge is message 22 with the offer's two
// numbers and the challenge after them (a receiver that knows no challenge only takes the offer);
// the proof is its response with the enciphered challenge, a refused proof a rejected response.
#include "SynchronizeBrevane.h"

#include "BrevaneQuery.h"
#include "DataTable.h"
#include "LogFile.h"
#include "SyncKeyProof.h"
#include "SyncMessageCodes.h"
#include "SyncPayload.h"
#include "SyncSettings.h"

namespace {

constexpr int kProofWaitMs = 5000;
// The key size of this server's offer, and so of its challenge.
constexpr uint32_t kOfferKeySize = 128;

}  // namespace

bool CSynchronizeBrevane::EncryptSyncOn()
{
    CBrevaneQuery query;
    query.SetSql("Select Value from SystemConfig where Property='EncryptSync'");
    CDataTable rows;
    return query.ExecuteInto(m_env.config, rows) == 0 && rows.GetRowCount() > 0 && rows.GetStringAt(0, 0) == "YES";
}

void CSynchronizeBrevane::OfferEncryption()
{
    if (!EncryptSyncOn())
    {
        m_encryptedSending = false;
        return;
    }
    TerminalMonitorMsg offer;
    CSyncPayloadWriter(offer, SYNC_MSG_ENCRYPTION, kSyncRequest).U32(1).U32(kOfferKeySize).Finish();
    Transmit(offer);
    const std::string key = GetSyncKey(static_cast<int>(kOfferKeySize));
    m_socket.SetSendKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    m_encryptedSending = true;
}

void CSynchronizeBrevane::KeyMismatch()
{
    m_env.manager.SetKeyMismatch(GetPeerAddress(), true);
    throw CSyncKeyMismatch();
}

bool CSynchronizeBrevane::ProveKey()
{
    m_earlyClaims.clear();
    m_keyProof.reset();
    if (!EncryptSyncOn()) return true;
    const uint64_t challenge = NewKeyChallenge();
    TerminalMonitorMsg out;
    CSyncPayloadWriter(out, SYNC_MSG_ENCRYPTION, kSyncRequest).U32(1).U32(kOfferKeySize).U64(challenge).Finish();
    Transmit(out);
    m_proving = true;
    const bool answered = DoMessageQueue(kProofWaitMs, SYNC_MSG_ENCRYPTION, 0);
    m_proving = false;
    if (!answered || !m_keyProof)
    {
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ProveKey() - peer %s gave no proof of the link key\n",
                         GetPeerAddress().c_str());
        return false;
    }
    if (*m_keyProof == SyncKeyProof(GetSyncKey(static_cast<int>(kOfferKeySize)), challenge)) return true;
    TerminalMonitorMsg refusal;
    CSyncPayloadWriter(refusal, SYNC_MSG_ENCRYPTION, kSyncResponse | kSyncRejected).Finish();
    Transmit(refusal);
    m_queue.XmitQueue();
    KeyMismatch();
}

int CSynchronizeBrevane::ParseEncryptionMsg(int& index)
{
    const uint16_t flags = m_message.GetFlags();
    CSyncPayloadReader reader(m_message);
    if (flags & kSyncResponse)
    {
        // The peer refused this end's proof: its key differs. (A peer that knew no code 22 would
        // answer as to any unknown code.)
        if ((flags & kSyncRejected) && !(flags & kSyncUnknown)) KeyMismatch();
        if (reader.Remaining() >= 8) m_keyProof = reader.U64();
        index = 0;
        return 1;
    }
    if (!(flags & kSyncRequest)) return 1;
    const uint32_t on = reader.U32();
    const uint32_t keySize = reader.U32();
    if (on != 1 || (keySize != 128 && keySize != 256)) return 1;
    const std::string key = GetSyncKey(static_cast<int>(keySize));
    m_socket.SetReceiveKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    if (reader.Remaining() >= 8)
    {
        TerminalMonitorMsg proof;
        CSyncPayloadWriter(proof, SYNC_MSG_ENCRYPTION, kSyncResponse).U64(SyncKeyProof(key, reader.U64())).Finish();
        Transmit(proof);
    }
    return 1;
}
