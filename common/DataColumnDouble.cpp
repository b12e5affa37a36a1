/*
 * Provides the explicit instantiation of the column templates for doubles.
 */
#include "DataColumnDouble.h"

template class CDataColumnTyped<DoubleCell>;
template class CDataColumnNumeric<DoubleCell>;
