// The shared glyph module: the three image lists (normal, hot, disabled) of the tool-button
// pictures that every tool bar and record action list of the program takes its pictures from.
#pragma once

#include "Library/cvImageList.h"
#include "platform/ui/Component.h"

#include <QPointer>

class QIcon;

class TcvGlyfs : public TDataModule {
    Q_OBJECT
public:
    /// Makes the module and its three lists, each filled from its prefix.
    explicit TcvGlyfs(QObject* owner = nullptr);

    TcvImageList* cvImageList24S; ///< normal pictures ("CVTBTN24S")
    TcvImageList* cvImageList24H; ///< hot pictures ("CVTBTN24H")
    TcvImageList* cvImageList24D; ///< disabled pictures ("CVTBTN24D")

    TcvImageList* cvImageListS() const { return cvImageList24S; }
    TcvImageList* cvImageListH() const { return cvImageList24H; }
    TcvImageList* cvImageListD() const { return cvImageList24D; }
};

/// The program's glyph module, made by the program main before anything else.
extern QPointer<TcvGlyfs> cvGlyfs;

/// A program's window and desktop icon: the normal-state tool-button picture `glyph`
/// ("CO2_TELEPHONE" for "CVTBTN24S_CO2_TELEPHONE"), its fuchsia made transparent, at 24 and 48
/// pixels.
QIcon ProgramIcon(const QString& glyph);
