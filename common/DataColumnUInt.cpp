/*
 * Emits the one copy of the unsigned column's template code.
 */
#include "DataColumnUInt.h"

template class CDataColumnTyped<UIntCell>;
template class CDataColumnNumeric<UIntCell>;
