#pragma once

#include <QString>

// A share of two counts as the reports print it ("##0.00" and "%"): computed from the integers,
// two decimals, halves away from zero (29 of 32 is "90.63%"); "-" when the divisor is 0.
QString PercentText(qint64 count, qint64 of);
