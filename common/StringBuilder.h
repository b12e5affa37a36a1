#pragma once
// A text for building long strings by appending (statements, text forms, reports): a std::string
// with room reserved up front; its geometric growth keeps appending cheap.
#include <cstddef>
#include <string>

class CStringBuilder : public std::string
{
public:
    explicit CStringBuilder(size_t capacity) { reserve(capacity); }
};
