#pragma once

class QPrintPreviewDialog;
class ReportDocument;

// A find box in the print preview's toolbar: Enter (or 查找下一个) jumps to the next page holding
// the text and marks where it stands; at the end it starts again from the first page. The
// texts are taken from the document the first time something is looked for.
void AddPreviewFind(QPrintPreviewDialog& preview, const ReportDocument& document, int resolution);
