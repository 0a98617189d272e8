/*
 * Tests IniText, which parses and writes ini text. Section and key names match without regard to
 * case, a repeated section merges into the first one, and ToText writes sections in the order
 * first seen with CRLF line ends.
 */
#include "platform/os/IniText.h"

#include <gtest/gtest.h>

TEST(IniTextTest, ReadsTheSuitesIniRules) {
    // The input mixes CRLF, LF and lone CR line ends, padded brackets and names, a key before any
    // section and a repeat of a section in other case.
    const IniText ini = IniText::Parse("; comment\r\n"
                                       "top=before any section\n"
                                       "  [Import]  \r"
                                       "  Source File =  C:\\data\\in.csv  \n"
                                       "\n"
                                       "; Skip=1\n"
                                       "FirstLine=1\n"
                                       "Equation=a=b\n"
                                       "NoValue\n"
                                       "[import]\n"
                                       "firstline=0\n"
                                       "[Flags]\n"
                                       "On=7\nOff=0\nWord=yes\n");
    // A key before the first section goes in the section named "", and "[import]" merges into
    // "Import", which keeps its first spelling.
    EXPECT_EQ(ini.Sections(), (QStringList{"", "Import", "Flags"}));
    EXPECT_EQ(ini.ReadString("", "top"), "before any section");
    EXPECT_EQ(ini.ReadString("IMPORT", "source file"), "C:\\data\\in.csv");
    EXPECT_EQ(ini.ReadString("Import", "Equation"), "a=b") << "only the first = splits";
    EXPECT_TRUE(ini.HasKey("Import", "NoValue"));
    EXPECT_FALSE(ini.HasKey("Import", "Skip")) << "a ; line is a comment";
    EXPECT_EQ(ini.ReadInteger("Import", "FirstLine", -1), 0) << "a repeated section and key: the last value";
    EXPECT_EQ(ini.Keys("Import"), (QStringList{"Source File", "FirstLine", "Equation", "NoValue"}));
    EXPECT_TRUE(ini.ReadBool("Flags", "On", false));
    EXPECT_FALSE(ini.ReadBool("Flags", "Off", true));
    // "yes" is not a number, so ReadBool gives back the fallback true.
    EXPECT_TRUE(ini.ReadBool("Flags", "Word", true)) << "not a number: the fallback";
    EXPECT_EQ(ini.ReadInteger("Flags", "Missing", 5), 5);
    EXPECT_EQ(ini.ReadString("Nowhere", "x", "fb"), "fb");
}

TEST(IniTextTest, WritesSectionsInOrderWithAnEmptyLineAfterEach) {
    IniText ini;
    ini.WriteString("ID", "Program Name", "rosterly");
    ini.WriteString("0", "0,0", "a");
    // The same names in other case overwrite the value, yet the section and key keep the spelling
    // they were first written with.
    ini.WriteString("id", "PROGRAM NAME", "linkprobe");
    EXPECT_EQ(ini.ToText(), "[ID]\r\nProgram Name=linkprobe\r\n\r\n[0]\r\n0,0=a\r\n\r\n");
    // Parsing the written text and writing it again gives the same text.
    EXPECT_EQ(IniText::Parse(ini.ToText()).ToText(), ini.ToText());
    EXPECT_EQ(IniText().ToText(), "");
}
