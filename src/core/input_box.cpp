/*
 * Packs the box's arguments into an InputRequest, asks the installed Interaction facade, and maps
 * its answer to the OK or Cancel code, writing the entered text back into value only on OK.
 */
#include "input_box.h"

#include "core/interaction.h"

#include <exception>

int ShowInputBox(const QString& caption, const QString& title, const QString& mask, QString& value,
                 bool upperCase)
{
    InputRequest request;
    request.caption = caption;
    request.title = title;
    request.initial = value;
    request.mask = mask;
    request.upperCase = upperCase;
    std::optional<QString> entered;
    try {
        entered = Interaction::current().inputText(request);
    } catch (const std::exception&) {
        return kInputBoxCancel; // silently, as the box has always done
    }
    if (!entered)
        return kInputBoxCancel;
    value = *entered;
    return kInputBoxOk;
}
