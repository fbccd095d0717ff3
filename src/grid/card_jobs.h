#pragma once

#include "core/report_document.h"
#include "engine/health_cards.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Interaction;

// The pause between card jobs: "暂停打印,请检查打印墨盒或纸张...".
QString CardPauseText();

// Prints cards with Interaction::printDirect in jobs of 50 cards (one card per page); after
// every 50th card the information CardPauseText() (120 cards: 3 jobs, pauses after cards 50 and
// 100), so that paper and ink can be looked at. `makeReport` builds the document of one job's
// cards. Returns the number of jobs handed to the printer.
int PrintCardsInJobs(
    Interaction& ui, const QList<HealthCard>& cards, const QString& jobName,
    const std::function<std::unique_ptr<ReportDocument>(const QList<HealthCard>&)>& makeReport);
