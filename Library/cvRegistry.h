// The settings store of the programs: named values under Software\<company>\<product> of a
// root key, one section per subkey, each value stored by the kind of the value handed in
// (integers as numbers, floating-point values and date-times as 8-byte doubles, strings with
// their line breaks written as "<CR>"/"<LF>", booleans as "0"/"1").
#pragma once

#include "platform/os/RegistryIniFile.h"
#include "platform/ui/Component.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QWidget;

class TcvRegistry : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString CompanyName READ CompanyName WRITE SetCompanyName)
    Q_PROPERTY(QString ProductName READ ProductName WRITE SetProductName)
    Q_PROPERTY(QString DefaultSection READ DefaultSection WRITE SetDefaultSection)

public:
    /// CompanyName "Corvane Systems", ProductName empty, DefaultSection "<Default Section>".
    explicit TcvRegistry(QObject* owner = nullptr);
    ~TcvRegistry() override;

    QString CompanyName() const { return companyName_; }
    void SetCompanyName(const QString& name) { companyName_ = name; }
    QString ProductName() const { return productName_; }
    void SetProductName(const QString& name) { productName_ = name; }
    /// The section used when a call names a blank one.
    QString DefaultSection() const { return defaultSection_; }
    void SetDefaultSection(const QString& section) { defaultSection_ = section; }
    /// The access object made by Connect (null before).
    TRegistryIniFile* RegIniFile() const { return regIniFile_.get(); }

    /// Opens (creating when missing) Software\CompanyName\ProductName below `KEY`. False,
    /// doing nothing, when the company or product name is empty.
    bool Connect(TRootKey KEY);

    /// The value `Ident` of the section, read by the kind of `Default`; `Default` when missing.
    /// A value stored in another kind raises ERegistryException (integers are also read from
    /// strings that hold a number). A default of no storable kind gives an empty variant.
    /// Unconnected: `Default`.
    QVariant ReadValue(const QString& Section, const QString& Ident, const QVariant& Default);
    /// Writes the value by its kind; a value of no storable kind writes nothing.
    /// Unconnected: raises ERegistryException (a lost setting must not pass for a stored one).
    void WriteValue(const QString& Section, const QString& Ident, const QVariant& Value);

    /// Sets the list to the stored comma text; the list's current comma text is the default.
    void ReadStrings(const QString& Section, const QString& Ident, QStringList& Strings);
    /// Writes the list's comma text as a string value.
    void WriteStrings(const QString& Section, const QString& Ident, const QStringList& Strings);

    /// Moves the control to the stored "Left" and "Top" of section "<owner>\<control>"; the
    /// control stays where it is when unconnected or nothing is stored.
    void ReadControlPos(QWidget* Ctrl);
    /// Stores the control's Left and Top in section "<owner>\<control>".
    void WriteControlPos(QWidget* Ctrl);

    /// Days since 30 December 1899 with the time as the fraction, as date-times are stored.
    static double DateTimeToDouble(const QDateTime& when);
    /// The date-time of a stored double.
    static QDateTime DoubleToDateTime(double value);

private:
    QString SectionPath(const QString& Section) const;
    static QString CtrlOwnerPath(const QWidget* Ctrl);

    QString companyName_ = QStringLiteral("Corvane Systems");
    QString productName_;
    QString defaultSection_ = QStringLiteral("<Default Section>");
    std::unique_ptr<TRegistryIniFile> regIniFile_;
};
