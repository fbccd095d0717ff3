#pragma once

class TFDM;
class TFStdGrid;

// The five small dictionaries.
TFStdGrid* makeNationWindow(TFDM& dm);       // TFMz
TFStdGrid* makeGradeWindow(TFDM& dm);        // TFNJ
TFStdGrid* makeIndicatorWindow(TFDM& dm);    // TFSetZBLB
TFStdGrid* makeDiagnosisWindow(TFDM& dm);    // TFZD
TFStdGrid* makePrescriptionWindow(TFDM& dm); // TFCF
void registerDictionaryWindows();
