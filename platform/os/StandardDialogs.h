// The windows behind the dialog service's standard dialogs: a scrolling read-only text with
// Copy, a multi-line text editor, a date prompt with a calendar, a choice from a list and the
// About box. QtDialogService runs them; tests may make and drive them directly.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

class QCalendarWidget;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

/// A long text, read-only and scrolling, with Copy (the whole text to the clipboard) and OK.
class TextViewDialog : public QDialog {
    Q_OBJECT
public:
    TextViewDialog(const QString& caption, const QString& text, QWidget* parent = nullptr);
    /// Puts the whole text on the clipboard.
    void CopyText();

    QPlainTextEdit* TextView;
    QPushButton* CopyButton;
    QPushButton* OkButton;
};

/// A multi-line text editor under a prompt, with OK and Cancel.
class TextEditDialog : public QDialog {
    Q_OBJECT
public:
    TextEditDialog(const QString& caption, const QString& prompt, const QString& text,
                   QWidget* parent = nullptr);
    /// The text as the user left it.
    QString Text() const;

    QLabel* PromptLabel;
    QPlainTextEdit* Editor;
    QDialogButtonBox* ButtonBox;
};

/// A date prompt with a calendar, with OK and Cancel.
class DatePromptDialog : public QDialog {
    Q_OBJECT
public:
    /// An invalid date starts the calendar on today.
    DatePromptDialog(const QString& caption, const QString& prompt, const QDate& date,
                     QWidget* parent = nullptr);
    /// The date picked in the calendar.
    QDate Date() const;

    QLabel* PromptLabel;
    QCalendarWidget* Calendar;
    QDialogButtonBox* ButtonBox;
};

/// A choice of one item from a list, with OK (only with an item chosen) and Cancel; a double
/// click on an item chooses it.
class ListChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ListChoiceDialog(const QString& caption, const QString& prompt, const QStringList& items, int index,
                     QWidget* parent = nullptr);
    /// The item chosen, or -1.
    int Index() const;

    QLabel* PromptLabel;
    QListWidget* List;
    QDialogButtonBox* ButtonBox;

private:
    void updateOk();
};

/// The About box: the program's name in a large title font, its version text and OK.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QString& applicationName, int titleSize, const QString& versionText,
                QWidget* parent = nullptr);

    QLabel* TitleLabel;
    QLabel* VersionLabel;
    QPushButton* OkButton;
};
