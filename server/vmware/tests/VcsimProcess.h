#pragma once
// The test vCenter (tools/vcsim-brevane) on loopback ports of its own choosing: started with a
// certificate in a scratch folder, driven through its JSON control port, stopped with SIGTERM.
#include "TestProcess.h"
#include "testing/BuildPath.h"
#include "testing/TestTime.h"

#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <string>

class CVcsimProcess
{
public:
    explicit CVcsimProcess(const std::string& folder, int machines = 2)
        : m_process({VCSIM_PYTHON, VCSIM_SCRIPT, "--dir", MadeFolder(folder), "--machines", std::to_string(machines), "--lifeline"})
    {
        for (std::string line; m_process.ReadLine(line);) {
            if (line.starts_with("soap ")) m_soapPort = std::stoi(line.substr(5));
            if (line.starts_with("control ")) m_controlPort = std::stoi(line.substr(8));
            if (line.starts_with("cert ")) {
                m_certificate = line.substr(5);
                break;
            }
        }
    }

    bool Ready() const { return m_soapPort > 0 && m_controlPort > 0 && !m_certificate.empty(); }
    std::string Address() const { return "https://127.0.0.1:" + std::to_string(m_soapPort) + "/sdk"; }
    int SoapPort() const { return m_soapPort; }
    const std::string& Certificate() const { return m_certificate; }

    // Posts one JSON operation; returns the JSON answer.
    std::string Control(const std::string& json) const
    {
        std::string answer;
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        const std::string url = "http://127.0.0.1:" + std::to_string(m_controlPort) + "/";
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, json.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, long(TestTimeSeconds(60)));
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
            static_cast<std::string*>(out)->append(data, size * count);
            return size * count;
        });
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
        curl_easy_perform(curl.get());
        return answer;
    }

private:
    static std::string MadeFolder(const std::string& folder)
    {
        std::filesystem::create_directories(folder);
        return folder;
    }

    CTestProcess m_process;
    int m_soapPort = 0;
    int m_controlPort = 0;
    std::string m_certificate;
};

// Settings lines for a client of a test vCenter: a busy machine's simulator may take long to answer,
// which only a hang should exceed.
inline std::string SimulatorTimeouts(int requestSeconds = 60)
{
    return "\nVCenterConnectTimeout=" + std::to_string(TestTimeSeconds(60)) +
           "\nVCenterRequestTimeout=" + std::to_string(TestTimeSeconds(requestSeconds));
}

// The text value of "key" in a flat JSON answer.
inline std::string JsonText(const std::string& json, const std::string& key)
{
    const std::string marker = "\"" + key + "\": \"";
    const size_t start = json.find(marker);
    if (start == std::string::npos) return "";
    const size_t end = json.find('"', start + marker.size());
    return json.substr(start + marker.size(), end - start - marker.size());
}
