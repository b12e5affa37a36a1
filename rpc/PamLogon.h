#pragma once
// Checks a console user's name and password with PAM (service "brevane": authentication, then the
// account check). The account is the one PAM settled on, which NSS must know.
#include "CallerContext.h"

#include <optional>
#include <string>

// Longest name and password taken to PAM; longer ones, or ones with control characters, are
// refused before PAM sees them.
constexpr size_t kMaxLogonUser = 256;
constexpr size_t kMaxLogonPassword = 1024;

bool IsAcceptableLogonInput(const std::string& user, const std::string& password);

// `confDir` is the folder of PAM service files, empty for the system's. `peer` goes to PAM as the
// remote host. On refusal, `error` says why (never with the password).
std::optional<CCallerIdentity> PamLogon(const std::string& user, const std::string& password,
                                        const std::string& confDir, const std::string& peer, std::string& error);
