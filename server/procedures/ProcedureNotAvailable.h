#pragma once
// Raised by a procedure whose body this server does not have yet. The dispatcher answers the
// caller with an error row instead of an empty success.
#include <stdexcept>

class CProcedureNotAvailable : public std::runtime_error
{
public:
    CProcedureNotAvailable() : std::runtime_error("Not available") {}
};
