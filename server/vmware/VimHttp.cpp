#include "VimHttp.h"

#include "LogFile.h"
#include "VimError.h"
#include "platform/Settings.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

VimHttpOptions ReadVimHttpOptions()
{
    VimHttpOptions options;
    options.caFile = GetSettingString("VCenterCAFile", "");
    options.verifyTls = GetSettingInt("VCenterVerifyTLS", 1) != 0;
    options.connectTimeoutSeconds = static_cast<long>(GetSettingInt("VCenterConnectTimeout", 10));
    options.requestTimeoutSeconds = static_cast<long>(GetSettingInt("VCenterRequestTimeout", 60));
    if (options.connectTimeoutSeconds <= 0) options.connectTimeoutSeconds = 10;
    if (options.requestTimeoutSeconds <= 0) options.requestTimeoutSeconds = 60;
    return options;
}

CVimHttp::CVimHttp()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl.reset(curl_easy_init());
    if (!m_curl) return;
    CURL* curl = m_curl.get();
    // The session cookie lives in this handle's memory only.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CVimHttp::Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // The body comes through a reader so that a re-send after a dead connection has to ask first.
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &CVimHttp::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, this);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &CVimHttp::Seek);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CVimHttp::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(VimMaxReplyBytes));
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &CVimHttp::AddCaFile);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
}

size_t CVimHttp::Write(char* data, size_t size, size_t count, void* self)
{
    auto* http = static_cast<CVimHttp*>(self);
    const size_t bytes = size * count;
    if (http->m_reply->size() + bytes > VimMaxReplyBytes) {
        http->m_tooLarge = true;
        return 0;
    }
    http->m_reply->append(data, bytes);
    return bytes;
}

size_t CVimHttp::Read(char* buffer, size_t size, size_t count, void* self)
{
    auto* http = static_cast<CVimHttp*>(self);
    const size_t bytes = std::min(size * count, http->m_body->size() - http->m_bodySent);
    http->m_body->copy(buffer, bytes, http->m_bodySent);
    http->m_bodySent += bytes;
    return bytes;
}

// libcurl rewinds the body to send the call again on a new connection when a reused one died before
// any answer came: the server may have run it already.
int CVimHttp::Seek(void* self, curl_off_t offset, int origin)
{
    auto* http = static_cast<CVimHttp*>(self);
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > http->m_body->size())
        return CURL_SEEKFUNC_CANTSEEK;
    if (!http->m_repeatable && http->m_bodySent > 0) {
        http->m_resendRefused = true;
        return CURL_SEEKFUNC_FAIL;
    }
    http->m_bodySent = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

void CVimHttp::AbortCallsLongerThan(std::chrono::milliseconds limit)
{
    int64_t current = m_callLimitMs;
    while ((current == 0 || limit.count() < current) && !m_callLimitMs.compare_exchange_weak(current, limit.count())) {
    }
}

int CVimHttp::Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* http = static_cast<CVimHttp*>(self);
    const int64_t limit = http->m_callLimitMs;
    if (limit > 0 && std::chrono::steady_clock::now() - http->m_callStart > std::chrono::milliseconds(limit))
        http->m_aborted = true;
    return http->m_aborted ? 1 : 0;
}

CURLcode CVimHttp::AddCaFile(CURL*, void* sslContext, void* self)
{
    const std::string& caFile = static_cast<CVimHttp*>(self)->m_options.caFile;
    if (caFile.empty()) return CURLE_OK;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    return X509_STORE_load_locations(store, caFile.c_str(), nullptr) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

void CVimHttp::ForgetSession()
{
    if (m_curl) curl_easy_setopt(m_curl.get(), CURLOPT_COOKIELIST, "ALL");
}

static int CodeOf(CURLcode result)
{
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT: return VIM_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK: return VIM_ABORTED;
    case CURLE_FILESIZE_EXCEEDED: return VIM_REPLY_TOO_LARGE;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER: return VIM_TLS_FAILED;
    default: return VIM_CONNECT_FAILED;
    }
}

int CVimHttp::Post(const std::string& url, const std::string& body, std::string& reply, std::string& errorText,
                   bool repeatable)
{
    reply.clear();
    if (!m_curl) {
        errorText = "No HTTP client";
        return VIM_NO_CLIENT;
    }
    if (m_aborted) {
        errorText = "The vCenter call was aborted";
        return VIM_ABORTED;
    }
    CURL* curl = m_curl.get();
    struct SlistFree
    {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, SlistFree> headers(curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8"));
    headers.reset(curl_slist_append(headers.release(), "SOAPAction: \"urn:vim25/6.7\""));
    // A large body would otherwise wait for "100 Continue" first.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, m_options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, m_options.requestTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, m_options.verifyTls ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, m_options.verifyTls ? 2L : 0L);
    m_reply = &reply;
    m_tooLarge = false;
    m_body = &body;
    m_bodySent = 0;
    m_repeatable = repeatable;
    m_resendRefused = false;
    m_callStart = std::chrono::steady_clock::now();
    const CURLcode result = curl_easy_perform(curl);
    m_reply = nullptr;
    m_body = nullptr;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200 || status == 500) return VIM_OK;
        reply.clear();
        errorText = "vCenter answered with HTTP status " + std::to_string(status);
        return VIM_HTTP_STATUS;
    }
    reply.clear();
    const int code = m_tooLarge ? VIM_REPLY_TOO_LARGE : m_resendRefused ? VIM_CALL_LOST : CodeOf(result);
    if (code == VIM_CALL_LOST)
        errorText = "The connection to vCenter died after the call was sent; it was not sent again";
    else if (code == VIM_REPLY_TOO_LARGE)
        errorText = "The vCenter reply is larger than 64 MiB";
    else if (code == VIM_ABORTED)
        errorText = "The vCenter call was aborted";
    else
        errorText = std::string("vCenter could not be reached: ") + (error[0] ? error : curl_easy_strerror(result));
    return code;
}
