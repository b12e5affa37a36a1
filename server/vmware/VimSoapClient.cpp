/*
 * Holds the vCenter session and carries its calls. Login fetches the service content, which names
 * the managers that later calls address, and sets the logged-in flag last. Retrieve and StartTask
 * build on Call, which posts one envelope and decodes the reply or throws. A lost call clears the
 * flag and pins the last error, so work that goes through RequireVimSession fails until the next
 * login.
 */
#include "VimSoapClient.h"

#include "LogFile.h"
#include "VimAddress.h"
#include "VimRequest.h"

namespace
{
// Calls that only read: sending one twice does no harm. Any other call may have run already when
// its connection died, and the paged and update reads move the server's position.
bool IsRepeatable(const std::string& method)
{
    // A method not listed counts as not repeatable, so a new read-only call is sent once unless it
    // is added here.
    return method == "RetrieveServiceContent" || method == "RetrievePropertiesEx" || method == "RetrieveProperties" ||
           method == "RetrieveEntityScheduledTask" || method == "CurrentTime";
}

// A fixed record of a started task that never asks the server. The type is empty when it could not
// be read.
class CVimTask : public IVimTask
{
public:
    CVimTask(std::string id, std::string type) : m_id(std::move(id)), m_type(std::move(type)) {}
    std::string GetId() override { return m_id; }
    std::string GetType() override { return m_type; }

private:
    std::string m_id;
    std::string m_type;
};
}

// Works from a clean state: a failure at any step leaves the client logged out, with the reason in
// the last error.
bool CVimSoapClient::Login(const std::string& address, const std::string& user, const std::string& password)
{
    m_loggedIn = false;
    {
        // A new session ends what a lost call left unknown.
        const std::lock_guard lock(m_errorMutex);
        // Written directly, since SetLastError refuses to replace VIM_CALL_LOST.
        m_lastErrorCode = VIM_OK;
        m_lastErrorText.clear();
    }
    m_http.ForgetSession();
    if (!IsValidVimAddress(address)) {
        SetLastError(VIM_INVALID_ADDRESS, "Invalid vCenter address");
        return false;
    }
    const VimHttpOptions options = ReadVimHttpOptions();
    if (!options.verifyTls)
        GetLogFile().LogAlways("Warning: the certificate of vCenter %s is not checked (VCenterVerifyTLS is 0)\n",
                               address.c_str());
    m_http.SetOptions(options);
    // Options and URL must be in place before the first Call, which posts to m_url.
    m_url = address;
    try {
        // This call needs no login and has to come first: its answer names the session manager
        // that the Login call is sent to.
        m_content = DecodeServiceContent(Call("RetrieveServiceContent", {"ServiceInstance", "ServiceInstance"}, "").response);
        Call("Login", m_content.sessionManager, VimElement("userName", user) + VimElement("password", password));
    } catch (const CVimError& error) {
        SetLastError(error.Code(), error.what());
        return false;
    }
    m_loggedIn = true;
    SetLastError(VIM_OK, "");
    return true;
}

// The flag is cleared before the call, so the client counts as logged out even if the call throws.
// After a lost call the flag is already false and nothing is sent.
void CVimSoapClient::Logout()
{
    if (!m_loggedIn) return;
    m_loggedIn = false;
    try {
        Call("Logout", m_content.sessionManager, "");
    } catch (const CVimFault&) {
        // A session the server already ended needs no logout.
    }
    m_http.ForgetSession();
}

// Does not check for a session itself, because Login and Logout run it while the flag is false.
// Other callers check first.
VimReply CVimSoapClient::Call(const std::string& method, const VimMoRef& target, const std::string& arguments)
{
    std::string reply, errorText;
    const int code = m_http.Post(m_url, VimEnvelope(method, target, arguments), reply, errorText, IsRepeatable(method));
    if (code == VIM_CALL_LOST) {
        // The session's state is unknown now: what comes after fails until the next login.
        const std::string text = method + ": " + errorText;
        m_loggedIn = false;
        const std::lock_guard lock(m_errorMutex);
        m_lastErrorCode = code;
        m_lastErrorText = text;
        throw CVimError(code, text);
    }
    // Not stored here: whoever catches the error decides whether it becomes the last error.
    if (code != VIM_OK) throw CVimError(code, errorText);
    return DecodeVimReply(reply, method);
}

// Reads the named properties of one object without any traversal.
VimRetrieved CVimSoapClient::Retrieve(const VimMoRef& object, const std::vector<std::string>& paths)
{
    std::string pathSet;
    for (const std::string& path : paths) pathSet += VimElement("pathSet", path);
    const std::string spec = "<specSet><propSet>" + VimElement("type", object.type) + pathSet + "</propSet><objectSet>" +
                             VimRefElement("obj", object) + "</objectSet></specSet><options/>";
    VimRetrieved retrieved;
    // Kept beside the objects because their properties are pointers into this reply's document and
    // are valid only as long as it is.
    retrieved.reply = Call("RetrievePropertiesEx", m_content.propertyCollector, spec);
    std::string token;
    retrieved.objects = DecodeRetrieveResult(retrieved.reply.response, token);
    return retrieved;
}

// The outer try covers starting the task, the inner one only the look at its type, so a failed
// look cannot turn a running task into a failure.
VimTaskPtr CVimSoapClient::StartTask(const std::string& method, const VimMoRef& target, const std::string& arguments,
                                     std::string* objectError)
{
    try {
        RequireVimSession(*this);
        const VimMoRef task = DecodeReturnedMoRef(Call(method, target, arguments).response);
        std::string type;
        try {
            const VimRetrieved info = Retrieve(task, {"info"});
            if (!info.objects.empty()) type = VimXmlChildText(info.objects[0].Find("info"), "descriptionId");
        } catch (const CVimError&) {
            // The task runs; only its type stays unknown.
        }
        // Has no effect if the call for the type was lost: the task is still returned, while the
        // last error stays VIM_CALL_LOST.
        SetLastError(VIM_OK, "");
        if (objectError) objectError->clear();
        return std::make_unique<CVimTask>(task.value, type);
    } catch (const CVimError& error) {
        SetLastError(error.Code(), error.what());
        if (objectError) *objectError = error.what();
        return nullptr;
    }
}

// Once a call is lost, even VIM_OK is ignored. A later VIM_NOT_CONNECTED therefore does not hide
// the cause.
void CVimSoapClient::SetLastError(int code, const std::string& text)
{
    const std::lock_guard lock(m_errorMutex);
    if (m_lastErrorCode == VIM_CALL_LOST) return;
    m_lastErrorCode = code;
    m_lastErrorText = text;
}

int CVimSoapClient::LastErrorCode()
{
    const std::lock_guard lock(m_errorMutex);
    return m_lastErrorCode;
}

std::string CVimSoapClient::LastErrorText()
{
    const std::lock_guard lock(m_errorMutex);
    return m_lastErrorText;
}

// Looks only at the local flag. A session that ended on the server shows up as a fault from the
// next call.
void RequireVimSession(const CVimSoapClient& client)
{
    if (!client.LoggedIn()) throw CVimError(VIM_NOT_CONNECTED, "Not logged in to vCenter");
}
