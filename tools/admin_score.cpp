// Scoring from the command line: one value against the installation's standard tables, and
// re-scoring a whole school year after the tables were corrected.

#include "admin_common.h"

#include "core/strict_number.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/services.h"
#include "engine/rescore.h"
#include "engine/scoring_engine.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Formats a field for the output line with up to 15 significant digits, so 172.0 prints as 172 and
// 1.5 as 1.5. A null value prints as 0, which means a field the scoring left empty looks the same
// as a real zero.
QString number(const QVariant& value)
{
    return QString::number(value.isNull() ? 0.0 : value.toDouble(), 'g', 15);
}

// Accepts only text that converts completely to a finite double after trimming. For example, "
// 12.5 " gives 12.5, while "12a" or empty text give no value. Any infinite or NaN result is also
// rejected, so a returned value is always finite.
std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Scores either one test item or a height and weight for one student, and writes nothing.
// Arguments are checked from cheapest to costliest, and the installation is opened only after
// every typed value has passed. Argument mistakes return kExitUsage; problems with the
// installation or its limits return kExitFailed. The result goes to stdout as one key=value line.
int runScoreCommand(const QStringList& words)
{
    const AdminArgs args(words,
                         {QStringLiteral("--dir"), QStringLiteral("--sex"),
                          QStringLiteral("--group"), QStringLiteral("--item"),
                          QStringLiteral("--value"), QStringLiteral("--height"),
                          QStringLiteral("--weight")},
                         {QStringLiteral("--bmi")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto sex = args.value(QStringLiteral("--sex"));
    const auto group = args.value(QStringLiteral("--group"));
    const auto code = args.value(QStringLiteral("--item"));
    const auto value = args.value(QStringLiteral("--value"));
    const auto height = args.value(QStringLiteral("--height"));
    const auto weight = args.value(QStringLiteral("--weight"));
    const bool bmi = args.flag(QStringLiteral("--bmi"));
    // Exactly one form must be complete. --bmi selects the height/weight form and ignores --group,
    // --item and --value; without --bmi all three are required. For example, "--bmi --height 170"
    // has no --weight, so neither form holds and the usage text is printed.
    const bool itemForm = !bmi && group && code && value;
    const bool bmiForm = bmi && height && weight;
    if (!args.ok() || !dir || !sex || !(itemForm || bmiForm)) {
        // When parsing the words failed, the parser's own message is shown instead of the usage
        // text.
        printErr(args.ok() ? QStringLiteral(
                                 "usage: orvane-admin score --dir DIR --sex 男|女 --group 12|34 "
                                 "--item CODE --value V\n"
                                 "       orvane-admin score --dir DIR --sex 男|女 --bmi --height "
                                 "H --weight W")
                           : args.error());
        return kExitUsage;
    }
    if (*sex != QStringLiteral("男") && *sex != QStringLiteral("女")) {
        printErr(QStringLiteral("the sex is 男 or 女"));
        return kExitUsage;
    }
    // item stays null in the BMI form. Every later use of item is reached only in the item form or
    // behind a null check.
    const Scoring::ItemSpec* item = itemForm ? Scoring::ItemByCode(*code) : nullptr;
    if (itemForm && !item) {
        printErr(QStringLiteral("unknown item code %1").arg(*code));
        return kExitUsage;
    }
    if (itemForm && *group != QLatin1String("12") && *group != QLatin1String("34")) {
        printErr(QStringLiteral("the group is 12 or 34"));
        return kExitUsage;
    }
    // v holds the item value, or the height in the BMI form. w holds the weight, or a placeholder
    // 0 in the item form, so that one validity check below covers both forms.
    const auto v = parseNumber(itemForm ? *value : *height);
    const auto w = bmiForm ? parseNumber(*weight) : std::optional<double>(0);
    if (!v || !w) {
        printErr(QStringLiteral("录入的成绩中有非法字符!"));
        return kExitUsage;
    }
    // For items with a Timed bonus, the parsed number must also pass IsMinSecTime before any
    // database work starts.
    if (item && item->bonus == Scoring::Bonus::Timed && !Scoring::IsMinSecTime(*v)) {
        printErr(QStringLiteral("录入的成绩有误!"));
        return kExitUsage;
    }
    if (bmiForm && (*v <= 0 || *w <= 0)) {
        printErr(QStringLiteral("录入的成绩有误!\n身高和体重必须大于0"));
        return kExitUsage;
    }

    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    // The limits the score window checks a typed value against, from the installation.
    const auto withinLimits = [](const QString& code, double value) {
        const double lower = IndicatorLowerLimit(code), upper = IndicatorUpperLimit(code);
        if (value >= lower && value <= upper)
            return true;
        printErr(QStringLiteral("录入的成绩有误!\n指标 %1: %2 – %3")
                     .arg(code, QString::number(lower), QString::number(upper)));
        return false;
    };
    // In the BMI form the height is checked against code "01" and the weight against "02"; the
    // item form checks the item's own code. Because || short-circuits, a bad height reports only
    // the height.
    if (bmiForm ? !withinLimits(QStringLiteral("01"), *v) || !withinLimits(QStringLiteral("02"), *w)
                : !withinLimits(QString::fromLatin1(item->code), *v))
        return kExitFailed;
    // An unsaved row of the score table, scored as the window scores the current row.
    Dataset row;
    row.setConnection(dm->DBConn(), &dm->dialect());
    // The 1=0 condition opens the score table's columns with no rows, so append gives a blank row
    // whose fields carry the real column names. This command never saves that row.
    row.setSql(QStringLiteral("select * from CJB where 1=0"));
    if (!row.open() || !row.append()) {
        printErr(row.lastError());
        return kExitFailed;
    }
    row.setFieldValue(u"XB", *sex);
    if (bmiForm) {
        row.setFieldValue(u"SG", *v);
        row.setFieldValue(u"TZ", *w);
        // The BMI results are read back from the row's SGTZCJ, SGTZDF and SGTZPJ fields after this
        // call.
        DBGSGTZDFGetValue(row);
        printOut(QStringLiteral("bmi=%1 score=%2 grade=%3")
                     .arg(number(row.fieldValue(u"SGTZCJ")), number(row.fieldValue(u"SGTZDF")),
                          row.fieldValue(u"SGTZPJ").toString()));
        return kExitOk;
    }
    row.setFieldValue(u"NJBZ", *group);
    // The value goes into the field the item spec names, so one row layout serves every item.
    row.setFieldValue(QString::fromLatin1(item->valueField), *v);
    Scoring::ScoreItem(row, *item);
    // Any field pointer in the spec may be null. Such a field reads as a null QVariant, so it
    // prints as an empty grade or as 0.
    const auto field = [&](const char* name) {
        return name ? row.fieldValue(QString::fromLatin1(name)) : QVariant();
    };
    printOut(QStringLiteral("score=%1 grade=%2 value=%3 bonus_value=%4 bonus_points=%5")
                 .arg(number(field(item->scoreField)), field(item->gradeField).toString(),
                      number(field(item->valueField)), number(field(item->bonusValueField)),
                      number(field(item->bonusPointsField))));
    return kExitOk;
}

// Re-scores every row of one school year against the standard tables, which are loaded once into a
// cache. Progress goes to stderr and the row totals to stdout.
int runRescoreCommand(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--year")});
    const auto dir = args.value(QStringLiteral("--dir"));
    const auto yearText = args.value(QStringLiteral("--year"));
    if (!args.ok() || !dir || !yearText) {
        printErr(args.ok() ? QStringLiteral("usage: orvane-admin rescore --dir DIR --year XN")
                           : args.error());
        return kExitUsage;
    }
    // Four digits: a mistyped year would rescore nothing and still say it succeeded.
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    const QString trimmed = yearText->trimmed();
    if (!fourDigits.match(trimmed).hasMatch()) {
        printErr(QStringLiteral("the school year is four digits: %1").arg(*yearText));
        return kExitUsage;
    }
    // toInt cannot fail here, because the pattern above has already guaranteed exactly four
    // digits.
    const int year = trimmed.toInt();
    const auto dm = openInstallation(*dir);
    if (!dm)
        return kExitFailed;
    Scoring::CachedStandardSource tables;
    // If the tables fail to load, the command stops before RescoreYear is called.
    if (!tables.load()) {
        printErr(tables.lastError());
        return kExitFailed;
    }
    const Scoring::RescoreResult result =
        Scoring::RescoreYear(*dm, year, tables, [](int done, int all) {
            // The leading \r redraws the same stderr line on each call. The newline written when
            // done reaches all keeps later output on a line of its own.
            std::fprintf(stderr, "\rrescoring %d/%d rows", done, all);
            if (done == all)
                std::fputc('\n', stderr);
        });
    // rows and changed are printed only when the result reports success; otherwise its error is
    // shown and the exit code is kExitFailed.
    if (!result.ok) {
        printErr(QStringLiteral("nothing written: %1").arg(result.error));
        return kExitFailed;
    }
    printOut(QStringLiteral("rows=%1 changed=%2").arg(result.rows).arg(result.changed));
    return kExitOk;
}
