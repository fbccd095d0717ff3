/*
 * Holds the one process-wide CurrentOperator, created on first use.
 */
#include "current_operator.h"

CurrentOperator& currentOperator()
{
    static CurrentOperator oper;
    return oper;
}
