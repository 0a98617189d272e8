/*
 * Maps the component library's cursor numbers onto Qt pointer shapes and keeps one program-wide
 * screen cursor. That cursor is shown through Qt's application override-cursor stack. Two
 * file-scope variables hold the screen cursor and whether an override of ours is on that stack,
 * and SetCursor updates them together.
 */
#include "platform/ui/Graphics.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
TCursor screenCursor = crDefault;
// True while one override cursor pushed by SetCursor is on Qt's stack; it decides between pushing,
// changing and popping.
bool overrideActive = false;
} // namespace

// Several library cursors share one Qt shape (crHourGlass and crSQLWait both give WaitCursor);
// crArrow and any unlisted number get the arrow.
Qt::CursorShape CursorShapeOf(TCursor cursor) {
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

TCursor TScreen::Cursor() {
    return screenCursor;
}

void TScreen::SetCursor(TCursor cursor) {
    screenCursor = cursor;
    // Qt keeps a stack of override cursors; the screen cursor is a single value, so at most
    // one entry of ours is ever on that stack.
    if (cursor == crDefault) {
        // Pops only when an entry of ours was pushed, so restoring crDefault twice pops once.
        if (overrideActive)
            QGuiApplication::restoreOverrideCursor();
        overrideActive = false;
        return;
    }
    // A second non-default cursor replaces our entry in place instead of pushing another, so one
    // later restore clears it.
    if (overrideActive)
        QGuiApplication::changeOverrideCursor(QCursor(CursorShapeOf(cursor)));
    else
        QGuiApplication::setOverrideCursor(QCursor(CursorShapeOf(cursor)));
    overrideActive = true;
}
