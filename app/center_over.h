#pragma once
#include <QWidget>

// Places a dialog over the middle of its owner's window before it is shown.
inline void CenterOver(QWidget* dialog, QWidget* owner)
{
    if (dialog == nullptr || owner == nullptr) {
        return;
    }
    dialog->adjustSize();
    const QRect area = owner->window()->frameGeometry();
    dialog->move(area.center() - dialog->rect().center());
}
