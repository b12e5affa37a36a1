/*
 * Keeps a list of 32-bit values in a vector, with the methods here taking the object's mutex
 * before they touch it. Operations that read a second list first take a Snapshot under that list's
 * lock, release it, and only then lock this one. Positions go through CheckIndex, which takes no
 * lock itself, so callers hold the mutex across both the check and the access.
 */
#include "CookieArray.h"

#include <algorithm>
#include <stdexcept>

// Only the values are copied; the new object has its own mutex.
CCookieArray::CCookieArray(const CCookieArray& other) : m_cookies(other.Snapshot()) {}

CCookieArray& CCookieArray::operator=(const CCookieArray& other)
{
    Copy(other);
    return *this;
}

std::vector<uint32_t> CCookieArray::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_cookies;
}

void CCookieArray::CheckIndex(int index, size_t limit) const
{
    // The sign test comes first because the cast would turn -1 into a huge size_t. The limit
    // itself is already out of range.
    if (index < 0 || static_cast<size_t>(index) >= limit) throw std::invalid_argument("CCookieArray index out of range");
}

// Only Add avoids duplicates; SetAt, InsertAt and Append can store equal cookies, and Find and
// Remove then act on the first.
int CCookieArray::Add(uint32_t cookie)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_cookies.begin(), m_cookies.end(), cookie);
    if (found != m_cookies.end()) return static_cast<int>(found - m_cookies.begin());
    m_cookies.push_back(cookie);
    return static_cast<int>(m_cookies.size()) - 1;
}

void CCookieArray::Remove(uint32_t cookie)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_cookies.begin(), m_cookies.end(), cookie);
    if (found != m_cookies.end()) m_cookies.erase(found);
}

int CCookieArray::Find(uint32_t cookie) const
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_cookies.begin(), m_cookies.end(), cookie);
    return found == m_cookies.end() ? -1 : static_cast<int>(found - m_cookies.begin());
}

int CCookieArray::GetCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_cookies.size());
}

uint32_t CCookieArray::GetAt(int index) const
{
    std::lock_guard lock(m_mutex);
    CheckIndex(index, m_cookies.size());
    return m_cookies[static_cast<size_t>(index)];
}

void CCookieArray::SetSize(int size)
{
    std::lock_guard lock(m_mutex);
    // A negative size empties the list, and growth fills with zeros.
    m_cookies.resize(static_cast<size_t>(std::max(size, 0)));
}

void CCookieArray::FreeExtra()
{
    std::lock_guard lock(m_mutex);
    m_cookies.shrink_to_fit();
}

void CCookieArray::RemoveAll()
{
    std::lock_guard lock(m_mutex);
    m_cookies.clear();
}

void CCookieArray::SetAt(int index, uint32_t cookie)
{
    std::lock_guard lock(m_mutex);
    CheckIndex(index, m_cookies.size());
    m_cookies[static_cast<size_t>(index)] = cookie;
}

void CCookieArray::SetAtGrow(int index, uint32_t cookie)
{
    std::lock_guard lock(m_mutex);
    // With this limit only a negative index throws; a large one makes the list grow.
    CheckIndex(index, SIZE_MAX);
    if (static_cast<size_t>(index) >= m_cookies.size()) m_cookies.resize(static_cast<size_t>(index) + 1);
    m_cookies[static_cast<size_t>(index)] = cookie;
}

int CCookieArray::Append(const CCookieArray& other)
{
    // Copying before locking avoids a deadlock when two threads append two lists to each other,
    // and lets a list be appended to itself.
    const auto added = other.Snapshot();
    std::lock_guard lock(m_mutex);
    const int first = static_cast<int>(m_cookies.size());
    m_cookies.insert(m_cookies.end(), added.begin(), added.end());
    return first;
}

void CCookieArray::Copy(const CCookieArray& other)
{
    if (&other == this) return;
    auto copied = other.Snapshot();
    std::lock_guard lock(m_mutex);
    m_cookies = std::move(copied);
}

void CCookieArray::InsertAt(int index, uint32_t cookie, int count)
{
    std::lock_guard lock(m_mutex);
    CheckIndex(index, SIZE_MAX);
    if (count <= 0) return;
    // An index past the end pads with zeros: inserting 2 cookies at 5 into 3 elements pads to 5
    // and ends with 7.
    if (static_cast<size_t>(index) > m_cookies.size()) m_cookies.resize(static_cast<size_t>(index));
    m_cookies.insert(m_cookies.begin() + index, static_cast<size_t>(count), cookie);
}

void CCookieArray::InsertAt(int index, const CCookieArray& other)
{
    const auto added = other.Snapshot();
    std::lock_guard lock(m_mutex);
    // The extra 1 admits index == size, which appends. Unlike the other overload, nothing is
    // padded.
    CheckIndex(index, m_cookies.size() + 1);
    m_cookies.insert(m_cookies.begin() + index, added.begin(), added.end());
}

void CCookieArray::RemoveAt(int index, int count)
{
    std::lock_guard lock(m_mutex);
    CheckIndex(index, m_cookies.size());
    // The sum is formed in size_t, so a large count cannot overflow int. A count of 0 removes
    // nothing, but the index must still exist.
    if (count < 0 || static_cast<size_t>(index) + static_cast<size_t>(count) > m_cookies.size())
        throw std::invalid_argument("CCookieArray index out of range");
    m_cookies.erase(m_cookies.begin() + index, m_cookies.begin() + index + count);
}
