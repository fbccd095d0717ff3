#pragma once

#include "engine/health_cards.h"
#include "engine/rating_cross_table.h"
#include "grid/report_pdf.h"

#include <QDate>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

// The printed documents of the fitness statistics: the statistics table, the two registration
// cards and the school-year submission table. Each is handed its data; none reads the database.

// The statistics table (FR): ratings per item, A4 portrait.
class StatisticsTableReport : public PagedReport
{
public:
    // `title` is the caller's CTitle (institution and condition caption); the document's title
    // line is CTitle + "体标成绩统计表".
    StatisticsTableReport(QString dateCaption, QString title, RatingCrossTable table);

    QPageLayout pageLayout() const override;
    int paint(QPagedPaintDevice& device) const override;
    QString documentTitle() const override;

    // The header row (an empty corner, the ratings, 测试人数合计) and one row per item, as
    // printed (an empty cell for no count).
    QList<QStringList> cellTexts() const;

private:
    QString m_dateCaption;
    QString m_title;
    RatingCrossTable m_table;
};

// The four-year registration card (FRTCK): one A4 landscape page per student.
class FourYearCardReport : public PagedReport
{
public:
    FourYearCardReport(QString institution, QList<HealthCard> cards,
                       QDate printedOn = QDate::currentDate());

    QPageLayout pageLayout() const override;
    int paint(QPagedPaintDevice& device) const override;
    QString documentTitle() const override;

    // The main table of one card as printed: per row its label, then the year blocks' cells
    // (three per year; two in the bonus rows; one in the rows spanning a year).
    static QList<QStringList> tableTexts(const HealthCard& card);

private:
    QString m_institution;
    QList<HealthCard> m_cards;
    QDate m_printedOn;
};

// The seven-year registration card (TReport1): one A4 portrait page per student.
class SevenYearCardReport : public PagedReport
{
public:
    SevenYearCardReport(QString institution, QList<HealthCard> cards);

    QPageLayout pageLayout() const override;
    int paint(QPagedPaintDevice& device) const override;
    QString documentTitle() const override;

    // The grid of one card as printed: per row its label and the seven years' cells.
    static QList<QStringList> tableTexts(const HealthCard& card);

private:
    QString m_institution;
    QList<HealthCard> m_cards;
};

// The school-year score submission table (FRPXNTB) of a PE-department class, A4 portrait.
class YearSubmissionReport : public PagedReport
{
public:
    // `rows` carry XH, XSXM, SG, TZ, FHLCJ, TYCJ, QQCJ, WSCJ, YTCJ, YWCJ, QMCJ, BBCJ, TBZF.
    YearSubmissionReport(QStringList titleLines, QString JSDMXM, QString XQ, QString BJ,
                         QList<QSqlRecord> rows);

    // CTitle of the table: the institution, then "2006--2007学年体标成绩提交表" for 2007.
    static QStringList titleFor(const QString& institution, int schoolYear);

    QPageLayout pageLayout() const override;
    int paint(QPagedPaintDevice& device) const override;
    QString documentTitle() const override;

    // The column headings, then one line per row, as printed.
    QList<QStringList> cellTexts() const;

private:
    QStringList m_titleLines;
    QString m_JSDMXM, m_XQ, m_BJ;
    QList<QSqlRecord> m_rows;
};
