#pragma once

#include <QChartView>
#include <QList>
#include <QString>

class QPainter;
class QPieSeries;

// A pie of counts per rating word (the statistics windows' charts): the title, an axis title
// beside the pie (and, when set, one under it), one slice per row coloured by its rating
// (ColorPieByRating) and marked with its label, count, percentage and the total.
class RatingPie : public QChartView
{
    Q_OBJECT

public:
    struct Row
    {
        QString label;
        int count = 0;
        bool operator==(const Row&) const = default;
    };

    RatingPie(const QString& title, const QString& axisTitle, QWidget* parent = nullptr);

    // Empty rows leave the chart empty (no slices).
    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return m_rows; }
    int total() const;

    // Title lines are separated by "\r\n" (or "\n").
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString axisTitle() const { return m_axisTitle; }
    // The title under the pie (the rating words' axis); none by default.
    QString bottomTitle() const { return m_bottomTitle; }
    void setBottomTitle(const QString& title);

    QPieSeries* series() const { return m_series; }
    // The mark a row's slice shows: "优秀 12人 40.00% (共30人)".
    QString markText(const Row& row) const;

    // The chart drawn into `target` as it looks at `size` (its fonts keep their sizes).
    void paintChart(QPainter& painter, const QRectF& target, const QSizeF& size) const;
    // Writes the chart drawn at that size as a PNG file; false when it cannot be written.
    bool savePng(const QString& path, const QSize& size) const;

private:
    RatingPie(const RatingPie&) = delete;

    QList<Row> m_rows;
    QString m_title;
    QString m_axisTitle;
    QString m_bottomTitle;
    QPieSeries* m_series;
};
