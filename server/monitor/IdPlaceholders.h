#pragma once
// "(?,?,...)" for an SQL "in" over a list of ids, the ids appended as bound values; id lists as vectors.
#include "BoundStatement.h"
#include "TableIdArray.h"

#include <string>
#include <vector>

std::string IdPlaceholders(const std::vector<int64_t>& ids, std::vector<BoundValue>& values);
std::string IdPlaceholders(const CTableIdArray& ids, std::vector<BoundValue>& values);
std::vector<int64_t> IdVector(const CTableIdArray& ids);
