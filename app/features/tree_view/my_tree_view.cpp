#include "my_tree_view.h"

#include <QMouseEvent>

TMyTreeView::TMyTreeView(QWidget *parent) : QTreeWidget(parent) {}

TShiftState TMyTreeView::ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    if (buttons & Qt::RightButton) s |= ssRight;
    return s;
}

void TMyTreeView::mousePressEvent(QMouseEvent *event) {
    const TMouseButtonDownEvent *handler = nullptr;
    if (event->button() == Qt::LeftButton && _OnLButtonDown)
        handler = &_OnLButtonDown;
    else if (event->button() == Qt::RightButton && _OnRButtonDown)
        handler = &_OnRButtonDown;
    if (handler) {
        QPoint p = event->position().toPoint();
        bool allow = true;
        (*handler)(this, ShiftOf(event->modifiers(), event->buttons()), p.x() & 0xFFFF,
                   p.y() & 0xFFFF, allow);
        if (!allow) {
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}
