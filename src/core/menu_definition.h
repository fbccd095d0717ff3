#pragma once

#include <vector>

// One item of the main menu, as data: its component name, caption, the Tag that exempts a
// top-level item from the rights, the window it opens (a key of the window slots), and items
// below it.
struct MenuDef
{
    const char* name;
    const char* caption; // UTF-8; "-" is a separator
    int tag = 0;
    const char* opens = nullptr;
    bool hidden = false;
    std::vector<MenuDef> children = {};
};

const std::vector<MenuDef>& mainMenuDefinition();
