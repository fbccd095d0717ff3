#include "main_menu.h"

#include "data/dataset.h"
#include "data/services.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
void applyBelow(const QString& rights, QMenu* menu, QString caption)
{
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            caption = action->property("caption").toString();
        action->setEnabled(rights.contains(caption));
        if (QMenu* sub = action->menu())
            applyBelow(rights, sub, caption);
    }
}
} // namespace

void applyRightsText(const QString& rights, QMenuBar* menu)
{
    for (QAction* top : menu->actions()) {
        if (top->property("tag").toInt() == 1)
            continue;
        const QString caption = top->property("caption").toString();
        top->setEnabled(rights.contains(caption));
        if (QMenu* sub = top->menu())
            applyBelow(rights, sub, caption);
    }
}

void ApplyMenuRights(const QString& operNo, QMenuBar* menu, Dataset& QC)
{
    if (!OpenQuery(QC, QStringLiteral("select * from CZYB")) || QC.isEmpty())
        return; // the items keep their state
    QC.first();
    QC.locate(u"JSID", operNo);
    applyRightsText(QC.fieldValue(u"QX").toString(), menu);
}
