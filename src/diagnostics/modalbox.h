#ifndef MODALBOX_H
#define MODALBOX_H

#include <QMessageBox>

// Every modal box of the application goes through here. With
// ARVOLIN_NONINTERACTIVE=1 in the environment the box is not shown: its title
// and text go to standard error and the log, and its default button is taken,
// so an unattended run never waits for a person.
namespace ModalBox {

bool nonInteractive();
QMessageBox::StandardButton exec(QMessageBox& box);
QMessageBox::StandardButton warning(const QString& title, const QString& text);

} // namespace ModalBox

#endif // MODALBOX_H
