#pragma once
// Failures of the vCenter client: a code of its own and a text for the operator.
#include <stdexcept>
#include <string>

enum VimErrorCode : int
{
    VIM_OK = 0,
    VIM_INVALID_ADDRESS = 1,
    VIM_CONNECT_FAILED = 2,
    VIM_TIMEOUT = 3,
    VIM_ABORTED = 4,
    VIM_TLS_FAILED = 5,
    VIM_REPLY_TOO_LARGE = 6,
    VIM_HTTP_STATUS = 7,
    VIM_MALFORMED_REPLY = 8,
    VIM_FAULT = 9,
    VIM_NOT_CONNECTED = 10,
    VIM_NO_CLIENT = 11,
    // The connection died after a call that is not safe to repeat was sent: whether it ran is not
    // known, so the session's state must be read again.
    VIM_CALL_LOST = 12,
};

// What a port throws where the call has no result of its own to carry a failure.
class CVimError : public std::runtime_error
{
public:
    CVimError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};
