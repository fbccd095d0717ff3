// Not a test: writes a four-year card, a seven-year card, the statistics table and the
// submission table as PDFs into the folder given, for a person to look at (pdftoppm).
#include "grid/fitness_reports.h"

#include <QDir>
#include <QGuiApplication>
#include <QSqlField>

#include <cstdio>

namespace {

// Builds a record whose field types follow each value's own type. QVariantMap iterates in key
// order, so the fields come out sorted by name, not in the order written.
QSqlRecord record(const QVariantMap& values)
{
    QSqlRecord r;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        r.append(QSqlField(it.key(), it.value().metaType()));
        r.setValue(it.key(), it.value());
    }
    return r;
}

// One year of results for k from 1 to 4, with a few fields varying by k. For example, k = 4 gives
// TBZF 70 + 20 = 90 and ZF 92 because of the QMJF bonus, while k = 3 is the only year with a YTJF
// bonus.
QSqlRecord year(int k)
{
    return record({{"SG", 1.74 + 0.01 * k},
                   {"TZ", 62.5 + k},
                   {"SGTZCJ", 20.64 + 0.3 * k},
                   {"SGTZDF", 15.0},
                   {"SGTZPJ", QStringLiteral("正常体重")},
                   {"FHLCJ", 4100.0 + 100 * k},
                   {"FHLDF", 12.0 + k},
                   {"FHLPJ", k > 2 ? QStringLiteral("优秀") : QStringLiteral("良好")},
                   {"WSCJ", 7.3 - 0.1 * k},
                   {"WSDF", 16.0},
                   {"WSPJ", QStringLiteral("良好")},
                   {"QQCJ", 13.5 + k},
                   {"QQDF", 8.0},
                   {"QQPJ", QStringLiteral("及格")},
                   {"TYCJ", 235.0 + 3 * k},
                   {"TYDF", 9.0},
                   {"TYPJ", QStringLiteral("良好")},
                   {"YTCJ", 12.0 + k},
                   {"YTDF", 8.0},
                   {"YTPJ", QStringLiteral("及格")},
                   {"QMCJ", k == 4 ? 3.2 : 3.5},
                   {"QMDF", k == 4 ? 20.0 : 16.0},
                   {"QMPJ", k == 4 ? QStringLiteral("优秀") : QStringLiteral("良好")},
                   {"YTJFCJ", k == 3 ? 2.0 : 0.0},
                   {"YTJFDF", k == 3 ? 4.0 : 0.0},
                   {"YWJFCJ", 0.0},
                   {"YWJFDF", 0.0},
                   {"QMJFCJ", k == 4 ? 0.2 : 0.0},
                   {"QMJFDF", k == 4 ? 2.0 : 0.0},
                   {"BBJFCJ", 0.0},
                   {"BBJFDF", 0.0},
                   {"TBZF", 70.0 + 5 * k},
                   {"ZF", 70.0 + 5 * k + (k == 4 ? 2 : 0)},
                   {"DJ", k > 2 ? QStringLiteral("良好") : QStringLiteral("及格")},
                   {"JSXM", k == 2 ? QStringLiteral("李秀英") : QStringLiteral("王建国")},
                   {"TJCJ", 58.6},
                   {"WLCJ", 45.0}});
}

HealthCard sampleCard()
{
    HealthCard c;
    // The student values are positional, so their order must follow the fields of the student
    // member.
    c.student = {"2023010001",       "欧阳明远",   "男",
                 "维吾尔族",         "2005-03",    "信息科学与工程学院",
                 "计算机科学与技术", "计算机系",   "计科2301",
                 "新疆维吾尔自治区", "乌鲁木齐市", "乌鲁木齐县",
                 "IC20230100018867", "本科",       2023};
    // k runs from 1 to 4 and is stored at index k - 1.
    for (int k = 1; k <= 4; ++k)
        c.years[size_t(k - 1)] = year(k);
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    // PDF writing uses Qt's GUI painting, which needs a QGuiApplication.
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    const QString institution = QStringLiteral("北方示范学院");
    const HealthCard card = sampleCard();

    // The same card goes into both the four-year and the seven-year report.
    FourYearCardReport(institution, {card}).writePdf(out.filePath("four_year_card.pdf"));
    SevenYearCardReport(institution, {card}).writePdf(out.filePath("seven_year_card.pdf"));

    QList<ItemRatingCount> counts;
    const char* items[] = {"BMI",  "1000米",     "800米",    "肺活量",   "50米",
                           "跳远", "坐位体前屈", "仰卧起坐", "引体向上", " 总评价 "};
    int n = 3;
    for (const char* item : items) {
        // BMI has five ratings and every other item has four.
        const bool bmi = QByteArray(item) == "BMI";
        const QStringList ratings =
            bmi ? QStringList{"正常体重", "较低体重", "超    重", "肥    胖", "营养不良"}
                : QStringList{"优秀", "良好", "及格", "不及格"};
        for (const QString& r : ratings)
            counts.append({QString::fromUtf8(item), r, (n = n * 7 % 97) + 1});
    }
    StatisticsTableReport(QStringLiteral("日期从2027-03-01至2027-06-30"),
                          institution + QStringLiteral("2027学年2026级"),
                          RatingCrossTable::of(counts))
        .writePdf(out.filePath("statistics_table.pdf"));

    QList<QSqlRecord> rows;
    for (int i = 0; i < 40; ++i) {
        const bool male = i % 2 == 0;
        // A typed null double: female rows get null YT and QM, male rows get null YW and BB, yet
        // every record keeps the same fields.
        const QVariant none(QMetaType(QMetaType::Double));
        // The index is zero-padded to two digits, so i = 0 gives 2026010001.
        rows.append(record({{"XH", QStringLiteral("20260100%1").arg(i + 1, 2, 10, QChar(u'0'))},
                            {"XSXM", male ? QStringLiteral("司马长风") : QStringLiteral("李娜")},
                            {"SG", 1.62 + 0.005 * i},
                            {"TZ", 52.5 + 0.5 * i},
                            {"FHLCJ", 3200.0 + 20 * i},
                            {"TYCJ", 190.0 + i},
                            {"QQCJ", 10.5 + 0.2 * i},
                            {"WSCJ", 7.4 + 0.02 * i},
                            {"YTCJ", male ? QVariant(8.0 + i % 5) : none},
                            {"YWCJ", male ? none : QVariant(36.0 + i % 9)},
                            {"QMCJ", male ? QVariant(3.5 + 0.01 * (i % 9)) : none},
                            {"BBCJ", male ? none : QVariant(3.4 + 0.01 * (i % 7))},
                            {"TBZF", 68.5 + 0.5 * i}}));
    }
    YearSubmissionReport(YearSubmissionReport::titleFor(institution, 2027), "102001王建国", "1",
                         "篮球1班", rows)
        .writePdf(out.filePath("submission_table.pdf"));
    // Prints the folder the PDFs were written to.
    std::printf("%s\n", qPrintable(out.absolutePath()));
    return 0;
}
