#pragma once

#include <QString>

// The input box, shown through the interaction facade (tests answer it from their script).
//   caption    the dialog's window caption
//   title      the text of its title strip
//   mask       "*" makes a password box; any other text is a Qt input mask ("" accepts anything)
//   value      the starting text; on OK it receives the text entered, on Cancel it is left alone
//   upperCase  letters become capitals as they are typed
// Returns kInputBoxOk (1) or kInputBoxCancel (2). An error while the box is shown is a Cancel.
inline constexpr int kInputBoxOk = 1;
inline constexpr int kInputBoxCancel = 2;
int ShowInputBox(const QString& caption, const QString& title, const QString& mask, QString& value,
                 bool upperCase = false);
