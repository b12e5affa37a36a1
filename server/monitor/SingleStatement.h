#pragma once
// Whether an SQL text holds exactly one statement: nothing but white space and comments after
// its first ';' outside quotes and comments.
#include <string_view>

bool IsSingleStatement(std::string_view sql);
