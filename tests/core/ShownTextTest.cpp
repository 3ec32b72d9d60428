// Outside text as a log line or a box shows it: every character that may end a line written as an
// escape, and a value past its bound cut with its whole length told.
#include "core/ShownText.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
struct ShownCase
{
    const char* name;
    QString value;
    QString shown;
};

void PrintTo(const ShownCase& c, std::ostream* out)
{
    *out << c.name;
}

const QString kCut(ShownText::kValueChars, QLatin1Char('x'));

class ShownValueTest : public ::testing::TestWithParam<ShownCase>
{
};
} // namespace

TEST_P(ShownValueTest, IsOneLineOfBoundedLength)
{
    const ShownCase& c = GetParam();
    EXPECT_EQ(ShownText::Value(c.value), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ShownValueTest,
    ::testing::Values(
        ShownCase{"Plain", QStringLiteral("Front Recorder & Co <1>"),
                  QStringLiteral("Front Recorder & Co <1>")},
        ShownCase{"LineFeed", QStringLiteral("Dup\nFORGED: all fine"),
                  QStringLiteral("Dup&#x0A;FORGED: all fine")},
        ShownCase{"CarriageReturnTabAndNul", QString::fromUtf8("a\r\tb\0c", 6),
                  QStringLiteral("a&#x0D;&#x09;b&#x00;c")},
        ShownCase{"DeleteAndNextLine", QStringLiteral("a\u007fb\u0085c"), QStringLiteral("a&#x7F;b&#x85;c")},
        ShownCase{"LineAndParagraphSeparators", QStringLiteral("a\u2028b\u2029c"),
                  QStringLiteral("a&#x2028;b&#x2029;c")},
        ShownCase{"LettersOfOtherScripts", QStringLiteral("Tür \u95e8 \U0001F6AA"),
                  QStringLiteral("Tür \u95e8 \U0001F6AA")},
        // A mark that turns the direction of what follows would show "(ID 98): Port" backwards.
        ShownCase{"RightToLeftOverride", QStringLiteral("(ID 98)\u202E: Port=\"99999\""),
                  QStringLiteral("(ID 98)&#x202E;: Port=\"99999\"")},
        ShownCase{"DirectionEmbeddings", QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De"),
                  QStringLiteral("a&#x202A;b&#x202B;c&#x202C;d&#x202D;e")},
        ShownCase{"DirectionIsolates", QStringLiteral("a\u2066b\u2067c\u2068d\u2069e"),
                  QStringLiteral("a&#x2066;b&#x2067;c&#x2068;d&#x2069;e")},
        ShownCase{"DirectionMarks", QStringLiteral("a\u200Eb\u200Fc\u061Cd"),
                  QStringLiteral("a&#x200E;b&#x200F;c&#x061C;d")},
        // Characters that take no room make two names that read alike: "Gate" and "Ga<U+FEFF>te".
        ShownCase{"CharactersThatTakeNoRoom", QStringLiteral("\uFEFFGa\uFEFFte\u200Bx\u2060y\u2064z"),
                  QStringLiteral("&#xFEFF;Ga&#xFEFF;te&#x200B;x&#x2060;y&#x2064;z")},
        // Letters written right to left, and the joiners of letters and emoji, are text.
        ShownCase{"RightToLeftLettersAndJoiners",
                  QStringLiteral("\u05D1\u05D9\u05EA \u0645\u200D\u0631 \U0001F468\u200D\U0001F4BB"),
                  QStringLiteral("\u05D1\u05D9\u05EA \u0645\u200D\u0631 \U0001F468\u200D\U0001F4BB")},
        ShownCase{"TenThousandCharacters", QString(10000, QLatin1Char('x')),
                  kCut + QStringLiteral("... (10000 characters)")},
        ShownCase{"AtTheBound", kCut, kCut},
        // An escape or a character of two halves is never cut in two.
        ShownCase{"EscapeAtTheBound", kCut.left(ShownText::kValueChars - 3) + QStringLiteral("\n") + kCut,
                  kCut.left(ShownText::kValueChars - 3) +
                      QStringLiteral("... (%1 characters)").arg(2 * ShownText::kValueChars - 2)},
        ShownCase{"PairAtTheBound", kCut.left(ShownText::kValueChars - 1) + QStringLiteral("\U0001F6AA"),
                  kCut.left(ShownText::kValueChars - 1) +
                      QStringLiteral("... (%1 characters)").arg(ShownText::kValueChars + 1)}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

TEST(ShownText, LineEscapesWithoutCutting)
{
    const QString line = QString(5000, QLatin1Char('y')) + QStringLiteral("\nFORGED");
    EXPECT_EQ(ShownText::Line(line), QString(5000, QLatin1Char('y')) + QStringLiteral("&#x0A;FORGED"));
    EXPECT_EQ(ShownText::Value(static_cast<const char*>(nullptr)), QString());
    EXPECT_EQ(ShownText::Value("Gate\nCamera"), QStringLiteral("Gate&#x0A;Camera"));
}

// A view shows its rows through Line at each paint: a name with nothing to escape is not copied.
TEST(ShownText, LineSharesATextWithNothingToEscape)
{
    const QString name = QStringLiteral("Gate Camera 12");
    EXPECT_EQ(ShownText::Line(name).constData(), name.constData());
    const QString marked = QStringLiteral("FR\u202Eexe.txt");
    EXPECT_EQ(ShownText::Line(marked), QStringLiteral("FR&#x202E;exe.txt"));
}

// A tool tip the program wrote over two lines keeps them; a name in it keeps to its own line.
TEST(ShownText, LinesKeepTheProgramsLineFeedsAndEscapeTheRest)
{
    EXPECT_EQ(ShownText::Lines(QStringLiteral("FR\u202Eexe.txt\u2028LS\nNumbers out of use")),
              QStringLiteral("FR&#x202E;exe.txt&#x2028;LS\nNumbers out of use"));
    EXPECT_EQ(ShownText::Lines(QStringLiteral("a\r\nb\n")), QStringLiteral("a&#x0D;\nb\n"));
    EXPECT_EQ(ShownText::Lines(QString()), QString());
}
