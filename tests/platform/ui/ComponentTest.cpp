/*
 * Checks the component helpers. Components owned by a data module are freed newest first.
 * FindComponent searches a whole widget tree by name, ignoring case. OwnerOf and SetOwnerOf report
 * and change a control's owner. ExactClassName gives the C++ class name that Qt's meta object
 * reports only for classes declaring their own. Tag and help context can be set on any QObject.
 */
#include "platform/ui/Component.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Records the order in which components are freed.
struct Logged : TComponent {
    // The log is held by reference and must outlive the component; each destructor appends the
    // component's name.
    Logged(QObject* owner, QString name, QStringList& log) : TComponent(owner), log_(log) { SetName(name); }
    ~Logged() override { log_ << Name(); }
    QStringList& log_;
};

TEST(ComponentTest, OwnedComponentsAreFreedNewestFirst) {
    QStringList log;
    {
        TDataModule module;
        // The module owns these components and frees them when it leaves scope, so no pointer is
        // kept.
        new Logged(&module, "Connector", log);
        new Logged(&module, "ExceptionLogger", log);
        new Logged(&module, "Session", log);
    }
    EXPECT_EQ(log, (QStringList{"Session", "ExceptionLogger", "Connector"}));
}

TEST(ComponentTest, FindComponentIgnoresCaseAndSearchesTheWholeTree) {
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* button = new QPushButton(panel);
    button->setObjectName("btnOK");
    EXPECT_EQ(FindComponent(&form, "BTNok"), button);
    EXPECT_EQ(FindComponent(&form, "btnCancel"), nullptr);
    // An empty name matches nothing, even though the tree holds unnamed objects.
    EXPECT_EQ(FindComponent(&form, ""), nullptr);
    // The button's Qt parent is the panel, yet its owner is the top window until SetOwnerOf
    // changes it.
    EXPECT_EQ(OwnerOf(button), &form) << "a control belongs to its window";
    SetOwnerOf(button, panel);
    EXPECT_EQ(OwnerOf(button), panel);
}

// Declares no meta object of its own, so Qt's metaObject still reports QPushButton.
struct DerivedWithoutMetaObject : QPushButton {};

TEST(ComponentTest, ExactClassNameIsTheMostDerivedClass) {
    DerivedWithoutMetaObject derived;
    QPushButton plain;
    TComponent component;
    EXPECT_EQ(ExactClassName(&derived), "DerivedWithoutMetaObject");
    EXPECT_EQ(QString(derived.metaObject()->className()), "QPushButton") << "why Qt's name is not enough";
    EXPECT_EQ(ExactClassName(&plain), "QPushButton");
    EXPECT_EQ(ExactClassName(&component), "TComponent");
    EXPECT_EQ(ExactClassName(nullptr), "");
}

TEST(ComponentTest, TagAndHelpContextOfAnyObject) {
    QWidget widget;
    EXPECT_EQ(TagOf(&widget), 0);
    SetTagOf(&widget, 7);
    SetHelpContextOf(&widget, 2301);
    EXPECT_EQ(TagOf(&widget), 7);
    EXPECT_EQ(HelpContextOf(&widget), 2301);
    TComponent component;
    component.SetTag(3);
    // SetTag is visible as the dynamic property "Tag".
    EXPECT_EQ(component.property("Tag").toInt(), 3);
}

} // namespace
