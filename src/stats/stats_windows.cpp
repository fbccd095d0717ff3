/*
 * Registers every statistics window with the main window by calling each window file's register
 * function in turn.
 */
#include "stats_windows.h"

#include "stats/fitness_stats_window.h"
#include "stats/graduation_window.h"
#include "stats/mark_statistics_window.h"
#include "stats/term_results_window.h"

void registerStatsWindows()
{
    registerTermResultsWindow();
    registerMarkStatisticsWindows();
    registerFitnessStatsWindow();
    registerGraduationWindow();
}
