#include "PamCheck.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kService = "brevane";

struct Conversation
{
    const std::string* user;
    const std::string* password;
};

// PAM owns and frees the answers, so they are allocated the way it expects.
int Converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data)
{
    if (count <= 0) return PAM_CONV_ERR;
    const auto* conv = static_cast<const Conversation*>(data);
    auto* answers = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const std::string* text = nullptr;
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF: text = conv->password; break;
        case PAM_PROMPT_ECHO_ON: text = conv->user; break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO: continue;
        default:
            for (int j = 0; j < i; ++j) std::free(answers[j].resp);
            std::free(answers);
            return PAM_CONV_ERR;
        }
        answers[i].resp = strdup(text->c_str());
    }
    *responses = answers;
    return PAM_SUCCESS;
}

struct PamEnd
{
    int* status;
    void operator()(pam_handle_t* handle) const { pam_end(handle, *status); }
};

// Some modules check passwords with crypt(3), whose result is shared by the whole process.
std::mutex& PamMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

int PamCheck(const std::string& user, const std::string& password, const std::string& confDir,
             const std::string& peer, std::string& account, std::string& error)
{
    Conversation data{&user, &password};
    const pam_conv conv{&Converse, &data};
    std::lock_guard guard(PamMutex());
    pam_handle_t* raw = nullptr;
    int status = pam_start_confdir(kService, user.c_str(), &conv, confDir.empty() ? nullptr : confDir.c_str(), &raw);
    if (status != PAM_SUCCESS) {
        error = std::string("PAM cannot start: ") + pam_strerror(raw, status);
        if (raw) pam_end(raw, status);
        return status;
    }
    std::unique_ptr<pam_handle_t, PamEnd> handle(raw, PamEnd{&status});
    if (!peer.empty()) pam_set_item(raw, PAM_RHOST, peer.c_str());
    status = pam_authenticate(raw, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(raw, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status != PAM_SUCCESS) {
        error = pam_strerror(raw, status);
        return status;
    }
    const void* item = nullptr;
    if (pam_get_item(raw, PAM_USER, &item) != PAM_SUCCESS || !item) {
        error = "PAM named no account";
        status = PAM_USER_UNKNOWN;
        return status;
    }
    account = static_cast<const char*>(item);
    return status;
}
