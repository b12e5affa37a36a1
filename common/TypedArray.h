/*
 * Stores values in a vector whose size is the capacity, while m_count says how many slots are in
 * use. SetSize does the growing for the adding, inserting, appending and copying methods, so the
 * growth policy sits in one place. Slots past the count are kept at T(), which lets SetSize extend
 * into them without clearing. A call that changes the size may move the buffer, so pointers,
 * references and iterators taken earlier must not be used after it.
 */
#pragma once
// Growable array of values with 0-based signed 64-bit indexes. Positions outside the array
// raise std::invalid_argument. When the buffer must grow it grows by the growth step, or by
// count / 8 clamped to 32..1024 when the step is 0, so appends are amortised constant.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

template <class T>
class CTypedArray
{
public:
    using value_type = T;

    CTypedArray() = default;

    int64_t GetSize() const { return m_count; }
    int64_t GetCount() const { return m_count; }
    int64_t GetUpperBound() const { return m_count - 1; }
    bool IsEmpty() const { return m_count == 0; }

    const T& GetAt(int64_t index) const { return m_data[Checked(index)]; }
    void SetAt(int64_t index, T value) { m_data[Checked(index)] = std::move(value); }
    T& ElementAt(int64_t index) { return m_data[Checked(index)]; }
    const T& operator[](int64_t index) const { return GetAt(index); }
    T& operator[](int64_t index) { return ElementAt(index); }
    const T* GetData() const { return m_data.data(); }
    T* GetData() { return m_data.data(); }
    const T* begin() const { return m_data.data(); }
    const T* end() const { return m_data.data() + m_count; }
    T* begin() { return m_data.data(); }
    T* end() { return m_data.data() + m_count; }

    void SetSize(int64_t count, int64_t growBy = -1)
    {
        if (count < 0) throw std::invalid_argument("negative array size");
        // The default of -1 keeps the current step; 0 selects the automatic one.
        if (growBy >= 0) m_growBy = growBy;
        if (count == 0)
        {
            // Swapping with an empty vector gives the memory back, which clear() would not do.
            std::vector<T>().swap(m_data);
        }
        else if (m_data.empty())
        {
            m_data.assign(static_cast<size_t>(count), T());
        }
        else if (count <= Capacity())
        {
            // Growing reuses slots that are cleared already; shrinking releases the dropped values.
            for (int64_t i = count; i < m_count; ++i) m_data[i] = T();
        }
        else
        {
            int64_t step = m_growBy ? m_growBy : std::clamp<int64_t>(m_count / 8, 32, 1024);
            // With the automatic step, a second Add to an array of capacity 1 gives max(2, 1 + 32)
            // = 33 slots, so the next 31 adds need no new buffer.
            std::vector<T> grown(static_cast<size_t>(std::max(count, Capacity() + step)));
            std::move(m_data.begin(), m_data.begin() + m_count, grown.begin());
            m_data.swap(grown);
        }
        m_count = count;
    }

    void SetAtGrow(int64_t index, T value)
    {
        if (index < 0) throw std::invalid_argument("negative array index");
        // Slots skipped between the old end and index stay at T().
        if (index >= m_count) SetSize(index + 1);
        m_data[index] = std::move(value);
    }

    int64_t Add(T value)
    {
        int64_t index = m_count;
        SetAtGrow(index, std::move(value));
        return index;
    }

    void InsertAt(int64_t index, T value, int64_t count = 1)
    {
        // An index past the end pads with T(): inserting 9 at 4 into the integers 1, 2 gives 1, 2,
        // 0, 0, 9.
        OpenGap(index, count); // value is a copy: growing may move the element it came from
        std::fill(m_data.begin() + index, m_data.begin() + index + count, value);
    }

    void InsertAt(int64_t index, const CTypedArray& other)
    {
        if (other.m_count == 0) return;
        std::vector<T> values(other.begin(), other.end()); // `other` may be this array
        OpenGap(index, static_cast<int64_t>(values.size()));
        std::move(values.begin(), values.end(), m_data.begin() + index);
    }

    void RemoveAt(int64_t index, int64_t count = 1)
    {
        // Comparing count with m_count - index avoids the overflow that index + count could have.
        if (index < 0 || count < 0 || index > m_count || count > m_count - index)
            throw std::invalid_argument("array range out of bounds");
        std::move(m_data.begin() + index + count, m_data.begin() + m_count, m_data.begin() + index);
        // Clears the vacated tail to keep unused slots at T(). Removing 2 at 1 from 1, 2, 3, 4, 5
        // leaves 1, 4, 5, 4, 5 after the move, and then the last two are reset. The capacity
        // stays.
        std::fill(m_data.begin() + m_count - count, m_data.begin() + m_count, T());
        m_count -= count;
    }

    void RemoveAll() { SetSize(0); }

    int64_t Append(const CTypedArray& other)
    {
        int64_t old = m_count;
        // Resizing this array would also change other's count and perhaps its buffer, so appending
        // to itself works from a copy.
        if (&other == this)
        {
            CTypedArray copy(other);
            return Append(copy);
        }
        SetSize(m_count + other.m_count);
        std::copy(other.begin(), other.end(), m_data.begin() + old);
        return old;
    }

    void Copy(const CTypedArray& other)
    {
        // The growth step is not taken over from other.
        if (&other == this) return;
        SetSize(other.m_count);
        std::copy(other.begin(), other.end(), m_data.begin());
    }

    void FreeExtra()
    {
        // Drops the spare slots, so the capacity equals the count and the next Add allocates
        // again.
        m_data.resize(static_cast<size_t>(m_count));
        m_data.shrink_to_fit();
    }

protected:
    int64_t IndexOf(const T& value) const
    {
        // Linear search for the first match.
        auto it = std::find(begin(), end(), value);
        return it == end() ? -1 : it - begin();
    }

    void SortValues(bool ascending)
    {
        if (ascending)
            std::sort(begin(), end());
        else
            std::sort(begin(), end(), [](const T& a, const T& b) { return b < a; });
    }

    int64_t Capacity() const { return static_cast<int64_t>(m_data.size()); }

    size_t Checked(int64_t index) const
    {
        if (index < 0 || index >= m_count) throw std::invalid_argument("array index out of bounds");
        return static_cast<size_t>(index);
    }

private:
    // Makes room for count values before index (growing to index + count past the end).
    void OpenGap(int64_t index, int64_t count)
    {
        if (index < 0 || count < 0) throw std::invalid_argument("negative array index or count");
        if (count == 0) return;
        if (index >= m_count)
        {
            SetSize(index + count);
            return;
        }
        // SetSize changes m_count, so the old end is saved first. The tail then moves back to
        // front because the ranges can overlap: a gap of 2 at 1 in 1, 2, 3 puts 2 and 3 at
        // positions 3 and 4.
        int64_t old = m_count;
        SetSize(m_count + count);
        std::move_backward(m_data.begin() + index, m_data.begin() + old, m_data.begin() + old + count);
        std::fill(m_data.begin() + index, m_data.begin() + index + count, T());
    }

    std::vector<T> m_data; // size() is the capacity; slots past the count hold T()
    int64_t m_count = 0;
    int64_t m_growBy = 0;
};
