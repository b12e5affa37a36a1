/*
 * Chooses the table size of an index from the row count.
 */
#include "DataColumnInt64Index.h"

size_t CDataColumnInt64Index::BucketCount(int64_t rowCount)
{
    if (rowCount == -1) return 251;
    // Takes the first prime not below the count: 100 rows give 151, and 8000 fall through to 9973.
    for (size_t prime : {13, 41, 83, 151, 191, 277, 359, 701, 1289, 2099, 3001, 5003, 7001})
        if (int64_t(prime) >= rowCount) return prime;
    return 9973;
}
