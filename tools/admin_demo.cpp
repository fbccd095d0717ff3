// A complete demo installation: configuration, embedded database, master data, operators, the
// national standard tables and one term of fitness-test score rows.

#include "admin_common.h"

#include "core/config.h"
#include "core/menu_definition.h"
#include "core/passwords.h"
#include "data/data_module.h"
#include "data/query_rows.h"
#include "engine/standard_data.h"

#include <QDir>

#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

namespace {
// One demo teacher, also inserted as an operator; the password is stored hashed and printed in
// clear at the end.
struct Teacher
{
    int id;
    const char* name;
    const char* sex;
    const char* role;
    const char* password;
};

// Only the first two teachers get courses and PE classes (index % 2); the role picks the rights:
// 教师 gets teacherRights, every other role allRights.
const Teacher kTeachers[] = {
    {102001, "王建国", "男", "教师", "wang2026"},
    {102002, "李秀英", "女", "教师", "li2026"},
    {102003, "张志强", "男", "主任", "zhang2026"},
    {102004, "刘芳", "女", "办公室", "liu2026"},
};

struct Major
{
    const char* college;
    const char* department;
    const char* major;
    const char* discipline;
    const char* shortName; // for class names
};

// Rows of one college must be adjacent: fillMasterData starts a new college row whenever the
// college name differs from the previous row's.
const Major kMajors[] = {
    {"文学院", "中文系", "汉语言文学", "文科", "中文"},
    {"文学院", "外语系", "英语", "文科", "英语"},
    {"理学院", "数学系", "数学与应用数学", "理科", "数学"},
    {"理学院", "物理系", "应用物理学", "理科", "物理"},
    {"工学院", "计算机系", "计算机科学与技术", "工科", "计科"},
    {"工学院", "土木系", "土木工程", "工科", "土木"},
};

// Every menu caption, each followed by ";" (the rights of the director and the office).
QString allRights()
{
    // Walks the menu tree depth first; items captioned "-" add nothing, but their children are
    // still visited. The walker is a std::function so the lambda can call itself through the
    // captured reference.
    QString rights;
    const std::function<void(const std::vector<MenuDef>&)> walk =
        [&](const std::vector<MenuDef>& items) {
            for (const MenuDef& m : items) {
                if (QByteArray(m.caption) != "-")
                    rights += QString::fromUtf8(m.caption) + u';';
                walk(m.children);
            }
        };
    walk(mainMenuDefinition());
    return rights;
}

// A teacher types and looks up scores.
QString teacherRights()
{
    return QStringLiteral("成绩管理;日常成绩管理;体标测验成绩管理;出勤与表现成绩管理;统计;"
                          "日常成绩查询统计;体标测验成绩查询统计;出勤与表现成绩查询统计;"
                          "法律规则;体育法规文件管理;裁判规则管理;");
}

// Runs parameterised statements on one connection and keeps the text of the latest failure. Every
// failure path returns false, so steps chain with && and a caller can return in.fail(...)
// directly.
class Inserter
{
public:
    explicit Inserter(QSqlDatabase db) : m_db(db) {}
    bool run(const QString& sql, const QVariantList& values)
    {
        QSqlQuery q(m_db);
        if (!q.prepare(sql))
            return fail(q);
        for (const QVariant& v : values)
            q.addBindValue(v);
        // A failed exec goes through fail, which records the error and still yields false.
        return q.exec() || fail(q);
    }
    QString error() const { return m_error; }
    QSqlDatabase database() const { return m_db; }
    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

private:
    bool fail(const QSqlQuery& q) { return fail(q.lastError().text()); }
    QSqlDatabase m_db;
    QString m_error;
};

// The demo term and its school year (the calendar year of the spring term).
constexpr int kTerm = 202609;
// The KCB and XZBB inserts below spell 2027 and 202609 as literals, so changing these constants
// moves only the score rows.
constexpr int kSchoolYear = 2027;
// Students of one PE class in the score table.
constexpr int kClassSize = 30;

// Fitness-test score rows as the roster's generation makes them: the first students in classes
// of kClassSize, one class per PE class in the order of the classes, each row marked with the
// items the student is to be tested in ("-1" in the grade column) and the fitness-test weight.
bool fillScoreRows(Inserter& in, int students)
{
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    QSqlQuery weight(in.database());
    if (!weight.exec(QStringLiteral("SELECT BZ FROM BZB WHERE Mark = '2' AND NJBZ = '1A' ORDER "
                                    "BY ID")) ||
        !weight.next())
        return in.fail(QStringLiteral("no fitness-test weight in BZB"));
    // The lowest-ID match is used; with the demo weights that is 0.5 from row 203001.
    const double bz = weight.value(0).toDouble();
    QSqlQuery attendance(in.database());
    if (!attendance.exec(QStringLiteral("SELECT ID FROM BZB WHERE Mark = '3' AND NJBZ = '1A' "
                                        "ORDER BY ID")) ||
        !attendance.next())
        return in.fail(QStringLiteral("no attendance weight in BZB"));
    // The roster's course category of a first-year autumn class: its 出勤与表现 row.
    const int attendanceCategory = attendance.value(0).toInt();
    QSqlQuery classes(in.database());
    // ID order puts teacher 102001's three classes (keys 1020010001..1020010003) before teacher
    // 102002's, so the first 90 students fill 102001's classes.
    if (!classes.exec(QStringLiteral("SELECT MC, JSID FROM XZBB ORDER BY ID")))
        return in.fail(classes.lastError().text());
    QList<std::pair<QString, int>> classList;
    QString readError;
    if (!ReadAllRows(
            classes,
            [&] {
                classList.append({classes.value(0).toString(), classes.value(1).toInt()});
            },
            &readError))
        return in.fail(readError);
    QSqlQuery pupils(in.database());
    if (!pupils.exec(QStringLiteral("SELECT ID, XM, XB FROM XSB ORDER BY ID")))
        return in.fail(pupils.lastError().text());

    const QStringList grades = {QStringLiteral("QMPJ"), QStringLiteral("YTPJ"),
                                QStringLiteral("BBPJ"), QStringLiteral("YWPJ"),
                                QStringLiteral("WSPJ"), QStringLiteral("TYPJ"),
                                QStringLiteral("QQPJ")};
    // Counted per teacher and continued across that teacher's classes, so the score keys stay
    // unique.
    QHash<int, int> serials; // per teacher
    bool readFailed = false;
    // Stops at the requested count, when the classes run out (6 classes × 30 = 180 rows at most),
    // or at the end or failure of the student rows. Example: the default 300 students give 180
    // score rows.
    for (int i = 0; i < students && i / kClassSize < classList.size() &&
                    NextRow(pupils, &readFailed, &readError);
         ++i) {
        const auto& [className, teacher] = classList[i / kClassSize];
        const bool male = pupils.value(2).toString() == s("男");
        // Example: the first row of teacher 102001 is keyed "102001.202609.0001" and that
        // teacher's 31st row "102001.202609.0031".
        const QString key = QStringLiteral("%1.%2.%3")
                                .arg(teacher)
                                .arg(kTerm)
                                .arg(++serials[teacher], 4, 10, QLatin1Char('0'));
        QVariantList values = {key,
                               pupils.value(0),
                               pupils.value(1),
                               pupils.value(2),
                               teacher,
                               s("否"),
                               className,
                               kTerm,
                               kSchoolYear,
                               attendanceCategory,
                               QStringLiteral("1A"),
                               bz,
                               0.0,
                               s("不及格")};
        // Male students are marked in QM and YT and female students in BB and YW; every student is
        // marked in WS, TY and QQ, and unmarked items stay NULL.
        const QVariant tested = QStringLiteral("-1");
        values << (male ? tested : QVariant()) << (male ? tested : QVariant()) // QM, YT
               << (male ? QVariant() : tested) << (male ? QVariant() : tested) // BB, YW
               << tested << tested << tested;                                  // WS, TY, QQ
        // Twenty-one placeholders: fourteen fixed columns plus the seven grade columns joined in.
        if (!in.run(QStringLiteral("INSERT INTO CJB (ID, XH, XSXM, XB, JSID, MS, XZBMC, XQ, XN, "
                                   "LBID, NJBZ, BZ, TBDF, DJ, %1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                                   "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(grades.join(QStringLiteral(", "))),
                    values))
            return false;
    }
    // A read failure inside NextRow ends the loop like the end of the rows, so it is turned into
    // an error here.
    return readFailed ? in.fail(readError) : true;
}

// Any failed insert returns false at once; runDemoCommand then rolls back the whole transaction.
bool fillMasterData(Inserter& in, int students)
{
    const auto s = [](const char* t) { return QString::fromUtf8(t); };

    // Colleges with their majors below them.
    int id = 1;
    // Colleges and majors share one counter: 文学院 gets 1 with majors 2 and 3, 理学院 4 with 5 and 6,
    // 工学院 7 with 8 and 9.
    QString lastCollege;
    int collegeId = 0;
    for (const Major& m : kMajors) {
        if (lastCollege != s(m.college)) {
            lastCollege = s(m.college);
            collegeId = id++;
            if (!in.run("INSERT INTO XYZYB (ID, PID, XY, ZY, X, KN, CC) VALUES (?, -1, ?, NULL, "
                        "NULL, NULL, NULL)",
                        {collegeId, lastCollege}))
                return false;
        }
        if (!in.run("INSERT INTO XYZYB (ID, PID, XY, ZY, X, KN, CC) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {id++, collegeId, s(m.college), s(m.major), s(m.department), s(m.discipline),
                     s("本科")}))
            return false;
    }

    // Operators are numbered from 501001 in kTeachers order, each tied to its teacher through
    // JSID.
    int operId = 501001;
    for (const Teacher& t : kTeachers) {
        if (!in.run("INSERT INTO JSB (ID, XM, XB, BYYX, ZY, XL, XW, ZC) VALUES (?, ?, ?, ?, ?, ?, "
                    "?, ?)",
                    {t.id, s(t.name), s(t.sex), s("北方体育学院"), s("体育教育"), s("本科"),
                     s("学士"), s("讲师")}))
            return false;
        // KL receives the hash, never the clear password; a failed hash aborts the demo.
        const std::optional<QString> hash = HashPassword(QString::fromLatin1(t.password));
        if (!hash)
            return in.fail(QStringLiteral("口令加密失败(内存不足?)"));
        if (!in.run(
                "INSERT INTO CZYB (ID, PID, ZW, JSID, JSXM, KL, QX) VALUES (?, -1, ?, ?, ?, ?, ?)",
                {operId++, s(t.role), t.id, s(t.name), *hash,
                 QByteArray(t.role) == "教师" ? teacherRights() : allRights()}))
            return false;
    }

    // Course categories from 203001: for every grade mark a fitness-test weight (Mark 2) and an
    // attendance weight (Mark 3), and the daily courses (Mark 1).
    const struct
    {
        const char* kind;
        const char* content;
        double weight;
        const char* mark;
        const char* grade;
        const char* suits;
    } weights[] = {
        {"体标测验课", "体标测验", 0.5, "2", "1A", "一年级上期"}, // 203001
        {"基础课", "出勤与表现", 0.2, "3", "1A", "一年级上期"},   // 203002
        {"体标测验课", "体标测验", 0.5, "2", "1B", "一年级下期"}, // 203003
        {"基础课", "出勤与表现", 0.2, "3", "1B", "一年级下期"},   // 203004
        {"基础课", "基础篮球", 0.3, "1", "1A", "一年级上期"},     // 203005
        {"基础课", "基础排球", 0.3, "1", "1B", "一年级下期"},     // 203006
        {"基础课", "健美操", 0.3, "1", "2A", "二年级上期"},       // 203007
        {"选修课", "武术", 0.3, "1", "X", "1-4年级"},             // 203008
        {"基础课", "出勤与表现", 0.2, "3", "2A", "二年级上期"},   // 203009
        {"体标测验课", "体标测验", 0.5, "2", "2A", "二年级上期"}, // 203010
        {"体标测验课", "体标测验", 0.5, "2", "2B", "二年级下期"}, // 203011
        {"基础课", "出勤与表现", 0.2, "3", "2B", "二年级下期"},   // 203012
        {"体标测验课", "体标测验", 0.5, "2", "34", "三、四年级"}, // 203013
        {"基础课", "出勤与表现", 1.0, "3", "34", "三、四年级"},   // 203014
        {"重修课", "体标测验", 0.5, "2", "C", "1-4年级"},         // 203015
        {"重修课", "出勤与表现", 0.2, "3", "C", "1-4年级"},       // 203016
        {"选修课", "体标测验", 0.5, "2", "X", "1-4年级"},         // 203017
        {"选修课", "出勤与表现", 0.2, "3", "X", "1-4年级"},       // 203018
        {"保健课", "体标测验", 0.5, "2", "B", "1-4年级"},         // 203019
        {"保健课", "出勤与表现", 0.2, "3", "B", "1-4年级"},       // 203020
        {"保健课", "保健体育", 0.3, "1", "B", "1-4年级"},         // 203021
        {"重修课", "重修体育", 0.3, "1", "C", "1-4年级"},         // 203022
        {"选修课", "健美操", 0.3, "1", "X", "1-4年级"},           // 203023
    };
    // IDs follow array order, so each row's trailing comment gives its key; category and kindOf
    // below rely on that offset.
    int weightId = 203001;
    for (const auto& w : weights) {
        if (!in.run(
                "INSERT INTO BZB (ID, KB, NR, BZ, SSNJ, Mark, NJBZ) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {weightId++, s(w.kind), s(w.content), w.weight, s(w.suits), s(w.mark), s(w.grade)}))
            return false;
    }
    // Maps a BZB key back to its array row by subtracting 203001, so only keys 203001..203023 are
    // meaningful here.
    const auto category = [&](int key) { return s(weights[key - 203001].content); };
    const auto kindOf = [&](int key) { return s(weights[key - 203001].kind); };

    // Courses, each of a course category.
    const struct
    {
        const char* name;
        int category;
    } courses[] = {{"篮球", 203005}, {"排球", 203006},     {"健美操", 203007},
                   {"武术", 203008}, {"保健体育", 203021}, {"重修体育", 203022}};
    int course = 101001;
    for (const auto& c : courses) {
        // Courses alternate between the first two teachers: 101001 goes to 102001 with code PE001,
        // 101002 to 102002 with code PE002, and so on.
        const Teacher& t = kTeachers[(course - 101001) % 2];
        if (!in.run("INSERT INTO KCB (ID, KCBM, LBID, KCMC, JSID, JS, XN, XQ, KCLB) VALUES (?, ?, "
                    "?, ?, ?, ?, 2027, 202609, ?)",
                    {course, QStringLiteral("PE%1").arg(course - 101000, 3, 10, QLatin1Char('0')),
                     c.category, s(c.name), t.id, s(t.name), kindOf(c.category)}))
            return false;
        ++course;
    }

    // PE classes named after the students' classes, keyed in each teacher's range, with a
    // daily course, the fitness test and attendance of the first year's autumn.
    const int daily[] = {203005, 203006, 203005, 203006, 203005, 203006};
    QHash<int, int> serial;
    for (size_t k = 0; k < std::size(kMajors); ++k) {
        const Teacher& t = kTeachers[k % 2];
        // Example: k = 2 is teacher 102001's second class, key 102001 × 10000 + 2 = 1020010002.
        const qint64 key = qint64(t.id) * 10000 + ++serial[t.id];
        const QList<int> keys = {daily[k], 203001, 203002};
        QString kcid;
        QString kc;
        // KCID and KC are ';'-terminated lists of the same keys and their BZB contents; the first
        // class gets "203005;203001;203002;" and "基础篮球;体标测验;出勤与表现;".
        for (int c : keys) {
            kcid += QString::number(c) + u';';
            kc += category(c) + u';';
        }
        if (!in.run("INSERT INTO XZBB (ID, MC, JSID, JSXM, KCID, KC, XN, XQ) VALUES (?, ?, ?, ?, "
                    "?, ?, 2027, 202609)",
                    {key, s(kMajors[k].shortName) + s("261班"), t.id, s(t.name), kcid, kc}))
            return false;
    }

    // The bonus dictionary: fitness-test bonuses by item, a fitness-test deduction and the
    // attendance deductions.
    const struct
    {
        const char* text;
        const char* brief;
        double points;
        const char* kind;
        const char* mark;
        const char* item;
    } items[] = {
        {"1000米跑成绩突出, 代表学院参加校运会长跑项目", "长跑突出", 2, "加减分", "9001", "11"},
        {"800米跑成绩突出, 代表学院参加校运会长跑项目", "中长跑突出", 2, "加减分", "9001", "10"},
        {"引体向上连续两学期达到优秀", "引体向上优秀", 1, "加减分", "9001", "14"},
        {"仰卧起坐连续两学期达到优秀", "仰卧起坐优秀", 1, "加减分", "9001", "12"},
        {"测试时无故缺席或请他人代测", "缺测代测", -5, "加减分", "9001", nullptr},
        {"上课迟到或早退", "迟到早退", -2, "表现与出勤", "9002", nullptr},
        {"无故旷课一次", "旷课", -5, "表现与出勤", "9002", nullptr},
        {"课堂上不服从教师安排, 扰乱课堂秩序", "不服从安排", -3, "表现与出勤", "9002", nullptr},
        {"未穿运动服装上课", "着装不符", -1, "表现与出勤", "9002", nullptr},
    };
    int itemId = 204001;
    // Rows without an item get a NULL GL rather than an empty string.
    for (const auto& i : items) {
        if (!in.run("INSERT INTO ZDK (ID, ZB, ZY, FS, BZ, Mark, GL) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {itemId++, s(i.text), s(i.brief), i.points, s(i.kind), s(i.mark),
                     i.item ? QVariant(QString::fromLatin1(i.item)) : QVariant()}))
            return false;
    }

    const char* grades[][2] = {{"1", "一年级"},   {"1A", "一年级上"}, {"1B", "一年级下"},
                               {"2", "二年级"},   {"2A", "二年级上"}, {"2B", "二年级下"},
                               {"34", "三四年级"}};
    int gradeId = 1;
    for (const auto& g : grades) {
        if (!in.run("INSERT INTO NJB (ID, BM, DYNJ) VALUES (?, ?, ?)",
                    {gradeId++, s(g[0]), s(g[1])}))
            return false;
    }
    const char* nations[][2] = {{"01", "汉族"}, {"02", "蒙古族"},   {"03", "回族"},
                                {"04", "藏族"}, {"05", "维吾尔族"}, {"06", "苗族"},
                                {"07", "彝族"}, {"08", "壮族"}};
    for (const auto& n : nations) {
        if (!in.run("INSERT INTO tNation (DM, MC) VALUES (?, ?)", {s(n[0]), s(n[1])}))
            return false;
    }

    // Where students come from: the provincial-level divisions (GB/T 2260) and the cities of
    // 河北省, where every demo student comes from.
    const char* provinces[][2] = {
        {"110000", "北京市"},           {"120000", "天津市"},         {"130000", "河北省"},
        {"140000", "山西省"},           {"150000", "内蒙古自治区"},   {"210000", "辽宁省"},
        {"220000", "吉林省"},           {"230000", "黑龙江省"},       {"310000", "上海市"},
        {"320000", "江苏省"},           {"330000", "浙江省"},         {"340000", "安徽省"},
        {"350000", "福建省"},           {"360000", "江西省"},         {"370000", "山东省"},
        {"410000", "河南省"},           {"420000", "湖北省"},         {"430000", "湖南省"},
        {"440000", "广东省"},           {"450000", "广西壮族自治区"}, {"460000", "海南省"},
        {"500000", "重庆市"},           {"510000", "四川省"},         {"520000", "贵州省"},
        {"530000", "云南省"},           {"540000", "西藏自治区"},     {"610000", "陕西省"},
        {"620000", "甘肃省"},           {"630000", "青海省"},         {"640000", "宁夏回族自治区"},
        {"650000", "新疆维吾尔自治区"}, {"710000", "台湾省"},         {"810000", "香港特别行政区"},
        {"820000", "澳门特别行政区"}};
    // Codes are stored as integers, e.g. "130000" becomes 130000, the PID the 河北省 city rows below
    // point at.
    for (const auto& p : provinces) {
        if (!in.run("INSERT INTO SYB (ID, MC, PID) VALUES (?, ?, -1)",
                    {QString::fromLatin1(p[0]).toInt(), s(p[1])}))
            return false;
    }
    const char* hebei[] = {"石家庄市", "唐山市", "秦皇岛市", "邯郸市", "邢台市", "保定市",
                           "张家口市", "承德市", "沧州市",   "廊坊市", "衡水市"};
    // City IDs step by 100 from 130100: 石家庄市 is 130100 and 衡水市 131100.
    for (size_t c = 0; c < std::size(hebei); ++c) {
        if (!in.run("INSERT INTO SYB (ID, MC, PID) VALUES (?, ?, 130000)",
                    {130100 + int(c) * 100, s(hebei[c])}))
            return false;
    }

    const QStringList surnames =
        s("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗").split(u' ');
    const QStringList given =
        s("伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀 霞 平 刚 桂 英 华").split(u' ');
    // Student i gets major i % 6 and sex by parity, and the class number alternates every six
    // students: i 0..5 class 1, 6..11 class 2, 12..17 class 1.
    for (int i = 0; i < students; ++i) {
        const Major& m = kMajors[i % std::size(kMajors)];
        const bool male = i % 2 == 0;
        // Every third student (i % 3 == 0) gets a single given character; e.g. i = 0 is 王伟.
        const QString name = surnames[i % surnames.size()] + given[(i * 7) % given.size()] +
                             (i % 3 ? given[(i * 11 + 5) % given.size()] : QString());
        const int classNo = 1 + (i / std::size(kMajors)) % 2;
        // Example: i = 0 gets ID "202600001", BH "2601" and DQ "130100"; the nation is nations[2]
        // when i % 17 == 0, otherwise nations[0].
        if (!in.run("INSERT INTO XSB (ID, XM, XB, MZ, CSNR, BZK, XZ, XY, X, ZY, NJ, BJ, BH, SF, "
                    "ZX, DQ) "
                    "VALUES (?, ?, ?, ?, ?, ?, 4, ?, ?, ?, 2026, ?, ?, ?, ?, ?)",
                    {QStringLiteral("2026%1").arg(i + 1, 5, 10, QLatin1Char('0')), name,
                     male ? s("男") : s("女"), s(nations[i % 17 == 0 ? 2 : 0][1]),
                     QStringLiteral("2007%1").arg(1 + i % 12, 2, 10, QLatin1Char('0')), s("本科"),
                     s(m.college), s(m.department), s(m.major),
                     s(m.shortName) + QStringLiteral("26") + QString::number(classNo) + s("班"),
                     QStringLiteral("26%1%2").arg(i % std::size(kMajors)).arg(classNo), s("河北"),
                     s("是"), QString::number(130100 + (i % std::size(hebei)) * 100)}))
            return false;
    }
    return true;
}

// Score rows are built from the master rows, so they come second; && stops at the first failure,
// whose text becomes the error.
bool fillDemo(QSqlDatabase db, int students, QString* error)
{
    Inserter in(db);
    const bool ok = fillMasterData(in, students) && fillScoreRows(in, students);
    if (!ok)
        *error = in.error();
    return ok;
}
} // namespace

int runDemoCommand(const QStringList& words)
{
    const AdminArgs args(words, {QStringLiteral("--dir"), QStringLiteral("--students")});
    const auto dir = args.value(QStringLiteral("--dir"));
    bool numeric = true;
    // --students defaults to 300; a non-number or a negative count is a usage error, while 0
    // writes the master data with no students or score rows.
    const int students =
        args.value(QStringLiteral("--students")).value_or(QStringLiteral("300")).toInt(&numeric);
    if (!args.ok() || !dir || !numeric || students < 0) {
        printErr(args.ok() ? QStringLiteral("usage: orvane-admin demo --dir DIR [--students N]")
                           : args.error());
        return kExitUsage;
    }
    QDir().mkpath(*dir);
    const QString database = QStringLiteral("OrvaneDemo");
    const QString file = QDir(*dir).filePath(database + QStringLiteral(".db"));
    // Checked before anything is written, so an existing demo database is never touched and its
    // configuration is not rewritten.
    if (QFileInfo::exists(file)) {
        printErr(QStringLiteral("%1 already holds a demo database; remove it first").arg(*dir));
        return kExitFailed;
    }
    QString error;
    // The database name is the one the file check above uses.
    if (!WriteConfigFile(*dir,
                         {{"XDBName", database},
                          {"DanWeiDaiMa", "10001"},
                          {"DanWeiMingCheng", QStringLiteral("北方示范学院")},
                          {"DBType", "SQLite"},
                          {"SuperOperPassword", "orvane-super"}},
                         1, &error)) {
        printErr(QStringLiteral("cannot write the configuration into %1: %2").arg(*dir, error));
        return kExitFailed;
    }
    // A demo that fails half way (a full disk) leaves no database behind, so a second try can
    // start afresh.
    const auto removeHalfDatabase = [&file] {
        // The journal, WAL and shared-memory files SQLite may leave beside the database go too;
        // removing a file that does not exist does nothing.
        for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")})
            QFile::remove(file + suffix);
    };
    bool ok = false;
    {
        const auto dm = openInstallation(*dir, true);
        if (dm) {
            QSqlDatabase db = dm->DBConn();
            QString standard;
            // The standard tables and all demo rows go into one transaction; any failing step, the
            // commit included, ends in rollback.
            ok = db.transaction() &&
                 loadShippedStandard(db, ShippedStandardFolder(), &standard, &error) &&
                 fillDemo(db, students, &error);
            if (ok && !db.commit())
                ok = false;
            if (!ok) {
                // A failed transaction start or commit leaves error empty, so the connection's
                // last error is reported instead.
                if (error.isEmpty())
                    error = db.lastError().text();
                db.rollback();
                printErr(QStringLiteral("demo data could not be written: %1").arg(error));
            }
        }
    } // the database is closed here, before a failed one is removed
    // Also reached when openInstallation failed, so any file that attempt created is removed as
    // well.
    if (!ok) {
        removeHalfDatabase();
        return kExitFailed;
    }
    printOut(QStringLiteral("Demo installation in %1 (%2 students).")
                 .arg(QDir(*dir).absolutePath())
                 .arg(students));
    printOut(QStringLiteral("Operators (number, name, position, password):"));
    // Prints the clear demo passwords from kTeachers; the database holds only their hashes.
    for (const Teacher& t : kTeachers)
        printOut(QStringLiteral("  %1  %2  %3  %4")
                     .arg(t.id)
                     .arg(QString::fromUtf8(t.name), QString::fromUtf8(t.role),
                          QString::fromLatin1(t.password)));
    printOut(QStringLiteral("Super operator password: orvane-super"));
    return kExitOk;
}
