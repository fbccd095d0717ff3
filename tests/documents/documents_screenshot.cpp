// Opens the documents and rules windows on a demo installation in the main window, types a
// formatted Chinese document into each, and saves screenshots and the printed page as a PDF,
// for a person to look at (run under Xvfb: documents_screenshot DEMO_DIR OUTDIR).

#include "core/config.h"
#include "core/current_operator.h"
#include "core/settings_store.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "documents/document_windows.h"
#include "documents/rich_text_panel.h"
#include "shell/main_window.h"
#include "support/screenshots.h"
#include "support/scripted_interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

namespace {
// Setting the index alone does not emit `activated`, so the signal is sent by hand to reach the
// panel's colour handler. If the name is missing, `i` is -1 and the box is cleared.
void chooseColor(RichTextPanel& p, const QString& name)
{
    const int i = p.CColor->findText(name);
    p.CColor->setCurrentIndex(i);
    Q_EMIT p.CColor->activated(i);
}

// A centred bold heading, a coloured line, body text; the cursor left in the heading.
void typeDocument(DocumentWindow& w, const QString& heading, const QStringList& lines)
{
    RichTextPanel& p = *w.Panel;
    QTextEdit* memo = p.Fmemo;
    memo->setFocus();
    memo->insertPlainText(heading);
    memo->selectAll();
    // With the whole heading selected, `TB` makes it bold. The size is then emitted by hand,
    // because `setCurrentText` does not send `textActivated`.
    p.TB->click();
    p.SSize->setCurrentText(QStringLiteral("18"));
    Q_EMIT p.SSize->textActivated(QStringLiteral("18"));
    p.RC->click();
    memo->moveCursor(QTextCursor::End);
    memo->textCursor().insertBlock();
    // The new paragraph carries over the heading's bold and centring, so `TB` and `RL` set it back
    // to plain and left-aligned.
    p.TB->click();
    p.RL->click();
    p.SSize->setCurrentText(QStringLiteral("10.5"));
    Q_EMIT p.SSize->textActivated(QStringLiteral("10.5"));
    // Only the first body line is red. Black is chosen before the remaining lines are typed.
    chooseColor(p, QStringLiteral("红色"));
    memo->insertPlainText(lines.first());
    chooseColor(p, QStringLiteral("黑色"));
    for (const QString& line : lines.mid(1)) {
        memo->textCursor().insertBlock();
        memo->insertPlainText(line);
    }
    // Selects from the heading's second character to the next word boundary, so the toolbar in the
    // screenshot shows the heading's format.
    QTextCursor at = memo->textCursor();
    at.movePosition(QTextCursor::Start);
    at.movePosition(QTextCursor::NextCharacter);
    at.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    memo->setTextCursor(at);
}
} // namespace

// Exits with 2 when `DEMO_DIR` or `OUTDIR` is missing, and with 1 when the data module does not
// start.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // The program folder is set first because the settings store is configured from it.
    setProgramFolder(QString::fromLocal8Bit(argv[1]));
    SettingsStore::configureForProgramFolder(ProgramFolder());
    TFDM dm;
    // Starts with `MissingDatabase::Refuse`. If this fails, the tool exits before any window
    // opens.
    if (!dm.create(TFDM::MissingDatabase::Refuse))
        return 1;
    CurrentOperator& op = currentOperator();
    // Logs in a 主任 with a fixed number, so both windows open as for that operator.
    op.CurOperId = QStringLiteral("102003");
    op.CurOperNo = op.CurOperId;
    op.CurOperName = QStringLiteral("张志强");
    op.CurOperRole = QStringLiteral("主任");
    ScriptedInteraction ui;
    ui.previewFolder = out;
    ScopedInteraction installed(ui);
    registerDocumentWindows();
    TFmain main(dm);
    main.resize(1380, 860);
    main.show();
    // Lets pending events run so the window is fully drawn before any screenshot.
    settle();

    auto* laws = qobject_cast<DocumentWindow*>(main.OpenChildWindow("TFfgwj"));
    // A new row gets its title, number and date and is posted before the body is typed.
    laws->BTAdd0->click();
    laws->QP->edit();
    laws->QP->setFieldValue(u"BT", QStringLiteral("学校体育工作条例"));
    laws->QP->setFieldValue(u"WH", QStringLiteral("教体字〔2026〕8号"));
    laws->QP->setFieldValue(u"SJ", QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
    laws->QP->post();
    typeDocument(*laws, QStringLiteral("学校体育工作条例"),
                 {QStringLiteral("第一章 总则（请各单位认真贯彻执行）"),
                  QStringLiteral("第一条 为保证学校体育工作的正常开展，促进学生身心的健康成长，"
                                 "制定本条例。"),
                  QStringLiteral("第二条 学校体育工作的基本任务是：增进学生身心健康、增强学生"
                                 "体质；使学生掌握体育基本知识，培养学生体育运动能力和习惯。"),
                  QStringLiteral("第三条 学校体育工作应当坚持普及与提高相结合、体育锻炼与安全"
                                 "卫生相结合的原则。")});
    settle();
    shoot(main, out + "/documents_editing.png");
    laws->BOK->click();
    settle();
    shoot(main, out + "/documents_browsing.png");
    laws->Panel->RPrint->click();
    // The print is recorded on the scripted interaction, and a PDF is copied only when one was
    // recorded.
    if (!ui.printed.isEmpty())
        QFile::copy(ui.printed.last().path, out + "/document_print.pdf");
    // A document added earlier: its body is read when its row is shown.
    if (laws->QP->rowCount() > 1) {
        laws->QP->setCurrentRow(0);
        settle();
        shoot(main, out + "/documents_first_row.png");
    }

    auto* rules = qobject_cast<DocumentWindow*>(main.OpenChildWindow("TFcpgz"));
    rules->BTAdd0->click();
    rules->QP->edit();
    rules->QP->setFieldValue(u"XM", QStringLiteral("田径·跳高"));
    rules->QP->setFieldValue(u"WH", QStringLiteral("田联规则第181条"));
    rules->QP->post();
    typeDocument(*rules, QStringLiteral("跳高比赛规则"),
                 {QStringLiteral("注意：连续三次试跳失败即被淘汰"),
                  QStringLiteral("1. 运动员必须单脚起跳。"),
                  QStringLiteral("2. 横杆被碰落或运动员越过横杆垂直面之前触及地面，判为试跳失败。"),
                  QStringLiteral("3. 比赛中，每一高度每名运动员有三次试跳机会。")});
    settle();
    shoot(main, out + "/rules_editing.png");
    rules->BOK->click();
    rules->Panel->RPrint->click();
    // The first recorded print belongs to the documents window, so a second entry is needed before
    // the rule's PDF is copied.
    if (ui.printed.size() > 1)
        QFile::copy(ui.printed.last().path, out + "/rule_print.pdf");
    return 0;
}
