/*
 * Re-scores one school year's CJB rows through RowScorer and writes them back as a single batch of
 * a Dataset. Rows are opened in ID order, with the input columns as concurrency fields. Each row
 * is made current, rescored and posted, and the pending edits are written by one updateBatch.
 * Controls are disabled before the first edit, and every later exit re-enables them. A failure in
 * the loop cancels the batch.
 */
#include "engine/rescore.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "engine/scoring_engine.h"

#include <algorithm>

namespace Scoring {

RescoreResult RescoreYear(TFDM& dm, int year, StandardSource& source,
                          const std::function<void(int, int)>& progress)
{
    RescoreResult result;
    Dataset rows;
    rows.setConnection(dm.DBConn(), &dm.dialect());
    rows.setSql(QStringLiteral("select * from CJB where XN=? order by ID"), {year});
    // The scores derive from these: a row whose inputs changed meanwhile (a weight import, a
    // teacher's 确认) is a conflict, not a stale score written over it.
    rows.setConcurrencyFields(
        {QStringLiteral("XB"),     QStringLiteral("NJBZ"),   QStringLiteral("BZ"),
         QStringLiteral("SG"),     QStringLiteral("TZ"),     QStringLiteral("TJCJ"),
         QStringLiteral("FHLCJ"),  QStringLiteral("WSCJ"),   QStringLiteral("TYCJ"),
         QStringLiteral("QQCJ"),   QStringLiteral("WLCJ"),   QStringLiteral("BBCJ"),
         QStringLiteral("QMCJ"),   QStringLiteral("YWCJ"),   QStringLiteral("YTCJ"),
         QStringLiteral("SXCJ"),   QStringLiteral("TSCJ"),   QStringLiteral("LQCJ"),
         QStringLiteral("ZQCJ"),   QStringLiteral("PQCJ"),   QStringLiteral("YTJFCJ"),
         QStringLiteral("YWJFCJ"), QStringLiteral("QMJFCJ"), QStringLiteral("BBJFCJ")});
    if (!rows.open()) {
        result.error = rows.lastError();
        return result;
    }
    result.rows = rows.rowCount();
    RowScorer scorer(rows, source);
    if (!scorer.isValid()) {
        result.error = QStringLiteral("成绩表缺少评分所需的字段");
        return result;
    }
    rows.disableControls();
    // About one report per hundredth of the rows: 250 rows give a step of 2, and fewer than 100
    // rows a step of 1. The last row is always reported.
    const int step = std::max(1, result.rows / 100);
    for (int r = 0; r < result.rows; ++r) {
        if (!rows.setCurrentRow(r)) {
            result.error = rows.lastError();
            rows.cancelBatch();
            rows.enableControls();
            return result;
        }
        scorer.rescoreCurrent();
        if (!rows.post()) {
            result.error = rows.lastError();
            // The current row's unposted edit is discarded before the batch is dropped.
            rows.cancel();
            rows.cancelBatch();
            rows.enableControls();
            return result;
        }
        if (progress && ((r + 1) % step == 0 || r + 1 == result.rows))
            progress(r + 1, result.rows);
    }
    // Taken before the write; a failed write sets it back to 0.
    result.changed = rows.pendingCount();
    const bool written = rows.updateBatch();
    rows.enableControls();
    if (!written) {
        result.error = rows.batchError().message;
        result.changed = 0;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace Scoring
