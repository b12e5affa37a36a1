#pragma once
// Asks PAM (service "brevane") whether a name and password may log on: authentication, then the
// account check.
#include <string>

// PAM's status (PAM_SUCCESS when both steps pass). `confDir` is the folder of PAM service files,
// empty for the system's; `peer` goes to PAM as the remote host when not empty. On success
// `account` is the name PAM settled on; otherwise `error` says why (never with the password).
int PamCheck(const std::string& user, const std::string& password, const std::string& confDir,
             const std::string& peer, std::string& account, std::string& error);
