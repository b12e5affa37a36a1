/*
 * Emits the one copy of the text column's template code.
 */
#include "DataColumnString.h"

template class CDataColumnTyped<StringCell>;
template class CDataColumnNumeric<StringCell>;
