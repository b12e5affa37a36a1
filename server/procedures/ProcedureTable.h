#pragma once
// The names of the stored procedures, each with the handler that reads its arguments, runs its
// rights step and calls its body.
#include <span>
#include <string_view>

struct CProcedureCall;

struct ProcedureEntry
{
    const char* name;
    void (*run)(CProcedureCall& call);
};

// Every procedure, in the order names are compared.
std::span<const ProcedureEntry> Procedures();
// The procedure whose whole name equals `name` without regard to case, or null.
const ProcedureEntry* FindProcedure(std::string_view name);
