#pragma once
// Table policies of the authorizer: which rights an access to a table needs, and whether the
// table's changes go to the partner server.
#include <cstdint>
#include <map>
#include <string>

// A requirement: bits 0-62 are rights the caller must all hold; bit 63 marks "not replicated".
using TablePolicy = uint64_t (*)(int action, const char* table, const char* column);

constexpr uint64_t kNotReplicated = 0x8000000000000000ULL;
constexpr int64_t kAllRights = 0x7FFFFFFFFFFFFFFFLL;
constexpr int64_t kRightAdminister = 0x10;
constexpr int64_t kRightInstallFiles = 0x80;

uint64_t PolicyAdministration(int action, const char* table, const char* column);
uint64_t PolicyModules(int action, const char* table, const char* column);
uint64_t PolicyTerminals(int action, const char* table, const char* column);
uint64_t PolicyLocks(int action, const char* table, const char* column);
uint64_t PolicyUsers(int action, const char* table, const char* column);
uint64_t PolicyPermissions(int action, const char* table, const char* column);
uint64_t PolicyTerminalServers(int action, const char* table, const char* column);
uint64_t PolicyManagementServers(int action, const char* table, const char* column);
uint64_t PolicyDisplayClients(int action, const char* table, const char* column);
uint64_t PolicySchedule(int action, const char* table, const char* column);
uint64_t PolicyCameras(int action, const char* table, const char* column);
uint64_t PolicyVMware(int action, const char* table, const char* column);
uint64_t PolicyTerminalCommands(int action, const char* table, const char* column);
uint64_t PolicyFree(int action, const char* table, const char* column);
uint64_t PolicyEventHistory(int action, const char* table, const char* column);
uint64_t PolicyNotReplicated(int action, const char* table, const char* column);

// Table names compare without regard to case: an older file may spell a name differently.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using PolicyMap = std::map<std::string, TablePolicy, NoCaseLess>;

PolicyMap ConfigurationPolicies();
PolicyMap HistoryPolicies();

// The rights that deleting and inserting rows of the table need (0x2 for a table without policy).
uint64_t WriteRequirement(const PolicyMap& policies, const std::string& table);

// True when the table has a policy whose insert requirement lacks the not-replicated mark.
bool IsReplicatedTable(const PolicyMap& policies, const std::string& table);
