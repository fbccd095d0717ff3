#pragma once

#include "core/config.h"
#include "data/data_module.h"
#include "people/college_window.h"
#include "people/region_window.h"
#include "people/student_window.h"
#include "people/teacher_window.h"
#include "shell/main_window.h"
#include "support/scripted_interaction.h"
#include "support/test_database.h"
#include "support/test_environment.h"

#include <QItemSelectionModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeView>
#include <QtTest>

#include <memory>

// One installation with the real main window shown, the people windows registered and a
// scripted facade answering.
struct PeopleFixture
{
    TestEnvironment env;
    ScriptedInteraction ui;
    ScopedInteraction installed{ui};
    TestDatabase db;
    std::unique_ptr<TFmain> main;

    explicit PeopleFixture(Dialect::Kind engine) : db(engine)
    {
        mutableAppSettings().InstitutionName = QStringLiteral("北方示范学院");
        prepareWorkingFolders();
        ui.previewFolder = env.root();
    }
    bool start()
    {
        if (!db.createSchema())
            return false;
        registerTeacherWindow();
        registerStudentWindow();
        registerCollegeWindow();
        registerRegionWindow();
        main = std::make_unique<TFmain>(db.dm());
        main->resize(1200, 800);
        main->show();
        return QTest::qWaitForWindowActive(main.get());
    }
    bool exec(const QString& sql)
    {
        QSqlQuery q(db.dm().DBConn());
        if (q.exec(sql))
            return true;
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    // Every row of a query, cells joined by "|", NULL shown as NULL.
    QStringList rows(const QString& sql)
    {
        QSqlQuery q(db.dm().DBConn());
        QStringList out;
        if (!q.exec(sql))
            return {q.lastError().text()};
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c)
                cells << (q.value(c).isNull() ? QStringLiteral("NULL") : q.value(c).toString());
            out << cells.join(u'|');
        }
        return out;
    }
    ~PeopleFixture()
    {
        if (main) {
            // Leaving: yes to the exit question; a window still holding changes drops them.
            ui.answerYes();
            for (int i = 0; i < 4; ++i) {
                ui.answerNo();
                ui.answerYes();
            }
            main->close();
        }
    }
};

// Clicks a view row (a tree's or a grid's) with the modifiers, as the mouse does.
inline void clickRow(QTreeView* view, const QModelIndex& index,
                     Qt::KeyboardModifiers modifiers = {})
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(index).center());
}
