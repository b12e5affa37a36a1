#pragma once
// Asks PAM (service "brevane") whether a name and password may log on: authentication, then the
// account check.
#include <chrono>
#include <string>

// PAM's status (PAM_SUCCESS when both steps pass). `confDir` is the folder of PAM service files,
// empty for the system's; `peer` goes to PAM as the remote host when not empty. On success
// `account` is the name PAM settled on; otherwise `error` says why (never with the password).
// A few checks run at once; one that finds no free slot within seconds is refused
// (PAM_MAXTRIES). The wait the modules ask for after a failure happens after the slot is given
// back: here, or by the caller when it takes it in `failDelay`.
int PamCheck(const std::string& user, const std::string& password, const std::string& confDir,
             const std::string& peer, std::string& account, std::string& error,
             std::chrono::microseconds* failDelay = nullptr);
