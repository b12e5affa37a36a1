#pragma once
// Result codes of the console-facing calls: the values consoles and scripts already know.
#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = int32_t(0x80004005);
constexpr HRESULT E_POINTER = int32_t(0x80004003);
constexpr HRESULT E_ACCESSDENIED = int32_t(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);
constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);
// A fault inside the server that the method did not catch.
constexpr HRESULT RPC_E_SERVERFAULT = int32_t(0x80010105);
// The server is starting, restoring its configuration or stopping.
constexpr HRESULT BREVANE_E_NOTREADY = int32_t(0x80000015);
// The method ran, but the caller lacks a right it needs (no error HRESULT).
constexpr HRESULT BREVANE_S_ACCESSDENIED = 5;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
