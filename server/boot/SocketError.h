#pragma once
// What the raw exchange throws on a failed or short transfer: the errno of the failure (0 when the
// peer simply closed the connection). The connection thread catches it and ends the connection.
#include <stdexcept>

class CSocketError : public std::runtime_error
{
public:
    explicit CSocketError(int error);
    CSocketError(int error, const std::string& text);

    int GetError() const { return m_error; }

private:
    int m_error;
};
