#pragma once

// Registers the windows of the 数据上报 menu and 转出上报数据 with the main window.
void registerReportWindows();
