// The formatting tool bar of the help editor: paragraph style, font, size, bold, italic,
// underline, alignment, a link on the selection and a picture from a file (embedded). Its
// controls work through the suite's one formatting binder (WPFormatBinder).
#pragma once

#include <QWidget>

class QComboBox;
class QFontComboBox;
class QToolButton;
class TWPFormatBinder;
class TWPRichText;

class TWPToolBar : public QWidget {
    Q_OBJECT
public:
    /// A tool bar working on `editor` (not owned).
    explicit TWPToolBar(TWPRichText* editor, QWidget* parent = nullptr);

    /// Fills the style list from the editor's document again (after loading another document).
    void UpdateStyles();

    QComboBox* StyleCombo;
    QFontComboBox* FontCombo;
    QComboBox* SizeCombo;
    QToolButton* BoldBtn;
    QToolButton* ItalicBtn;
    QToolButton* UnderlineBtn;
    QToolButton* AlignLeftBtn;
    QToolButton* AlignCenterBtn;
    QToolButton* AlignRightBtn;
    QToolButton* LinkBtn;
    QToolButton* PictureBtn;

    /// The binder the controls work through.
    TWPFormatBinder* Binder() const { return binder_; }

private:
    TWPFormatBinder* binder_;
};
