/*
 * Runs a message box, or, when nonInteractive is true, answers it unseen: the default button's
 * standard button, else the first button's, else NoButton, and writes title and text to standard
 * error and qWarning. warning builds an Ok-only box and goes through exec.
 */
#include "modalbox.h"

#include <QByteArray>
#include <QPushButton>
#include <QtGlobal>

#include <cstdio>

namespace ModalBox {

bool nonInteractive()
{
    // An unset or non-numeric variable counts as 0, so only a nonzero integer skips the boxes.
    return qEnvironmentVariableIntValue("ARVOLIN_NONINTERACTIVE") != 0;
}

QMessageBox::StandardButton exec(QMessageBox& box)
{
    if (!nonInteractive())
        return static_cast<QMessageBox::StandardButton>(box.exec());

    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (QPushButton* button = box.defaultButton())
        answer = box.standardButton(button);
    // A default button that is not a standard one also maps to NoButton.
    if (answer == QMessageBox::NoButton) {
        const QList<QAbstractButton*> buttons = box.buttons();
        if (!buttons.isEmpty())
            answer = box.standardButton(buttons.first());
    }
    const QByteArray title = box.windowTitle().toLocal8Bit();
    const QByteArray text = box.text().toLocal8Bit();
    fprintf(stderr, "modal box \"%s\": %s\n", title.constData(), text.constData());
    fflush(stderr);
    qWarning("modal box \"%s\": %s (answered %d)", title.constData(), text.constData(), int(answer));
    return answer;
}

QMessageBox::StandardButton warning(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    return exec(box);
}

} // namespace ModalBox
