#pragma once
// The session with one vCenter: the HTTP handle, the service content, the last failure. Shared by
// the server object and the objects it hands out, all on one thread (Abort from any).
#include "VimHttp.h"
#include "VimPorts.h"
#include "VimReply.h"

#include <mutex>
#include <string>
#include <vector>

struct VimRetrieved
{
    VimReply reply;
    std::vector<VimObjectContent> objects;
};

class CVimSoapClient
{
public:
    bool Valid() const { return m_http.Valid(); }

    // Logs in; false with the last error set.
    bool Login(const std::string& address, const std::string& user, const std::string& password);
    void Logout();
    bool LoggedIn() const { return m_loggedIn; }
    const VimServiceContent& Content() const { return m_content; }

    // One call; throws CVimFault or CVimError.
    VimReply Call(const std::string& method, const VimMoRef& target, const std::string& arguments);
    // Properties of one object; throws.
    VimRetrieved Retrieve(const VimMoRef& object, const std::vector<std::string>& paths);
    // Starts a task; null with the last error (and objectError, when given) on failure.
    VimTaskPtr StartTask(const std::string& method, const VimMoRef& target, const std::string& arguments,
                         std::string* objectError = nullptr);

    // A lost call stays the last error until the next login: it is why every later call fails.
    void SetLastError(int code, const std::string& text);
    int LastErrorCode();
    std::string LastErrorText();
    void Abort() { m_http.Abort(); }
    void AbortCallsLongerThan(std::chrono::milliseconds limit) { m_http.AbortCallsLongerThan(limit); }

private:
    CVimHttp m_http;
    std::string m_url;
    VimServiceContent m_content;
    bool m_loggedIn = false;
    std::mutex m_errorMutex;
    int m_lastErrorCode = 0;
    std::string m_lastErrorText;
};

// Throws CVimError when no session is open.
void RequireVimSession(const CVimSoapClient& client);
