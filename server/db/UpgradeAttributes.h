#pragma once
// Attribute rows that the upgrade steps add to terminals, users and cameras. Each call appends one
// INSERT OR IGNORE statement to the list, so a row the object has already keeps its value and does
// not stop the rows after it.
#include <cstdint>
#include <string>
#include <vector>

void AddTerminalAttributeSql(std::vector<std::string>& statements, int64_t terminalId, const std::string& attribute,
                             const std::string& type, const std::string& value, bool useGroupValue);
// Users store no type.
void AddUserAttributeSql(std::vector<std::string>& statements, int64_t userId, const std::string& attribute,
                         const std::string& value, bool useGroupValue);
void AddCameraAttributeSql(std::vector<std::string>& statements, int64_t cameraId, const std::string& attribute,
                           const std::string& value);
