/*
 * Chooses the exception text from the errno, where 0 means the peer closed the connection.
 */
#include "SocketError.h"

#include <cstring>

CSocketError::CSocketError(int error) : CSocketError(error, error ? std::strerror(error) : "connection closed")
{
}

CSocketError::CSocketError(int error, const std::string& text) : std::runtime_error(text), m_error(error)
{
}
