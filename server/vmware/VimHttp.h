#pragma once
// One libcurl handle for one vCenter session: HTTPS POSTs with the session cookie, bounded in time
// and size, abortable from any thread.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct VimHttpOptions
{
    std::string caFile;  // PEM trusted besides the system store; empty: none
    bool verifyTls = true;
    long connectTimeoutSeconds = 10;
    long requestTimeoutSeconds = 60;
};

// The settings "VCenterCAFile", "VCenterVerifyTLS", "VCenterConnectTimeout", "VCenterRequestTimeout".
VimHttpOptions ReadVimHttpOptions();

constexpr size_t VimMaxReplyBytes = 64 * 1024 * 1024;

class CVimHttp
{
public:
    CVimHttp();
    bool Valid() const { return m_curl != nullptr; }

    void SetOptions(const VimHttpOptions& options) { m_options = options; }
    // Returns VIM_OK with the body (any HTTP status: SOAP faults come with 500), else a code and text.
    // When a reused connection dies under the call, only a repeatable call is sent again; any other
    // fails with VIM_CALL_LOST.
    int Post(const std::string& url, const std::string& body, std::string& reply, std::string& errorText,
             bool repeatable = false);
    void ForgetSession();
    void Abort() { m_aborted = true; }
    // Any thread: a call that runs longer than `limit` from now on is aborted, and with it every
    // later call; a longer limit asked for later does not lengthen it.
    void AbortCallsLongerThan(std::chrono::milliseconds limit);
    bool Aborted() const { return m_aborted; }

private:
    struct CurlFree
    {
        void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    };
    static size_t Write(char* data, size_t size, size_t count, void* self);
    static size_t Read(char* buffer, size_t size, size_t count, void* self);
    static int Seek(void* self, curl_off_t offset, int origin);
    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static CURLcode AddCaFile(CURL*, void* sslContext, void* self);

    std::unique_ptr<CURL, CurlFree> m_curl;
    VimHttpOptions m_options;
    std::atomic<bool> m_aborted{false};
    std::atomic<int64_t> m_callLimitMs{0};
    std::chrono::steady_clock::time_point m_callStart{};
    std::string* m_reply = nullptr;
    bool m_tooLarge = false;
    const std::string* m_body = nullptr;
    size_t m_bodySent = 0;
    bool m_repeatable = false;
    bool m_resendRefused = false;
};
