#include "cvPropUtils.h"
#include "platform/ui/Component.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

TEST(cvPropUtilsTest, HasPropertyLooksAtTheClassIgnoringCase) {
    QWidget widget;
    TComponent component;
    EXPECT_TRUE(HasProperty(&widget, "toolTip"));
    EXPECT_TRUE(HasProperty(&widget, "TOOLTIP"));
    EXPECT_TRUE(HasProperty(&component, "Tag"));
    EXPECT_FALSE(HasProperty(&widget, "Tag"));
    widget.setProperty("Dynamic", 1);
    EXPECT_FALSE(HasProperty(&widget, "Dynamic")) << "only what the class publishes";
    EXPECT_FALSE(HasProperty(nullptr, "Tag"));
}

TEST(cvPropUtilsTest, NextComponentNameTakesTheSmallestFreeNumber) {
    QWidget owner;
    EXPECT_EQ(NextComponentName(&owner, "RecordAction"), "RecordAction1");
    for (const char* name : {"recordaction1", "RECORDACTION2", "RecordAction4"}) {
        auto* action = new QAction(&owner);
        action->setObjectName(name);
    }
    EXPECT_EQ(NextComponentName(&owner, "RecordAction"), "RecordAction3");
    EXPECT_EQ(NextComponentName(&owner, "recordACTION"), "recordACTION3") << "the spelling given is kept";
}
