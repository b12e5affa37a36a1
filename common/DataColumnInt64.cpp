/*
 * Provides the explicit instantiation of the column templates for 64-bit integers.
 */
#include "DataColumnInt64.h"

template class CDataColumnTyped<Int64Cell>;
template class CDataColumnNumeric<Int64Cell>;
