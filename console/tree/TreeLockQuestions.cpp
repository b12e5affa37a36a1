/*
 * Asks whether a lock held elsewhere should be taken over and returns the answer; the unlocking
 * itself is left to the caller. AskTakeOverLock first deals with a missing or disconnected server,
 * and only then has QuestionOf choose the wording for the kind of object.
 */
#include "TreeLockQuestions.h"

#include "Server.h"
#include "UserPrompts.h"

namespace {

// The name goes between head and tail, which bring the quotes around it: Cam1 gives "Camera 'Cam1'
// is already locked." and so on. The pointers refer to string literals and stay valid after the
// function returns.
struct Question
{
    const char* head;
    const char* tail;
    const char* caption;
};

Question QuestionOf(LockedObject object)
{
    switch (object) {
    case LockedObject::TerminalServer:
        return {"Terminal Server '",
                "' is already locked. This server cannot be modified until it is unlocked. Unlocking a server that is being "
                "modified by another Corviskline can cause loss of data. Do you want to unlock it now?",
                "Terminal Server is already locked"};
    case LockedObject::DisplayClient:
        return {"Display Client '",
                "' is already locked. This display client cannot be modified until it is unlocked. Unlocking a display client "
                "that is being modified by another Corviskline can cause loss of data. Do you want to unlock it now?",
                "Display Client is already locked"};
    case LockedObject::Overlay:
        return {"Overlay '",
                "' is already locked. This overlay cannot be modified until it is unlocked. Unlocking an overlay that is being "
                "modified by another Corviskline can cause loss of data. Do you want to unlock it now?",
                "Overlay is already locked"};
    case LockedObject::Camera:
        return {"Camera '",
                "' is already locked. This camera cannot be modified until it is unlocked. Unlocking a camera that is being "
                "modified by another Corviskline can cause loss of data. Do you want to unlock it now?",
                "Camera is already locked"};
    case LockedObject::VCenterServer:
        return {"VM Server '",
                "' is already locked. This VM Server cannot be modified until it is unlocked. Unlocking a VM Server that is being "
                "modified by another Corviskline can cause loss of data. Do you want to unlock it now?",
                "VM Serve is already locked"};
    }
    // Reached only by a value outside the enumerators, as each of them returns above; a new
    // enumerator needs its own case or it asks an empty question.
    return {"", "", ""};
}

}  // namespace

bool AskTakeOverLock(const CServer* server, LockedObject object, const std::string& name, unsigned icon)
{
    if (!server) return false;
    if (!server->IsConnected()) {
        UserPrompts().MessageBox("Connection to Server Lost", "Corviskline", MB_OK);
        return false;
    }
    const Question question = QuestionOf(object);
    // The icon bits are combined with MB_YESNO, so `icon` must not carry button flags. Any answer
    // but IDYES counts as a refusal.
    return UserPrompts().MessageBox(question.head + name + question.tail, question.caption, MB_YESNO | icon) == IDYES;
}
