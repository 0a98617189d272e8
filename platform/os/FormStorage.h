// Keeping windows where the user left them: a registry vault names a key and section of the
// settings store, and a form storage saves a window's position, size and state (and chosen
// properties of its controls) there when asked, and puts them back when the window is made.
#pragma once

#include "platform/os/RegistryIniFile.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>

class QWidget;

/// A key of the settings store with an active section, shared by the form storages of a program.
class TRegistryVault : public QObject {
    Q_OBJECT
public:
    /// A vault on `registryKey` ("\software\corvane systems\rosterly") below `root`, whose values
    /// go into `activeSection` ("Form Positions").
    TRegistryVault(const QString& registryKey, const QString& activeSection,
                   TRootKey root = HKEY_CURRENT_USER, QObject* parent = nullptr);
    ~TRegistryVault() override;

    QString RegistryKey() const { return key_; }
    QString ActiveSection() const { return section_; }
    /// The access object on the vault's key.
    TRegistryIniFile& Store() { return *store_; }

private:
    QString key_;
    QString section_;
    std::unique_ptr<TRegistryIniFile> store_;
};

/// Stores one window in a vault: section "<active section>\<window name>", values "Left", "Top",
/// "Width", "Height", "State" (0 normal, 1 minimised, 2 maximised) and one value per stored
/// property, named "<control>.<property>".
class TFormStorage : public QObject {
    Q_OBJECT
public:
    /// A storage of `window` in `vault` (neither owned); the window's objectName names it.
    TFormStorage(TRegistryVault* vault, QWidget* window, QObject* parent = nullptr);

    /// Properties kept besides the geometry: "<control name>.<property>" ("" before the dot
    /// means the window itself), e.g. "FirstLineFieldNamesCheck.Checked".
    QStringList StoredProperties() const { return properties_; }
    void SetStoredProperties(const QStringList& properties) { properties_ = properties; }

    /// Puts back what was stored, fitted into the screen it lies on (see FitIntoScreen); false
    /// (the window untouched) when nothing was.
    bool Restore();
    /// `window` moved into `available` and, where it is wider or taller, reduced to it; so a
    /// position stored on a larger screen, or a default size larger than this one, keeps the
    /// whole window reachable.
    static QRect FitInto(const QRect& window, const QRect& available);
    /// FitInto the available area (the screen less panels) of the screen `window` mostly lies
    /// on, or of the primary screen when it lies on none; `frame` is what the window manager
    /// adds around the window (its title bar and borders), which must fit as well.
    static QRect FitIntoScreen(const QRect& window, const QMargins& frame = {});
    /// The frame the window manager puts around `window`: the one it has when shown, else
    /// the style's title bar and border on a desktop that decorates windows (none offscreen).
    static QMargins FrameOf(const QWidget& window);
    /// Saves the window's normal geometry, its state and the stored properties.
    void Save();

private:
    QString section() const;
    QObject* target(const QString& path, QByteArray* property) const;

    QPointer<TRegistryVault> vault_;
    QPointer<QWidget> window_;
    QStringList properties_;
};
