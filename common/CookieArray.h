#pragma once
// A list of 32-bit cookies (ids of registered clients) shared between threads: each operation is
// atomic under the list's mutex, sequences of them are not. Positions outside the list throw
// std::invalid_argument.
#include <cstdint>
#include <mutex>
#include <vector>

class CCookieArray
{
public:
    CCookieArray() = default;
    CCookieArray(const CCookieArray& other);
    CCookieArray& operator=(const CCookieArray& other);

    // The index of an equal cookie already present, else appends it and returns its index.
    int Add(uint32_t cookie);
    // Removes the first equal cookie; an unknown cookie changes nothing.
    void Remove(uint32_t cookie);
    int Find(uint32_t cookie) const;
    int GetCount() const;
    uint32_t GetAt(int index) const;

    int GetSize() const { return GetCount(); }
    int GetUpperBound() const { return GetCount() - 1; }
    void SetSize(int size);
    void FreeExtra();
    void RemoveAll();
    void SetAt(int index, uint32_t cookie);
    // Grows the list with zeros up to the index when needed.
    void SetAtGrow(int index, uint32_t cookie);
    // Appends the other list; returns the index of its first element here.
    int Append(const CCookieArray& other);
    void Copy(const CCookieArray& other);
    void InsertAt(int index, uint32_t cookie, int count = 1);
    void InsertAt(int index, const CCookieArray& other);
    void RemoveAt(int index, int count = 1);

private:
    std::vector<uint32_t> Snapshot() const;
    void CheckIndex(int index, size_t limit) const;

    mutable std::recursive_mutex m_mutex;
    std::vector<uint32_t> m_cookies;
};
