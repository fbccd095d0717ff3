// Shows the input box in a real window and saves screenshots, so a person can look at it (run
// under Xvfb: input_box_screenshot OUTDIR).

#include "shell/input_box_dialog.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

// Writes one picture per entry in shots; each picture holds the box after its text has been typed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The output folder is the first argument, or else the current directory; mkpath creates any
    // missing levels and does nothing when the folder already exists.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    struct Shot
    {
        const char* name;
        InputRequest request;
        const char* typed;
    };
    // Each shot pairs a request with the text typed into it: a plain entry, a "*" mask whose text
    // shows as asterisks, and an upper-case box that starts from "ab".
    const QList<Shot> shots = {
        {"input-box-grade",
         {QStringLiteral("请输入年级"), QStringLiteral("年级录入"), QString(), QString(), false},
         "2026"},
        {"input-box-password",
         {QStringLiteral("口令"), QStringLiteral("口令录入"), QString(), QStringLiteral("*"),
          false},
         "secret"},
        {"input-box-upper",
         {QStringLiteral("代码"), QStringLiteral("代码录入"), QStringLiteral("ab"), QString(),
          true},
         "cd12"},
    };
    for (const Shot& shot : shots) {
        TFXInput box(shot.request);
        box.show();
        QEventLoop loop;
        // The short local event loops give the window time to be mapped and painted, first before
        // keys are sent and again before the screen is grabbed.
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        QTest::keyClicks(box.Edit1, QString::fromLatin1(shot.typed));
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        // The grab reaches 20 pixels beyond the frame on every side, so the whole frame is in the
        // picture.
        const QRect area = box.frameGeometry().adjusted(-20, -20, 20, 20);
        box.screen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QDir(out).filePath(QString::fromLatin1(shot.name) + QStringLiteral(".png")));
        box.done(0);
    }
    return 0;
}
