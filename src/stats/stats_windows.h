#pragma once

// Registers the statistics windows of the term's marks with the main window.
void registerStatsWindows();
