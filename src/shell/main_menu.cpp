/*
 * Applies operator menu rights: ApplyMenuRights reads the rights text through ReadOperatorRights
 * and, only when that succeeds, applyRightsText enables or disables each action it finds by object
 * name.
 */
#include "main_menu.h"

#include "data/login_controller.h"

#include <QAction>
#include <QMenuBar>

void applyRightsText(const QString& rights, QMenuBar* menu)
{
    for (const MenuRight& right : menuRights(rights)) {
        if (auto* action = menu->findChild<QAction*>(QLatin1String(right.item->name)))
            action->setEnabled(right.enabled);
    }
}

void ApplyMenuRights(const QString& operNo, QMenuBar* menu, Dataset& QC)
{
    QString rights;
    if (ReadOperatorRights(QC, operNo, &rights))
        applyRightsText(rights, menu);
}
