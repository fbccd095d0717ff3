#pragma once

#include "core/menu_definition.h"

#include <QString>

class QMenuBar;
class Dataset;

// Switches the menu items on or off by the operator's rights string: an item is enabled when
// the rights of the operator's CZYB row contain its caption (a separator keeps the caption
// before it). Top-level items with Tag 1 and everything below them are left alone.
void ApplyMenuRights(const QString& operNo, QMenuBar* menu, Dataset& QC);
// The same rule over a rights text, for a menu already built.
void applyRightsText(const QString& rights, QMenuBar* menu);
