/*
 * Funnels the error, information and yes/no helpers and the GBK entry point into ShowXDia, which
 * hands each request to the current Interaction. The helpers only pick a kind and a button mask.
 * messageButtons turns such a mask into visible buttons and their captions.
 */
#include "messages.h"

#include "core/gbk_text.h"
#include "core/interaction.h"

#include <cstring>

qint64 ShowXDia(const QString& text, int kind, int buttons, int helpContext, bool modal)
{
    Interaction& ui = Interaction::current();
    // Only a modal request closes an open notice; a non-modal one leaves it in place.
    if (modal && ui.noticeOpen())
        ui.closeNotice();
    return ui.showMessage({text, kind, buttons, helpContext, modal});
}

qint32 ShowXDiaFromGbk(const char* text, quint8 kind, quint8 buttons, qint32 helpContext,
                       quint8 modal)
{
    const QString decoded =
        text ? fromGbk(QByteArrayView(text, qsizetype(std::strlen(text)))) : QString();
    return qint32(ShowXDia(decoded, kind, buttons, helpContext, modal != 0));
}

int ShowErrorMessage(const QString& text)
{
    return int(ShowXDia(text, 1, 4, 0, true));
}

qint64 ShowInfoMessage(const QString& text, bool modal)
{
    if (text.trimmed().isEmpty()) {
        Interaction::current().closeNotice();
        return 1;
    }
    if (modal)
        return ShowXDia(text, 2, 4, 0, true);
    return ShowXDia(text, 2, 0, 0, false);
}

bool AskYesNo(const QString& question, bool defaultNo)
{
    // 8 + 16 asks for 是的 and 不是, and kind 6 instead of 2 moves the focus to 不是 when defaultNo is
    // set. Only 1, the 是的 button, counts as yes.
    return ShowXDia(question, defaultNo ? 6 : 2, 8 + 16, 0, true) == 1;
}

MessageButtons messageButtons(int buttonSet)
{
    MessageButtons b;
    if (buttonSet & 1) {
        b.okVisible = true;
        b.okCaption = QStringLiteral("确定(&Y)");
    }
    if (buttonSet & 2) {
        b.cancelVisible = true;
        b.cancelCaption = QStringLiteral("取消(&C)");
    }
    // Bits 4 and 8 reuse the OK button, so with 1 + 8 the later test overwrites the caption with
    // 是的.
    if (buttonSet & 4) {
        b.okVisible = true;
        b.okCaption = QStringLiteral("明白(&Y)");
    }
    if (buttonSet & 8) {
        b.okVisible = true;
        b.okCaption = QStringLiteral("是的(&Y)");
    }
    if (buttonSet & 16) {
        b.cancelVisible = true;
        b.cancelCaption = QStringLiteral("不是(&C)");
    }
    if (buttonSet & 32)
        b.helpVisible = true;
    return b;
}
