#pragma once
// A small typed value: none, text, 32-bit integer, 64-bit integer or double. Conversions never
// fail: text that is not a number reads as 0.
#include <cstdint>
#include <string>
#include <string_view>

class CSqlValue
{
public:
    static constexpr int32_t TypeNone = 0;
    static constexpr int32_t TypeText = 1;
    static constexpr int32_t TypeInt = 2;
    static constexpr int32_t TypeInt64 = 3;
    static constexpr int32_t TypeDouble = 6;

    CSqlValue() = default;
    explicit CSqlValue(int64_t value) { SetInt64(value); }
    explicit CSqlValue(int32_t value) { SetInt(value); }
    explicit CSqlValue(double value) { SetDouble(value); }

    int32_t GetType() const { return m_type; }

    // Texts are zero-terminated: a text holding a NUL is kept up to it.
    void SetString(std::string_view text);
    void SetInt(int32_t value);
    void SetInt64(int64_t value);
    void SetDouble(double value);
    void Copy(const CSqlValue& other) { *this = other; }
    void Clear();

    // Text by Atoi64/Atoi/Atof; a double truncated toward zero (saturating, NaN gives 0);
    // none gives 0. GetInt keeps the low 32 bits of a 64-bit integer.
    int64_t GetInt64() const;
    int32_t GetInt() const;
    double GetDouble() const;
    // The text of a text value; empty for the other types.
    const std::string& GetString() const { return m_text; }

    // Symmetric: compares by the wider of the two types (text < 32-bit < 64-bit < double),
    // reading the other value as that type; a double and an integer are equal only when their
    // values are exactly equal. Texts compare byte-wise; a NaN and a value of type none equal
    // nothing.
    bool IsEqual(const CSqlValue& other) const;

private:
    int32_t m_type = TypeNone;
    std::string m_text;
    int64_t m_integer = 0;
    double m_double = 0;
};
