/*
 * Splits a card list into print jobs of kCardsPerJob cards and hands each job's report to the
 * interaction facade. After every full job it shows a pause message, closing any notice that is
 * still open first.
 */
#include "card_jobs.h"

#include "core/interaction.h"

namespace {
constexpr qsizetype kCardsPerJob = 50;
}

QString CardPauseText()
{
    return QStringLiteral("暂停打印,请检查打印墨盒或纸张...");
}

int PrintCardsInJobs(
    Interaction& ui, const QList<HealthCard>& cards, const QString& jobName,
    const std::function<std::unique_ptr<ReportDocument>(const QList<HealthCard>&)>& makeReport)
{
    int jobs = 0;
    for (qsizetype from = 0; from < cards.size(); from += kCardsPerJob) {
        const QList<HealthCard> part = cards.mid(from, kCardsPerJob);
        const std::unique_ptr<ReportDocument> report = makeReport(part);
        if (!report)
            break;
        // Without a printer the facade previews instead; the next job still follows.
        ui.printDirect(*report, jobName);
        ++jobs;
        // Only a full job pauses. With 120 cards the last job holds 20 cards and ends without the
        // message. A null report from makeReport stops the remaining jobs, and those jobs are not
        // counted.
        if (part.size() == kCardsPerJob) {
            if (ui.noticeOpen())
                ui.closeNotice();
            ui.showMessage({CardPauseText(), 2, 4, 0, true});
        }
    }
    return jobs;
}
