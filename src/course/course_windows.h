#pragma once

#include <QColor>
#include <QVariant>

class TFDM;
class TFStdGrid;

// Standard grid windows of the course weights, the bonus dictionary and the courses.
TFStdGrid* makeWeightsWindow(TFDM& dm); // TFbzgl
TFStdGrid* makeBonusWindow(TFDM& dm);   // TFjjfgl
TFStdGrid* makeCourseWindow(TFDM& dm);  // TFkcgl
// The background of a weight row by its course kind (KB); invalid for NULL: the grid's own.
QColor WeightRowColor(const QVariant& kind);
// Registers the four windows of the course room with the main window.
void registerCourseWindows();
