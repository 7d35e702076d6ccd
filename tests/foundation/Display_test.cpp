// Display helpers of the settings object: font texts, skin files, colour texts, names and codes,
// pick-list modes, percentage positions, grids, caption datasets, popup menus, the button
// registry and panel borders.

#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TestHome.h"
#include "XmlDoc.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QString>

#include <string>
#include <vector>

namespace {

std::string U(const QString& s)
{
    return s.toStdString();
}

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr quint8 B = TFont::fsBold, I = TFont::fsItalic, UL = TFont::fsUnderline, S = TFont::fsStrikeOut;

// Leaves Charset at the default of TFont, which the tests below expect to be 1. A test concerned
// with character sets fills the field in afterwards.
TFont MakeFont(const char* name, int size, quint8 style, TColor color)
{
    TFont f;
    f.Name = Q(name);
    f.Size = size;
    f.Style = style;
    f.Color = color;
    return f;
}

// Spells out the fields for failure messages. std::to_string turns the eight-bit style into
// digits; streamed as it is, it would appear as a character.
std::string Describe(const TFont& f)
{
    return U(f.Name) + " " + std::to_string(f.Size) + " style " + std::to_string(f.Style) + " colour " +
           U(ColorToString(f.Color)) + " charset " + std::to_string(f.Charset);
}

// A control of the forms, as far as the helpers see it.
class FakeControl : public IDisplayControl {
public:
    // The parent is a plain pointer that the fake neither owns nor checks, so a parent has to
    // outlive its children; the tests declare it first on the stack. A null parent marks the top
    // of the chain.
    explicit FakeControl(QString className = QStringLiteral("TPanel"), FakeControl* parent = nullptr)
        : FClass(std::move(className)), FParent(parent)
    {
    }

    QString ClassName() const override { return FClass; }
    IDisplayControl* Parent() const override { return FParent; }
    int Width() const override { return W; }
    int Height() const override { return H; }
    int ClientWidth() const override { return CW; }
    int ClientHeight() const override { return CH; }
    // Screen coordinates are modelled as a fixed shift, so with the origin at (300, 200) the
    // client point (0, 22) lies at (300, 222).
    QPoint ClientToScreen(const QPoint& p) const override { return p + ScreenOrigin; }
    TFont Font() const override { return FontValue; }
    void SetFont(const TFont& f) override { FontValue = f; }
    void SetParentFont(bool v) override { ParentFont = v; }
    void SetText(const QString& t) override { Text = t; }
    void SetHint(const QString& h) override { Hint = h; }
    void SetLayoutDirection(Qt::LayoutDirection d) override { Direction = d; }

    // Outer size and client size are separate, so a test can make them differ and see which one a
    // helper measures.
    int W = 0, H = 0, CW = 0, CH = 0;
    QPoint ScreenOrigin;
    TFont FontValue;
    bool ParentFont = false;
    // Non-empty starting texts make it visible when a helper leaves a caption or hint alone.
    QString Text = QStringLiteral("old text"), Hint = QStringLiteral("old hint");
    Qt::LayoutDirection Direction = Qt::LeftToRight;

private:
    QString FClass;
    FakeControl* FParent;
};

class FakeMenu : public IPopupMenu {
public:
    int ItemCount() const override { return Items; }
    void Popup(int X, int Y) override { Shown.push_back(QPoint(X, Y)); }

    int Items = 0;
    std::vector<QPoint> Shown;
};

// A panel keeping the shapes placed on it, as the forms' panel does.
class FakePanel : public IBorderPanel {
public:
    // Looks through the preset child tags and then the shapes added so far. Because added shapes
    // count, a second DrawBorder on the same panel finds the tag its first call left.
    bool HasControlWithTag(int tag) const override
    {
        for (const int t : ChildTags)
            if (t == tag)
                return true;
        for (const TBorderShape& s : Shapes)
            if (s.Tag == tag)
                return true;
        return false;
    }
    void SetFlatLook() override { ++FlatCalls; }
    void AddShape(const TBorderShape& s) override { Shapes.push_back(s); }

    std::vector<int> ChildTags;
    std::vector<TBorderShape> Shapes;
    int FlatCalls = 0;
};

class RecordingCanvas : public ITextCanvas {
public:
    struct Draw {
        QRect Rect;
        int X, Y;
        QString Text;
    };
    void SetTextAlign(int a) override { Aligns.push_back(a); }
    void TextRect(const QRect& r, int x, int y, const QString& t) override { Draws.push_back({r, x, y, t}); }

    std::vector<int> Aligns;
    std::vector<Draw> Draws;
};

class Display : public ::testing::Test {
protected:
    // Each test gets a gf of its own, so fonts, modes and button lists set in one test are gone in
    // the next.
    TGeneralFunctions gf;
};

// ---- Colour texts ------------------------------------------------------------------------

TEST_F(Display, ColourTextsRoundTrip)
{
    struct Case {
        TColor Color;
        const char* Text;
    };
    // A named colour is written by its identifier, another one as $ and eight hexadecimal digits,
    // padded with zeros: 0xABCDEF gives $00ABCDEF and -1 gives $FFFFFFFF. Every text in the table
    // must read back as the same number, negative ones included.
    const Case cases[] = {
        {clBlack, "clBlack"},
        {clMaroon, "clMaroon"},
        {clRed, "clRed"},
        {clBlue, "clBlue"},
        {clNavy, "clNavy"},
        {clSilver, "clSilver"},
        {clWhite, "clWhite"},
        {clCream, "clCream"},
        {clBtnFace, "clBtnFace"},
        {clWindowText, "clWindowText"},
        {cl3DDkShadow, "cl3DDkShadow"},
        {clMenuBar, "clMenuBar"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {0x00804020, "$00804020"},
        {0x000001, "$00000001"},
        {0xABCDEF, "$00ABCDEF"},
        {TColor(0xFF000019u), "$FF000019"}, // a system index without a name
        {-1, "$FFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(U(ColorToString(c.Color)), c.Text);
        EXPECT_EQ(StringToColor(Q(c.Text)), c.Color);
    }
}

TEST_F(Display, ColourTextsReadIdentifiersInAnyCaseAndAnyInteger)
{
    struct Case {
        const char* Text;
        TColor Want;
    };
    // Plain numbers hold red in the lowest byte: 255 is 0x0000FF and so clRed, 16711680 is
    // 0xFF0000 and so clBlue. -16777201 has the bits FF00000F, the system colour with index 15,
    // which is clBtnFace. Leading blanks are accepted.
    const Case cases[] = {
        {"CLRED", clRed},     {"clred", clRed},   {"ClBtnFace", clBtnFace}, {"255", clRed},
        {"16711680", clBlue}, {"$FF", clRed},     {"0x00FF00", clLime},     {"-16777201", clBtnFace},
        {"  12", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(StringToColor(Q(c.Text)), c.Want);
    }
    // A number without an identifier reads back as that identifier's name.
    EXPECT_EQ(U(ColorToString(StringToColor(Q("255")))), "clRed");
}

TEST_F(Display, ColourTextsRejectOtherTexts)
{
    // clLtGray has a constant but no identifier.
    for (const char* text : {"", "red", "clRedd", "#FF0000", "12 ", "$GG", "clLtGray"}) {
        SCOPED_TRACE(text);
        try {
            // A throw skips ADD_FAILURE, which unlike FAIL records the failure and lets the
            // remaining texts be tried. A trailing blank is refused, as in "12 ", although leading
            // blanks are read.
            StringToColor(Q(text));
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(U(e.Message()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST_F(Display, ColorToHtmlWritesRedGreenBlue)
{
    struct Case {
        TColor Color;
        const char* Want;
    };
    // The byte order turns round: in 0x123456 the lowest byte 56 is red, 34 green and 12 blue, so
    // the text is #563412. The row 0xFF0000FF names system index 255, for which black is expected.
    const Case cases[] = {
        {clRed, "#FF0000"},       {clBlue, "#0000FF"},    {clLime, "#00FF00"},
        {0x123456, "#563412"},    {clBlack, "#000000"},   {clWhite, "#FFFFFF"},
        {0x0A0B0C, "#0C0B0A"},    {clBtnFace, "#F0F0F0"}, // a system colour by its current value
        {clInfoBk, "#FFFFE1"},    {clHighlight, "#0078D7"},
        {TColor(0xFF0000FFu), "#000000"}, // beyond the system table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Want);
        EXPECT_EQ(U(gf.ColorToHtml(c.Color)), c.Want);
    }
}

TEST_F(Display, SystemColoursFollowTheInstalledValues)
{
    // The system table is shared by the whole program, so the old value is kept and put back
    // below. Without that, later code expecting #F0F0F0 for clBtnFace would see the changed
    // colour. EXPECT checks do not leave the test, so a mismatch still reaches the line that
    // restores it.
    const TColor saved = SystemColorValue(15);
    SetSystemColorValue(15, 0x332211);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0x332211);
    // 0x332211 holds red 11, green 22 and blue 33, and both the HTML text and the QColor have to
    // list them in that order.
    EXPECT_EQ(U(gf.ColorToHtml(clBtnFace)), "#112233");
    EXPECT_EQ(TColorToQColor(clBtnFace), QColor(0x11, 0x22, 0x33));
    SetSystemColorValue(15, saved);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xF0F0F0);
    // Plain colours are their own values.
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
    // clNone is not looked up in the table and comes back unchanged.
    EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST_F(Display, ColoursConvertToAndFromQColor)
{
    EXPECT_EQ(TColorToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(TColorToQColor(0x563412), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(QColorToTColor(QColor(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(QColorToTColor(QColor(0, 0, 255, 10)), clBlue); // alpha is dropped
}

TEST_F(Display, SubTotalColourReadsTheMarkedName)
{
    struct Case {
        const char* Caption;
        const char* Want;
    };
    // The name is what stands between [tc and tc], found in any letter case and trimmed. Without
    // an opening marker the answer is clMaroon, even if a closing one is there, as in Total [t c
    // clBlue tc]. With an opening marker but no usable closing one the answer is empty. In [tc]
    // the same two letters would have to serve both markers, so no name lies between them.
    const Case cases[] = {
        {"Total [TC clBlue TC]", "clBlue"},
        {"Total [tc clBlue tc]", "clBlue"},
        {"[tCclGreentC]", "clGreen"},
        {"Total [tc  $00FF0000  tc] after", "$00FF0000"},
        {"Total", "clMaroon"},
        {"", "clMaroon"},
        {"Total [t c clBlue tc]", "clMaroon"},
        {"Total [tc clBlue", ""},
        {"tc] Total [tc clBlue tc]", ""}, // the first closing marker stands before the opening one
        {"[tc]", ""},                     // overlapping markers
        {"[tctc]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(U(gf.SubTotalColour(Q(c.Caption))), c.Want);
    }
}

// ---- Font texts --------------------------------------------------------------------------

TEST_F(Display, SaveFontWritesTheCompactText)
{
    struct Case {
        TFont Font;
        const char* Want;
    };
    // The four flags stand for bold, italic, underline and strikeout in that order, t for set and
    // f for unset: italic with strikeout gives ftft.
    const Case cases[] = {
        {MakeFont("Arial", 10, B, clRed), "Arial,10,tfff,clRed"},
        {MakeFont("Arial", 10, 0, clBlack), "Arial,10,ffff,clBlack"},
        {MakeFont("Times New Roman", 12, I | S, 0x00804020), "Times New Roman,12,ftft,$00804020"},
        {MakeFont("Verdana", 9, B | I | UL | S, clBtnFace), "Verdana,9,tttt,clBtnFace"},
        {MakeFont("Courier", 7, UL, clNavy), "Courier,7,fftf,clNavy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Want);
        IXMLDocument doc = LoadXMLData(QStringLiteral("<a/>"));
        TXMLNode n = doc->DocumentElement();
        gf.SaveFont(c.Font, n);
        EXPECT_EQ(U(n.Attributes(QStringLiteral("font"))), c.Want);
        gf.SaveFont(c.Font, n, QStringLiteral("hfont"));
        EXPECT_EQ(U(n.Attributes(QStringLiteral("hfont"))), c.Want);
        // Read back, the text gives the same font.
        TFont back = MakeFont("x", 1, S, clWhite);
        // The font back starts with a name, size, style and colour that no row uses, so a field
        // the reader skipped would show up in the comparison.
        gf.LoadFont(back, Q(c.Want), QString());
        EXPECT_EQ(back, c.Font) << Describe(back);
    }
}

TEST_F(Display, SaveFontAgainstAParentLeavesEqualFieldsEmpty)
{
    const TFont parent = MakeFont("Arial", 10, B, clRed);
    struct Case {
        TFont Font;
        const char* Want;
    };
    // A field equal to the parent's is left empty between its commas, so a font equal in all four
    // gives three commas alone. The flags are compared as a group: adding italic to the bold
    // parent writes ttff, not just the new flag, and taking bold away writes ffff, which differs
    // from an empty field.
    const Case cases[] = {
        {MakeFont("Arial", 10, B, clRed), ",,,"},
        {MakeFont("Arial", 12, B, clRed), ",12,,"},
        {MakeFont("Verdana", 10, B, clRed), "Verdana,,,"},
        {MakeFont("Arial", 10, B | I, clRed), ",,ttff,"},
        {MakeFont("Arial", 10, 0, clRed), ",,ffff,"},
        {MakeFont("Arial", 10, B, clNavy), ",,,clNavy"},
        {MakeFont("Arial", 10, B, 0x010203), ",,,$00010203"},
        {MakeFont("arial", 9, UL, clBlack), "arial,9,fftf,clBlack"}, // names compare exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Want);
        IXMLDocument doc = LoadXMLData(QStringLiteral("<a x=\"1\"/>"));
        TXMLNode n = doc->DocumentElement();
        gf.SaveFont(c.Font, parent, n);
        EXPECT_EQ(U(n.Attributes(QStringLiteral("font"))), c.Want);
        // Loaded onto a copy of the parent, the relative text gives the font back.
        TFont back = parent;
        gf.LoadFont(back, Q(c.Want), QString());
        EXPECT_EQ(back, c.Font) << Describe(back);
    }
}

TEST_F(Display, LoadFontReadsCompactAndRelativeTexts)
{
    const TFont start = MakeFont("Start", 11, UL, clGreen);
    struct Case {
        const char* Text;
        TFont Want;
    };
    // An empty part keeps the value the font had, so ,12,, changes the size alone; a blank text as
    // a whole resets the font to Tahoma 8, plain and black. A four-letter group in the third part
    // is read as flags; with a colour there, the flags come from the fourth. Flags that are read
    // replace the whole style: ,,clNavy,tt gives bold and italic, and the starting underline is
    // gone.
    const Case cases[] = {
        {"Arial,10,tfff,clRed", MakeFont("Arial", 10, B, clRed)},
        {"Arial,10,clRed,tfff", MakeFont("Arial", 10, B, clRed)}, // colour before the flags
        {"Arial,10,$000000FF,tftf", MakeFont("Arial", 10, B | UL, clRed)},
        {"", MakeFont("Tahoma", 8, 0, clBlack)},
        {"   ", MakeFont("Tahoma", 8, 0, clBlack)},
        {"Arial,,,", MakeFont("Arial", 11, UL, clGreen)},
        {",12,,", MakeFont("Start", 12, UL, clGreen)},
        {",,,clNavy", MakeFont("Start", 11, UL, clNavy)},
        {",,ffff,", MakeFont("Start", 11, 0, clGreen)},
        {",,tttt", MakeFont("Start", 11, B | I | UL | S, clGreen)},
        {",,ftf,", MakeFont("Start", 11, UL, clGreen)},       // three flags are not read as flags
        {",,clNavy,tt", MakeFont("Start", 11, B | I, clNavy)}, // short flags after a colour
        {",,,tf", MakeFont("Start", 11, B, clGreen)},          // short flags in the fourth place
        {",,TFFF,", MakeFont("Start", 11, 0, clGreen)},        // only a lower-case t sets a style
        {"Arial", MakeFont("Arial", 11, UL, clGreen)},
        {"Arial, 14,,", MakeFont("Arial", 14, UL, clGreen)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TFont f = start;
        gf.LoadFont(f, Q(c.Text), QString());
        EXPECT_EQ(f, c.Want) << Describe(f);
    }
}

TEST_F(Display, LoadFontRaisesOnBadSizeOrColour)
{
    // The size has to be a whole number without a trailing blank, and a bad colour is refused in
    // either place it may stand.
    for (const char* text : {"Arial,x,,", "Arial,10 ,,", "Arial,10,tfff,notacolour", "Arial,10,notacolour,tfff"}) {
        SCOPED_TRACE(text);
        TFont f;
        EXPECT_THROW(gf.LoadFont(f, Q(text), QString()), EConvertError);
    }
}

TEST_F(Display, LoadFontAppliesTheApplicationFontWhenAsked)
{
    struct Case {
        const char* CharSet;
        const char* Name;
        const char* Text;
        const char* Lf;
        const char* WantName;
        quint8 WantCharset;
    };
    // The application font takes over when the last argument is not empty and a character set is
    // configured; either one missing leaves the text in force. In the first row Arial gives way to
    // Courier and greek gives the charset 161, found in any letter case.
    const Case cases[] = {
        {"greek", "Courier", "Arial,10,tfff,clRed", "t", "Courier", 161},
        {"GREEK", "Courier", "", "yes", "Courier", 161},
        {"greek", "Courier", "Arial,10,tfff,clRed", "", "Arial", 1},  // lf empty
        {"", "Courier", "Arial,10,tfff,clRed", "t", "Arial", 1},      // no character set set
        {"arabic", "", "Arial,10,tfff,clRed", "t", "", 178},          // the name follows, even empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.CharSet) + "/" + c.Text + "/" + c.Lf);
        // gf lives through the whole loop, so both settings are written for each row, empty ones
        // too.
        gf.AppFontCharSet = Q(c.CharSet);
        gf.AppFontName = Q(c.Name);
        TFont f;
        gf.LoadFont(f, Q(c.Text), Q(c.Lf));
        EXPECT_EQ(U(f.Name), c.WantName);
        EXPECT_EQ(f.Charset, c.WantCharset);
    }
}

TEST_F(Display, LoadFontCopiesAFont)
{
    TFont source = MakeFont("Verdana", 13, I | S, clTeal);
    source.Charset = 204;
    TFont target;
    gf.LoadFont(target, source);
    EXPECT_EQ(target, source);
}

TEST_F(Display, StringToFontReadsSkinFontTexts)
{
    struct Case {
        const char* Text;
        TFont Want;
    };
    // The four parts replace the old name, size, style and colour outright: an empty style part
    // means plain, and an empty name stays empty. A marker is found by its | and exact spelling
    // anywhere in the part, as in x|Underlinex.
    const Case cases[] = {
        {"Verdana,9,|Bold|Italic,clNavy", MakeFont("Verdana", 9, B | I, clNavy)},
        {"Verdana,9,bold,clNavy", MakeFont("Verdana", 9, 0, clNavy)},
        {"Verdana,9,|bold,clNavy", MakeFont("Verdana", 9, 0, clNavy)}, // markers are case-sensitive
        {"Arial,12,|Strikeout|Underline,$00112233", MakeFont("Arial", 12, UL | S, 0x112233)},
        {"Arial,12,|Italic|Bold|Italic,clRed", MakeFont("Arial", 12, B | I, clRed)},
        {"Arial,12,,clRed", MakeFont("Arial", 12, 0, clRed)},
        {",12,|Bold,clRed", MakeFont("", 12, B, clRed)}, // the name is taken even when empty
        {"Arial,12,x|Underlinex,255", MakeFont("Arial", 12, UL, clRed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Starts with four styles set, so that a style not cleared first would be seen in the
        // result.
        TFont f = MakeFont("Start", 30, B | I | UL | S, clGreen);
        gf.StringToFont(Q(c.Text), f);
        EXPECT_EQ(f, c.Want) << Describe(f);
    }
    // Size and colour have no fallback: an empty size, an empty or unknown colour and missing
    // parts raise an error, where LoadFont keeps the old value for an empty part.
    for (const char* bad : {"Arial,,|Bold,clRed", "Arial,9,|Bold,", "Arial,9,|Bold,navy", "Arial"}) {
        SCOPED_TRACE(bad);
        TFont f;
        EXPECT_THROW(gf.StringToFont(Q(bad), f), EConvertError);
    }
}

TEST_F(Display, GetFontPropReadsTheFontElement)
{
    const TFont def;
    struct Case {
        const char* Xml;
        TFont Want;
        quint8 Charset;
    };
    // The letters of style may come in any order, usbi giving all four, but they must be lower
    // case, since B sets nothing. Absent and empty elements both leave the default value, so the
    // row of empty elements gives the same font as the row without children.
    const Case cases[] = {
        {"<f><name>Arial</name><size>12</size><charset>greek</charset><style>bi</style></f>",
         MakeFont("Arial", 12, B | I, def.Color), 161},
        {"<f><style>usbi</style></f>", MakeFont("Tahoma", 8, B | I | UL | S, def.Color), 1},
        {"<f><style>x</style></f>", MakeFont("Tahoma", 8, 0, def.Color), 1},
        {"<f><name></name><size></size><charset></charset><style></style></f>",
         MakeFont("Tahoma", 8, 0, def.Color), 1},
        {"<f/>", MakeFont("Tahoma", 8, 0, def.Color), 1},
        {"<f><charset>russian</charset></f>", MakeFont("Tahoma", 8, 0, def.Color), 204},
        {"<f><style>B</style></f>", MakeFont("Tahoma", 8, 0, def.Color), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml);
        IXMLDocument doc = LoadXMLData(Q(c.Xml));
        const std::unique_ptr<TFont> f = gf.GetFontProp(doc->DocumentElement());
        ASSERT_TRUE(f);
        TFont want = c.Want;
        want.Charset = c.Charset;
        EXPECT_EQ(*f, want) << Describe(*f);
        // Reading never adds the children it looks for.
        EXPECT_EQ(doc->XML(), LoadXMLData(Q(c.Xml))->XML());
    }
    IXMLDocument doc = LoadXMLData(QStringLiteral("<f><size>big</size></f>"));
    // A size that is no number raises an error, unlike an empty one; a null node gives the default
    // font and no error.
    EXPECT_THROW(gf.GetFontProp(doc->DocumentElement()), EConvertError);
    EXPECT_EQ(*gf.GetFontProp(TXMLNode()), TFont());
}

TEST_F(Display, GetFontPropsPicksAValueOutOfPairs)
{
    struct Case {
        const char* Org;
        const char* Search;
        const char* Want;
    };
    // The search text is looked for as plain text, and the value after its = runs to the next
    // comma and is trimmed, so name=a=b gives a=b. A name that is not found falls back to the
    // first pair: asking for weight gives Arial and not an empty text, and a caller cannot tell
    // that from a hit.
    const Case cases[] = {
        {"name=Arial,size=10,color=clRed", "size", "10"},
        {"name=Arial,size=10,color=clRed", "color", "clRed"},
        {"name=Arial,size=10,color=clRed", "name", "Arial"},
        {"name=Arial,size=10,color=clRed", "weight", "Arial"}, // missing: the first pair's value
        {"name=Arial,size=10", "", "Arial"},
        {"name = Arial , size = 10 ", "size", "10"},
        {"name=a=b,size=1", "name", "a=b"},
        {"plain,size=1", "plain", "plain"},
        {" plain ", "x", "plain"},
        {"", "size", ""},
        {"fontsize=9,size=10", "size", "9"}, // the first occurrence, even inside a longer name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Org) + " / " + c.Search);
        EXPECT_EQ(U(gf.GetFontProps(Q(c.Org), Q(c.Search))), c.Want);
    }
}

TEST_F(Display, SetAppFontAppliesTheSetParts)
{
    struct Case {
        const char* CharSet;
        const char* Name;
        int Size;
        const char* WantName;
        int WantSize;
        quint8 WantCharset;
    };
    // Each setting is applied by itself: a blank character set or name and a size of zero or below
    // leave that part of the control's font alone. Blanks around the texts are dropped, so the row
    // with thai gives charset 222 and Courier but keeps the size 11.
    const Case cases[] = {
        {"greek", "Courier", 12, "Courier", 12, 161},
        {"", "", 0, "Start", 11, 7},
        {"  ", "  ", -3, "Start", 11, 7},
        {" thai ", " Courier ", 0, "Courier", 11, 222},
        {"", "Courier", 0, "Courier", 11, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.CharSet) + "/" + c.Name);
        gf.AppFontCharSet = Q(c.CharSet);
        gf.AppFontName = Q(c.Name);
        gf.AppFontSize = c.Size;
        FakeControl frame(QStringLiteral("TFrame"));
        frame.FontValue = MakeFont("Start", 11, B, clRed);
        // A value no setting in the table leads to, so an untouched character set can be
        // recognised.
        frame.FontValue.Charset = 7;
        gf.SetAppFont(frame);
        EXPECT_EQ(U(frame.FontValue.Name), c.WantName);
        EXPECT_EQ(frame.FontValue.Size, c.WantSize);
        EXPECT_EQ(frame.FontValue.Charset, c.WantCharset);
        EXPECT_EQ(frame.FontValue.Style, B);
        EXPECT_EQ(frame.FontValue.Color, clRed);
    }
}

TEST_F(Display, FontsConvertToAndFromQFont)
{
    // Value operations of QFont need no QGuiApplication.
    const QFont q = MakeFont("Verdana", 9, B | UL, clRed).ToQFont();
    EXPECT_EQ(U(q.family()), "Verdana");
    EXPECT_EQ(q.pointSize(), 9);
    EXPECT_TRUE(q.bold());
    EXPECT_FALSE(q.italic());
    EXPECT_TRUE(q.underline());
    EXPECT_FALSE(q.strikeOut());

    QFont other(QStringLiteral("Courier"), 14);
    other.setItalic(true);
    other.setStrikeOut(true);
    TFont f = MakeFont("Verdana", 9, B, clNavy);
    f.Charset = 161;
    // Colour and character set are kept from the old font, so clNavy and 161 stay, while name and
    // size are taken over and bold gives way to italic and strikeout.
    f.AssignQFont(other);
    EXPECT_EQ(f, [] {
        TFont w = MakeFont("Courier", 14, I | S, clNavy);
        w.Charset = 161;
        return w;
    }());
}

// ---- Skin file ---------------------------------------------------------------------------

class DisplaySkin : public TempHomeTest {
protected:
    TGeneralFunctions gf;
};

TEST_F(DisplaySkin, ApplyskinSetsTheNamedFields)
{
    // A line is split at its =, and the value is trimmed while the name is compared as written. So
    // Skin= Blue sky gives Blue sky, but skin and a Fonttype with a leading blank are other names
    // and must not overwrite the values set before them. A line without = is passed over. The font
    // values use the form StringToFont reads.
    const QString path = WriteHomeFile(QStringLiteral("skins/blue.txt"),
                                       "Skin= Blue sky \r\n"
                                       "Fonttype=Modern\r\n"
                                       "Background= clWhite\r\n"
                                       "Forecolor=clBlack \r\n"
                                       "Toolbarcolor=$00F0E0D0\r\n"
                                       "Tstartcolor=clSkyBlue\r\n"
                                       "TEndcolor=clNavy\r\n"
                                       "BorderColor=clGray\r\n"
                                       "GridOddRowColor=clCream\r\n"
                                       "GridEvenRowColor=clWhite\r\n"
                                       "PaginationPanelColor=clBtnFace\r\n"
                                       "GridHeadColor=clMoneyGreen\r\n"
                                       "Buttoncaption= Yes \r\n"
                                       "AppTitleFont=Verdana,14,|Bold,clNavy\r\n"
                                       "ToplinkFont=Arial,9,|Underline,clBlue\r\n"
                                       "TitleFont=Arial,12,|Bold|Italic,clMaroon\r\n"
                                       "ToolbarFont=Tahoma,8,,clBlack\r\n"
                                       "Textfont=Tahoma,9,|Strikeout,$00102030\r\n"
                                       "GridFont=Courier New,10,,clGreen\r\n"
                                       "RibbonFont=Segoe UI,11,|Italic,clPurple\r\n"
                                       "skin=lower case names are other names\r\n"
                                       " Fonttype=a leading blank makes another name\r\n"
                                       "Unknown=ignored\r\n"
                                       "no separator here\r\n");
    gf.Applyskin(path);
    struct TextCase {
        const char* Name;
        const QString& Value;
        const char* Want;
    };
    const TextCase texts[] = {
        {"Skin", gf.Skinname, "Blue sky"},
        {"Fonttype", gf.Fonttype, "Modern"},
        {"Background", gf.Background, "clWhite"},
        {"Forecolor", gf.ForeColor, "clBlack"},
        {"Toolbarcolor", gf.Toolbarcolor, "$00F0E0D0"},
        {"Tstartcolor", gf.TBStartcolor, "clSkyBlue"},
        {"TEndcolor", gf.TBEndColor, "clNavy"},
        {"BorderColor", gf.Bordercolor, "clGray"},
        {"GridOddRowColor", gf.GridOddRowColor, "clCream"},
        {"GridEvenRowColor", gf.GridEvenRowColor, "clWhite"},
        {"PaginationPanelColor", gf.PaginationPanelColor, "clBtnFace"},
        {"GridHeadColor", gf.GridHead, "clMoneyGreen"},
        {"Buttoncaption", gf.ButCaps, "Yes"},
    };
    for (const TextCase& t : texts) {
        SCOPED_TRACE(t.Name);
        EXPECT_EQ(U(t.Value), t.Want);
    }
    struct FontCase {
        const char* Name;
        const std::unique_ptr<TFont>& Font;
        TFont Want;
    };
    const FontCase fonts[] = {
        {"AppTitleFont", gf.AppTitleFont, MakeFont("Verdana", 14, B, clNavy)},
        {"ToplinkFont", gf.Toplinkfont, MakeFont("Arial", 9, UL, clBlue)},
        {"TitleFont", gf.Titlefont, MakeFont("Arial", 12, B | I, clMaroon)},
        {"ToolbarFont", gf.ToolbarFont, MakeFont("Tahoma", 8, 0, clBlack)},
        {"Textfont", gf.Textfont, MakeFont("Tahoma", 9, S, 0x102030)},
        {"GridFont", gf.Gridfont, MakeFont("Courier New", 10, 0, clGreen)},
        {"RibbonFont", gf.RibbonFont, MakeFont("Segoe UI", 11, I, clPurple)},
    };
    for (const FontCase& f : fonts) {
        SCOPED_TRACE(f.Name);
        // ASSERT leaves the test on a null font, which the next line would dereference.
        ASSERT_TRUE(f.Font);
        EXPECT_EQ(*f.Font, f.Want) << Describe(*f.Font);
    }
}

TEST_F(DisplaySkin, ApplyskinMakesTheFontsAnewAndKeepsUnsetTexts)
{
    gf.Skinname = QStringLiteral("kept");
    gf.Applyskin(WriteHomeFile(QStringLiteral("a.txt"), "TitleFont=Arial,20,|Bold,clRed\r\n"));
    ASSERT_TRUE(gf.Titlefont);
    EXPECT_EQ(gf.Titlefont->Size, 20);

    // A second skin without that font gives it back as a new default font.
    gf.Applyskin(WriteHomeFile(QStringLiteral("b.txt"), "Background=clAqua\n"));
    // Fonts and texts behave differently here: the size 20 of the first skin is gone because the
    // second one does not name TitleFont, while a text field the file does not name, such as
    // Skinname, keeps its value.
    EXPECT_EQ(*gf.Titlefont, TFont());
    EXPECT_EQ(U(gf.Background), "clAqua");
    EXPECT_EQ(U(gf.Skinname), "kept");

    // No path: only the fonts are made.
    gf.Titlefont->Size = 99;
    gf.Applyskin(QString());
    EXPECT_EQ(*gf.Titlefont, TFont());
    EXPECT_EQ(U(gf.Background), "clAqua");
    // The list holds addresses, since a unique_ptr cannot be copied; *f then tests whether the
    // font exists.
    for (const auto* f : {&gf.AppTitleFont, &gf.Toplinkfont, &gf.Titlefont, &gf.ToolbarFont, &gf.Textfont,
                          &gf.RibbonFont, &gf.Gridfont})
        EXPECT_TRUE(*f);
}

TEST_F(DisplaySkin, ApplyskinRaisesForAMissingFileOrABadFont)
{
    EXPECT_THROW(gf.Applyskin(HomePath(QStringLiteral("missing.txt"))), EQvError);
    EXPECT_TRUE(gf.Gridfont); // the fonts were made before the file was read
    // The size ten fails in the number conversion, so this is a conversion error and not the file
    // error above.
    EXPECT_THROW(gf.Applyskin(WriteHomeFile(QStringLiteral("bad.txt"), "GridFont=Arial,ten,,clRed\n")),
                 EConvertError);
}

// ---- Names and codes ---------------------------------------------------------------------

TEST_F(Display, GetDefaultImagesNumbersActionNames)
{
    struct Case {
        const char* Name;
        int Want;
    };
    // Names are matched in any letter case and several may share one number, as delete and REMOVE
    // with 11 or params and parameters with 15. -1 means no match, so a caller must test for it
    // and not for 0, which is the number of new.
    const Case cases[] = {
        {"new", 0},           {"open", 1},          {"save", 2},
        {"Save As", 3},       {"preview", 4},       {"print", 5},
        {"tasks", 6},         {"view", 7},          {"find", 8},
        {"analyze", 9},       {"refresh", 10},      {"delete", 11},
        {"REMOVE", 11},       {"search", 12},       {"view attachment", 13},
        {"attach", 13},       {"email", 14},        {"params", 15},
        {"parameters", 15},   {"send", 16},         {"pdf", 17},
        {"to xl", 18},        {"rapid xl export", 18}, {"to word", 19},
        {"defpage", 20},      {"combo", 22},        {"cancel", 23},
        {"print form", 24},   {"preview form", 25}, {"autogen", 26},
        {"calendar", 27},     {"undo", 28},         {"go", 29},
        {"action", 30},       {"graph", 31},        {"view history", 32},
        {"Page Setup / Printer Setting", 33},       {"poptstruct", 34},
        {"previous", 36},     {"next", 37},         {"first", 38},
        {"last", 39},         {"picklist", 40},     {"popgrid", 41},
        {"add", 42},          {"download", 43},     {"page refresh", 44},
        {"close", -1},        {"", -1},             {" save", -1}, // names are not trimmed
        {"saveas", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(gf.GetDefaultImages(Q(c.Name)), c.Want);
    }
}

TEST_F(Display, GetOptionNamePrefixIsCaseSensitive)
{
    struct Case {
        const char* Type;
        const char* Want;
    };
    // The type has to match letter for letter; anything else, Group or a trailing blank included,
    // gets the common prefix QSB.
    const Case cases[] = {
        {"fillgrid", "F_B"},    {"search", "S_B"},   {"docopen", "D_C"},  {"bulkpost", "B_P"},
        {"exprset", "E_S"},     {"newform", "N_F"},  {"openform", "O_F"}, {"previewreport", "P_R"},
        {"printreport", "T_R"}, {"params", "P_M"},   {"sendxl", "S_X"},   {"sendword", "S_W"},
        {"sendmail", "S_M"},    {"savexml", "S_L"},  {"savehtml", "S_H"}, {"savecsv", "S_C"},
        {"saveprint", "S_F"},   {"graph", "T_G"},    {"nextview", "N_V"}, {"sort", "S_O"},
        {"filter", "F_I"},      {"group", "G_R"},    {"Group", "QSB"},    {"chart", "QSB"},
        {"", "QSB"},            {"group ", "QSB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(U(gf.GetOptionNamePrefix(Q(c.Type))), c.Want);
    }
}

TEST_F(Display, GetKeyCodeGivesFunctionKeyCodes)
{
    struct Case {
        const char* Key;
        int Want;
    };
    // The codes run as 111 plus the key's number: f2 gives 113 and f12 gives 123. f1 and f11 are
    // left out of the series and give 0, as does a combination such as ctrl+f2. Blanks around the
    // name and its letter case do not matter.
    const Case cases[] = {
        {"f2", 113}, {"F3", 114},  {"f4", 115},   {" F5 ", 116}, {"f6", 117}, {"f7", 118},
        {"f8", 119}, {"F9", 120},  {"f10", 121},  {"f12", 123},  {"f1", 0},   {"f11", 0},
        {"", 0},     {"f13", 0},   {"ctrl+f2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(gf.GetKeyCode(Q(c.Key)), c.Want);
    }
}

// ---- Pick-list modes ---------------------------------------------------------------------

TEST_F(Display, PickListModeTexts)
{
    struct ValueCase {
        TPickListMode Mode;
        const char* Want;
    };
    // plmNone is written as c, the same as plmAnywhere, so a mode that was none reads back as
    // plmAnywhere.
    for (const ValueCase& c : {ValueCase{plmStartwith, "s"}, ValueCase{plmAnywhere, "c"},
                               ValueCase{plmEndsWith, "e"}, ValueCase{plmNone, "c"}}) {
        SCOPED_TRACE(c.Want);
        EXPECT_EQ(U(gf.GetPickListModeValue(c.Mode)), c.Want);
    }
    struct TextCase {
        const char* Text;
        TPickListMode Mode;
        const char* Item;
    };
    // One letter is expected, in either case and without blanks; other texts mean anywhere and
    // raise no error. The mode and its display item are read from the same text, so they have to
    // agree.
    const TextCase cases[] = {
        {"s", plmStartwith, "Starts with"}, {"S", plmStartwith, "Starts with"},
        {"e", plmEndsWith, "Ends with"},    {"E", plmEndsWith, "Ends with"},
        {"c", plmAnywhere, "Contains"},     {"x", plmAnywhere, "Contains"},
        {"", plmAnywhere, "Contains"},      {" s", plmAnywhere, "Contains"},
        {"start", plmAnywhere, "Contains"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(gf.GetPickListMode(Q(c.Text)), c.Mode);
        EXPECT_EQ(U(gf.GetPickListModeItem(Q(c.Text))), c.Item);
    }
}

TEST_F(Display, GetSearchValueFallsBackThroughTheLevels)
{
    struct Case {
        TPickListMode Given, FormLevel, App;
        const char* Want;
    };
    // plmNone means not set and passes the choice on: first the argument, then the form level,
    // then the application, and at last contains. plmAnywhere is a real choice and ends the
    // search, so none, anywhere, starts-with gives %abc% and not abc%.
    const Case cases[] = {
        {plmStartwith, plmEndsWith, plmEndsWith, "abc%"},
        {plmEndsWith, plmStartwith, plmStartwith, "%abc"},
        {plmAnywhere, plmStartwith, plmStartwith, "%abc%"},
        {plmNone, plmStartwith, plmEndsWith, "abc%"},
        {plmNone, plmEndsWith, plmStartwith, "%abc"},
        {plmNone, plmNone, plmStartwith, "abc%"},
        {plmNone, plmNone, plmEndsWith, "%abc"},
        {plmNone, plmNone, plmNone, "%abc%"},
        {plmNone, plmAnywhere, plmStartwith, "%abc%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Want) + " " + std::to_string(c.Given) + std::to_string(c.FormLevel) +
                     std::to_string(c.App));
        gf.FormLevelPickListMode = c.FormLevel;
        gf.PickListMode = c.App;
        EXPECT_EQ(U(gf.GetSearchValue(c.Given, QStringLiteral("abc"))), c.Want);
    }
}

// ---- Percentage positions ----------------------------------------------------------------

class DisplayLayout : public ::testing::Test {
protected:
    // The format settings are shared by the whole program. TearDown runs after a failed check as
    // well, so a changed decimal separator does not leak into later tests.
    void SetUp() override { FSaved = FormatSettings(); }
    void TearDown() override { FormatSettings() = FSaved; }

    TGeneralFunctions gf;
    TFormatSettings FSaved;
};

TEST_F(DisplayLayout, StoreInPercentageWritesPartsOfTheParentSize)
{
    struct Case {
        const char* Tlhw;
        int ParentH, ParentW;
        const char* Want;
    };
    // The four numbers are top, left, height and width; the first and third are measured against
    // the parent's height, the others against its width. With a parent 300 high and 400 wide,
    // 10,20,30,40 gives 10/300 = 3.3333, 20/400 = 5, 30/300 = 10 and 40/400 = 10 percent. Four
    // decimals are kept and trailing zeros dropped; positions outside the parent give values below
    // 0 or above 100.
    const Case cases[] = {
        {"10,20,30,40", 300, 400, "3.3333,5,10,10"},
        {"0,0,300,400", 300, 400, "0,0,100,100"},
        {"1,1,2,3", 3, 7, "33.3333,14.2857,66.6667,42.8571"},
        {"1,3,5,0", 128, 128, "0.7812,2.3438,3.9062,0"}, // halves to even: .78125, 2.34375, 3.90625
        {"-5,500,10,10", 100, 200, "-5,250,10,5"},
        {" 7,8,9,10", 1000, 1000, "0.7,0.8,0.9,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tlhw);
        FakeControl parent;
        parent.H = c.ParentH;
        parent.W = c.ParentW;
        parent.CH = c.ParentH - 4; // the writer measures the full size
        parent.CW = c.ParentW - 4;
        FakeControl control(QStringLiteral("TEdit"), &parent);
        IXMLDocument doc = LoadXMLData(QStringLiteral("<c/>"));
        TXMLNode n = doc->DocumentElement();
        gf.StoreInPercentage(n, Q(c.Tlhw), control);
        EXPECT_EQ(U(n.Attributes(QStringLiteral("ptlhw"))), c.Want);
    }
}

TEST_F(DisplayLayout, GetTlhwTurnsPercentagesIntoPixels)
{
    struct Case {
        const char* Ptlhw;
        int ClientH, ClientW;
        const char* Want;
    };
    // The way back, rounded to whole pixels: 3.3333 percent of 300 is 9.9999 and becomes 10. An
    // empty text stays empty and raises nothing.
    const Case cases[] = {
        {"3.3333,5,10,10", 300, 400, "10,20,30,40"},
        {"12.5,13.5,12.5,13.5", 100, 100, "12,14,12,14"}, // halves to even
        {"50,50,100,100", 0, 0, "0,0,0,0"},
        {"33.3333,14.2857,66.6667,42.8571", 3, 7, "1,1,2,3"},
        {"-10,0,0,0", 100, 100, "-10,0,0,0"},
        {"", 100, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ptlhw);
        FakeControl parent;
        parent.CH = c.ClientH;
        parent.CW = c.ClientW;
        parent.H = c.ClientH + 10; // the reader measures the client area
        parent.W = c.ClientW + 10;
        FakeControl control(QStringLiteral("TEdit"), &parent);
        EXPECT_EQ(U(gf.GetTlhw(Q(c.Ptlhw), control)), c.Want);
    }
}

TEST_F(DisplayLayout, PositionsSurviveACommaDecimalLocale)
{
    // With a decimal comma the numbers would run into the commas between them, so the stored text
    // has a point all the same: 21 of 400 is 5.25. Both directions have to agree on this, or a
    // saved position could not be read back.
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
    FakeControl parent;
    parent.H = parent.CH = 300;
    parent.W = parent.CW = 400;
    FakeControl control(QStringLiteral("TEdit"), &parent);
    IXMLDocument doc = LoadXMLData(QStringLiteral("<c/>"));
    TXMLNode n = doc->DocumentElement();
    gf.StoreInPercentage(n, QStringLiteral("10,21,30,41"), control);
    const QString stored = n.Attributes(QStringLiteral("ptlhw"));
    EXPECT_EQ(U(stored), "3.3333,5.25,10,10.25");
    EXPECT_EQ(U(gf.GetTlhw(stored, control)), "10,21,30,41");

    // Other separators stay the locale's own.
    FormatSettings().DecimalSeparator = u'#';
    // Here the separator is written and read as set, so a text stored under # needs the same
    // setting when it is read.
    gf.StoreInPercentage(n, QStringLiteral("10,21,30,41"), control);
    EXPECT_EQ(U(n.Attributes(QStringLiteral("ptlhw"))), "3#3333,5#25,10,10#25");
    EXPECT_EQ(U(gf.GetTlhw(QStringLiteral("3#3333,5#25,10,10#25"), control)), "10,21,30,41");
}

TEST_F(DisplayLayout, PositionsRaiseOnBadInput)
{
    FakeControl parent;
    parent.H = parent.CH = 300;
    parent.W = parent.CW = 400;
    FakeControl control(QStringLiteral("TEdit"), &parent);
    IXMLDocument doc = LoadXMLData(QStringLiteral("<c ptlhw=\"before\"/>"));
    TXMLNode n = doc->DocumentElement();

    for (const char* bad : {"10,20,30", "10,20,30,4.5", "a,1,1,1", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(gf.StoreInPercentage(n, Q(bad), control), EConvertError);
    }
    // A single blank is refused, although an empty text is returned as it is.
    for (const char* bad : {"10,20,30", "1,x,1,1", " "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(gf.GetTlhw(Q(bad), control), EConvertError);
    }
    // A failure leaves the stored position alone.
    EXPECT_EQ(U(n.Attributes(QStringLiteral("ptlhw"))), "before");

    // Without a parent there is no size to measure against, which is reported as EQvError, not as
    // a conversion error.
    FakeControl orphan(QStringLiteral("TEdit"));
    EXPECT_THROW(gf.StoreInPercentage(n, QStringLiteral("1,2,3,4"), orphan), EQvError);
    EXPECT_THROW(gf.GetTlhw(QStringLiteral("1,2,3,4"), orphan), EQvError);

    // H keeps its 0, so the top value is divided by zero. 10 by 0 and 0 by 0 carry different
    // messages, as the table below expects.
    FakeControl flat;
    flat.W = 400;
    FakeControl onFlat(QStringLiteral("TEdit"), &flat);
    struct ZeroCase {
        const char* Tlhw;
        const char* Message;
    };
    for (const ZeroCase& c : {ZeroCase{"10,0,0,0", "Floating point division by zero"},
                              ZeroCase{"0,0,0,0", "Invalid floating point operation"}}) {
        SCOPED_TRACE(c.Tlhw);
        try {
            gf.StoreInPercentage(n, Q(c.Tlhw), onFlat);
            ADD_FAILURE() << "no error";
        } catch (const EQvError& e) {
            EXPECT_EQ(U(e.Message()), c.Message);
        }
    }
    // The attribute has to be written after the four values are worked out, so that a failure
    // halfway cannot leave a partly changed position.
    EXPECT_EQ(U(n.Attributes(QStringLiteral("ptlhw"))), "before");
}

// ---- Grids -------------------------------------------------------------------------------

// A grid of one column per text character; row r holds rows[r], column 0 included.
TStringGridData MakeGrid(int fixedRows, const std::vector<std::vector<const char*>>& rows)
{
    TStringGridData g;
    // The column count comes from the first row, so rows must not be empty and no row may be
    // longer than the first: SetCells throws outside the grid.
    g.SetColCount(int(rows.front().size()));
    g.SetRowCount(int(rows.size()));
    // Set after the row count, because SetRowCount can lower the fixed rows and SetFixedRows
    // refuses a number that leaves no normal row.
    g.SetFixedRows(fixedRows);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[r].size()); ++c)
            g.SetCells(c, r, Q(rows[r][c]));
    return g;
}

std::vector<std::vector<std::string>> CellsOf(const TStringGridData& g)
{
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < g.RowCount(); ++r) {
        out.emplace_back();
        for (int c = 0; c < g.ColCount(); ++c)
            out.back().push_back(U(g.Cells(c, r)));
    }
    return out;
}

TEST_F(Display, GridConvertJoinsContinuationRows)
{
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* Name;
        int FixedRows;
        std::vector<std::vector<const char*>> In;
        Rows Want;
    };
    // The last column holds the flag. A row whose flag starts with 1 is appended to the record
    // above, column by column and the flag included: A, B and C with 0, 1, 1 become ABC with 011.
    // The first data row has no record above it and opens one whatever its flag. Column 0 is
    // blanked in the data rows, except for the top row of a grid without fixed rows.
    const Case cases[] = {
        {"continuations join column by column",
         1,
         {{"#", "Item", "Flag"}, {"r1", "A", "0"}, {"r2", "B", "1"}, {"r3", "C", "1"}, {"r4", "D", "0"}},
         {{"#", "Item", "Flag"}, {"", "ABC", "011"}, {"", "D", "0"}}},
        {"a first row marked as continuation still opens a record",
         1,
         {{"h", "x", "f"}, {"a", "A", "1"}, {"b", "B", "1"}, {"c", "C", "2"}},
         {{"h", "x", "f"}, {"", "AB", "11"}, {"", "C", "2"}}},
        {"only a leading 1 marks a continuation",
         1,
         {{"h", "x", "f"}, {"", "A", ""}, {"", "B", "01"}, {"", "C", "1x"}, {"", "D", " 1"}},
         {{"h", "x", "f"}, {"", "A", ""}, {"", "BC", "011x"}, {"", "D", " 1"}}},
        {"two fixed rows are copied whole",
         2,
         {{"h1", "a", "b"}, {"h2", "c", "d"}, {"x", "1", "0"}, {"y", "2", "1"}},
         {{"h1", "a", "b"}, {"h2", "c", "d"}, {"", "12", "01"}}},
        {"no fixed rows keep the first header cell",
         0,
         {{"top", "A", "0"}, {"z", "B", "1"}, {"w", "C", "0"}},
         {{"top", "AB", "01"}, {"", "C", "0"}}},
        {"one record for all rows",
         1,
         {{"h", "v", "f"}, {"", "a", "0"}, {"", "b", "1"}, {"", "c", "1"}},
         {{"h", "v", "f"}, {"", "abc", "011"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringGridData sg = MakeGrid(c.FixedRows, c.In);
        const std::unique_ptr<TStringGridData> out = gf.GridConvert(sg);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->ColCount(), sg.ColCount());
        EXPECT_EQ(out->FixedRows(), c.FixedRows);
        EXPECT_EQ(CellsOf(*out), c.Want);
    }
}

TEST_F(Display, GridConvertKeepsWidthsAndTheDrawingHandler)
{
    TStringGridData sg = MakeGrid(1, {{"h", "a", "f"}, {"", "x", "0"}});
    sg.SetColWidths(0, 10);
    sg.SetColWidths(1, 120);
    sg.SetColWidths(2, 33);
    int drawn = 0;
    // The handler counts its calls in a local variable, so calling it through the result proves
    // that the same handler was carried over.
    sg.OnDrawCell = [&drawn](int, int, const QRect&) { ++drawn; };
    const std::unique_ptr<TStringGridData> out = gf.GridConvert(sg);
    EXPECT_EQ(out->ColWidths(0), 10);
    EXPECT_EQ(out->ColWidths(1), 120);
    EXPECT_EQ(out->ColWidths(2), 33);
    ASSERT_TRUE(out->OnDrawCell);
    out->OnDrawCell(1, 1, QRect());
    EXPECT_EQ(drawn, 1);
    // The copy is independent of its source.
    sg.SetCells(1, 1, QStringLiteral("changed"));
    EXPECT_EQ(U(out->Cells(1, 1)), "x");
}

TEST_F(Display, StringGridDataKeepsItsShape)
{
    TStringGridData g;
    EXPECT_EQ(g.ColCount(), 5);
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(g.FixedRows(), 1);
    EXPECT_EQ(g.ColWidths(4), 64);
    // Reading outside the grid gives an empty text, while writing there throws.
    EXPECT_EQ(U(g.Cells(9, 9)), "");
    EXPECT_THROW(g.SetCells(5, 0, QStringLiteral("x")), EQvError);
    // At least one row has to remain that is not fixed, so 5 of 5 is refused.
    EXPECT_THROW(g.SetFixedRows(5), EQvError);
    g.SetFixedRows(3);
    // Two rows leave room for one fixed row, so 3 is lowered to 1 without an error.
    g.SetRowCount(2); // fewer rows lower the fixed rows
    EXPECT_EQ(g.FixedRows(), 1);
    g.SetCells(1, 1, QStringLiteral("kept"));
    g.SetColCount(1);
    // Growing again makes new columns with empty cells and the default width; the text in column 1
    // was lost when the count went to 1.
    g.SetColCount(3);
    EXPECT_EQ(U(g.Cells(1, 1)), ""); // dropped with its column
    EXPECT_EQ(g.ColWidths(2), 64);
}

TEST_F(Display, AlignTextinGridPlacesTheText)
{
    struct Case {
        int Alignment;
        bool Draws;
        int X, Y;
    };
    const QRect cell(10, 20, 100, 18); // right edge at 110, just outside the cell
    // The text stands 2 inside the cell: 10 + 2 = 12 at the left, 110 - 2 = 108 at the right and
    // 20 + 2 = 22 from the top. The centre is (10 + 110) / 2 = 60, without that margin.
    const Case cases[] = {
        {TA_LEFT, true, 12, 22},
        {TA_CENTER, true, 60, 22},
        {TA_RIGHT, true, 108, 22},
        {1, false, 0, 0},
        {24, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alignment);
        RecordingCanvas canvas;
        gf.AlignTextinGrid(canvas, c.Alignment, cell, QStringLiteral("12.50"));
        // The alignment is set on the canvas even for values that draw nothing, so a caller finds
        // the canvas changed in that case too.
        ASSERT_EQ(canvas.Aligns.size(), 1u);
        EXPECT_EQ(canvas.Aligns[0], c.Alignment);
        ASSERT_EQ(canvas.Draws.size(), c.Draws ? 1u : 0u);
        if (c.Draws) {
            EXPECT_EQ(canvas.Draws[0].Rect, cell);
            EXPECT_EQ(canvas.Draws[0].X, c.X);
            EXPECT_EQ(canvas.Draws[0].Y, c.Y);
            EXPECT_EQ(U(canvas.Draws[0].Text), "12.50");
        }
    }
    // An odd sum halves toward zero.
    RecordingCanvas canvas;
    gf.AlignTextinGrid(canvas, TA_CENTER, QRect(0, 0, 5, 5), QString());
    EXPECT_EQ(canvas.Draws.at(0).X, 2);
}

// ---- Datasets ----------------------------------------------------------------------------

std::unique_ptr<TClientDataSet> NumberSet(const std::vector<double>& values)
{
    auto ds = std::make_unique<TClientDataSet>();
    // The fields have to be defined before CreateDataSet, which builds the dataset from them.
    ds->FieldDefs().Add(QStringLiteral("id"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("amount"), ftFloat);
    ds->CreateDataSet();
    int id = 1;
    for (const double v : values)
        ds->AppendRecord({id++, v});
    return ds;
}

TEST_F(Display, QueryLocateFindsTheFirstExactValue)
{
    struct Case {
        std::vector<double> Values;
        double Want;
        bool Found;
        int RecNo;
    };
    // A hit stops at the first matching record, 2 for the doubled 2.25. A miss leaves the cursor
    // past the end, with RecNo on the last record, or 0 in an empty set. 0.1 + 0.2 is slightly
    // above 0.3 in binary floating point, so it is not found.
    const Case cases[] = {
        {{1.5, 2.25, 2.25, 3}, 2.25, true, 2},
        {{1.5, 2.25, 3}, 1.5, true, 1},
        {{1.5, 2.25, 3}, 3, true, 3},
        {{1.5, 2.25, 3}, 2.2500001, false, 3},
        {{0.1 + 0.2}, 0.3, false, 1}, // an exact comparison
        {{}, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Want);
        auto ds = NumberSet(c.Values);
        // Starts from the last record, so a search that did not go back to the first would miss
        // 1.5.
        ds->Last();
        EXPECT_EQ(gf.QueryLocate(ds.get(), QStringLiteral("AMOUNT"), c.Want), c.Found);
        EXPECT_EQ(ds->RecNo(), c.RecNo);
        // Eof separates the cases that share a record number: 3 is found on record 3, and
        // 2.2500001 is missed on record 3.
        EXPECT_EQ(ds->Eof(), !c.Found);
    }
    auto ds = NumberSet({1});
    // An unknown field raises an error when there is a record to compare, but an empty set answers
    // false before the field is looked up. A null dataset answers false and a closed one throws.
    EXPECT_THROW(gf.QueryLocate(ds.get(), QStringLiteral("missing"), 1), EDatabaseError);
    auto empty = NumberSet({});
    EXPECT_FALSE(gf.QueryLocate(empty.get(), QStringLiteral("missing"), 1));
    EXPECT_FALSE(gf.QueryLocate(nullptr, QStringLiteral("amount"), 1));
    ds->Close();
    EXPECT_THROW(gf.QueryLocate(ds.get(), QStringLiteral("amount"), 1), EDatabaseError);
}

std::unique_ptr<TClientDataSet> CaptionSet()
{
    // The fourth record repeats the first name in capitals, so a search that ignores letter case
    // has two candidates and must take the first. The second has no hint and the third no caption.
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("compname"), ftString, 50);
    ds->FieldDefs().Add(QStringLiteral("compcaption"), ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("comphint"), ftString, 100);
    ds->CreateDataSet();
    ds->AppendRecord({QStringLiteral("btnSave"), QStringLiteral("Save"), QStringLiteral("Saves the form")});
    ds->AppendRecord({QStringLiteral("lblName"), QStringLiteral("Name"), QString()});
    ds->AppendRecord({QStringLiteral("btnHelp"), QString(), QStringLiteral("Opens help")});
    ds->AppendRecord({QStringLiteral("BTNSAVE"), QStringLiteral("Second"), QStringLiteral("second")});
    return ds;
}

TEST_F(Display, SetColHeadingsReadsTheCaption)
{
    struct Case {
        const char* Name;
        const char* Want;
        int RecNo;
    };
    // A miss and a record without a caption give the same empty text, and the record number tells
    // them apart: btnHelp stops on 3, missing runs to the end on 4.
    const Case cases[] = {
        {"btnSave", "Save", 1}, {"BTNsave", "Save", 1}, {"lblname", "Name", 2},
        {"btnHelp", "", 3},     {"missing", "", 4},
    };
    auto ds = CaptionSet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(U(gf.setColHeadings(Q(c.Name), ds.get())), c.Want);
        EXPECT_EQ(ds->RecNo(), c.RecNo);
    }
    EXPECT_TRUE(ds->Eof()); // after the miss
    // Unlike setcompprop, which throws on a closed dataset, this call answers a closed or null one
    // with an empty text.
    ds->Close();
    EXPECT_EQ(U(gf.setColHeadings(QStringLiteral("btnSave"), ds.get())), "");
    EXPECT_EQ(U(gf.setColHeadings(QStringLiteral("btnSave"), nullptr)), "");
}

TEST_F(Display, SetcomppropSetsCaptionAndHint)
{
    struct Case {
        const char* Name;
        const char* Result;
        bool ParentFont;
        const char* Text;
        const char* Hint;
    };
    // When the record is found the control is told to use its parent's font and yes is returned;
    // caption and hint are set one by one when they hold text. So lblName changes the caption but
    // keeps the old hint, and btnHelp does the reverse. A miss touches nothing.
    const Case cases[] = {
        {"BTNSAVE", "yes", true, "Save", "Saves the form"},
        {"lblName", "yes", true, "Name", "old hint"},
        {"btnHelp", "yes", true, "old text", "Opens help"},
        {"missing", "", false, "old text", "old hint"},
    };
    auto ds = CaptionSet();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeControl cmp(QStringLiteral("TButton"));
        EXPECT_EQ(U(gf.setcompprop(Q(c.Name), ds.get(), cmp)), c.Result);
        EXPECT_EQ(cmp.ParentFont, c.ParentFont);
        EXPECT_EQ(U(cmp.Text), c.Text);
        EXPECT_EQ(U(cmp.Hint), c.Hint);
    }
    ds->Close();
    FakeControl cmp;
    EXPECT_THROW(gf.setcompprop(QStringLiteral("btnSave"), ds.get(), cmp), EDatabaseError);
}

// ---- Controls ----------------------------------------------------------------------------

TEST_F(Display, PopupMenusOpenBelowOrAboveTheButton)
{
    FakeControl button(QStringLiteral("TSpeedButton"));
    button.H = 22;
    button.ScreenOrigin = QPoint(300, 200);
    struct Case {
        const char* Name;
        int Items;
        QPoint Want;
    };
    // From the button's corner at (300, 200), below means 2 to the right and 3 under its height:
    // 200 + 22 + 3 = 225. Above, it goes up by 10 and a further 15 for each menu item: 200 - 10 -
    // 3 * 15 = 145.
    const Case cases[] = {
        {"below", 4, QPoint(302, 225)},
        {"below bitmap", 4, QPoint(302, 225)},
        {"above", 0, QPoint(302, 190)},
        {"above", 3, QPoint(302, 145)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Items));
        FakeMenu menu;
        menu.Items = c.Items;
        const std::string name = c.Name;
        if (name == "below")
            gf.ShowPopupMenu(button, menu);
        else if (name == "below bitmap")
            gf.ShowPopupMenuB(button, menu);
        else
            gf.ShowPopupMenuUp(button, menu);
        ASSERT_EQ(menu.Shown.size(), 1u);
        EXPECT_EQ(menu.Shown[0], c.Want);
    }
}

TEST_F(Display, ButtonRegistryKeepsCaptionsAndActionsInStep)
{
    // The two lists do not exist until the first ButtonRegister, so code that reads them before
    // that has to test for null.
    EXPECT_FALSE(gf.Registered);
    gf.ButtonUnRegister(QStringLiteral("nothing yet")); // no lists: nothing happens
    // Returns the position of the new entry, which is the same in both lists. It holds until an
    // earlier entry is removed: Print gets 1 here and moves to 0 once the first Save is gone.
    EXPECT_EQ(gf.ButtonRegister(QStringLiteral("Save"), QStringLiteral("save()")), 0);
    EXPECT_EQ(gf.ButtonRegister(QStringLiteral("Print"), QStringLiteral("print()")), 1);
    EXPECT_EQ(gf.ButtonRegister(QStringLiteral("Save"), QStringLiteral("save2()")), 2);
    EXPECT_EQ(gf.ButtonRegister(QStringLiteral("Close"), QStringLiteral("close()")), 3);

    gf.ButtonUnRegister(QStringLiteral("Save")); // the first of two
    gf.ButtonUnRegister(QStringLiteral("Missing"));
    const auto items = [](const TStringList& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.Count(); ++i)
            out.push_back(U(l[i]));
        return out;
    };
    EXPECT_EQ(items(*gf.Registered), (std::vector<std::string>{"Print", "Save", "Close"}));
    // save2() and not save() must be left, as the removed caption was the first Save. If the lists
    // got out of step, a caption would be paired with another button's action.
    EXPECT_EQ(items(*gf.BtnActions), (std::vector<std::string>{"print()", "save2()", "close()"}));
    // Captions are looked up as the list compares them, ignoring case.
    gf.ButtonUnRegister(QStringLiteral("CLOSE"));
    EXPECT_EQ(items(*gf.Registered), (std::vector<std::string>{"Print", "Save"}));
    EXPECT_EQ(items(*gf.BtnActions), (std::vector<std::string>{"print()", "save2()"}));
}

TEST_F(Display, DrawBorderAddsTheNamedEdgesOnce)
{
    struct Case {
        const char* Edges;
        std::vector<TShapeAlign> Aligns;
    };
    // The letters act as a set: whatever their order, the edges come out as left, top, right,
    // bottom, and lower case is required. Other characters are ignored.
    const Case cases[] = {
        {"lb", {TShapeAlign::Left, TShapeAlign::Bottom}},
        {"bl", {TShapeAlign::Left, TShapeAlign::Bottom}},
        {"ltrb", {TShapeAlign::Left, TShapeAlign::Top, TShapeAlign::Right, TShapeAlign::Bottom}},
        {"t", {TShapeAlign::Top}},
        {"LTRB", {}},
        {"", {}},
        {"xyz r", {TShapeAlign::Right}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Edges);
        FakePanel panel;
        gf.DrawBorder(&panel, clNavy, Q(c.Edges));
        EXPECT_EQ(panel.FlatCalls, 1);
        ASSERT_EQ(panel.Shapes.size(), c.Aligns.size());
        for (std::size_t i = 0; i < c.Aligns.size(); ++i) {
            const TBorderShape& s = panel.Shapes[i];
            EXPECT_EQ(s.Align, c.Aligns[i]);
            EXPECT_EQ(s.Thickness, 1);
            // The colour argument reaches the left, top and right edges; the bottom one is silver
            // whatever was passed.
            EXPECT_EQ(s.PenColor, s.Align == TShapeAlign::Bottom ? clSilver : clNavy);
            EXPECT_EQ(s.PenColor == clSilver, s.Align == TShapeAlign::Bottom);
            EXPECT_TRUE(s.TransparentBrush);
            // 500 is the mark that tells a later call the border is already there, so another
            // control on the panel must not use it.
            EXPECT_EQ(s.Tag, 500);
        }
    }
    // A second call on the same panel adds nothing.
    FakePanel panel;
    gf.DrawBorder(&panel, clRed, QStringLiteral("lb"));
    // The tag check covers the border as a whole, so the top and right edges missing from the
    // first call are not added.
    gf.DrawBorder(&panel, clRed, QStringLiteral("ltrb"));
    EXPECT_EQ(panel.Shapes.size(), 2u);
    EXPECT_EQ(panel.FlatCalls, 1);
    // Nor does a panel already holding a control tagged 500, or a missing panel.
    FakePanel tagged;
    tagged.ChildTags = {3, 500};
    gf.DrawBorder(&tagged, clRed, QStringLiteral("ltrb"));
    EXPECT_TRUE(tagged.Shapes.empty());
    EXPECT_EQ(tagged.FlatCalls, 0);
    gf.DrawBorder(nullptr, clRed, QStringLiteral("l"));
}

TEST_F(Display, WinControlAndFrameTestTheExactClassUpTheChain)
{
    FakeControl form(QStringLiteral("TForm"));
    FakeControl win(QStringLiteral("TWinControl"), &form);
    FakeControl frame(QStringLiteral("TFrame"), &form);
    FakeControl frameChild(QStringLiteral("TFrame1"), &form); // a class derived from the frame
    FakeControl onWin(QStringLiteral("TButton"), &win);
    FakeControl onForm(QStringLiteral("TButton"), &form);
    FakeControl onFrame(QStringLiteral("TButton"), &frame);
    FakeControl deep(QStringLiteral("TLabel"), &onFrame);
    FakeControl onDerived(QStringLiteral("TButton"), &frameChild);
    struct Case {
        const char* Name;
        const IDisplayControl* Control;
        bool Win, Frame;
    };
    // The test starts at the control itself and climbs through Parent until the class name fits or
    // the chain ends. For the label the way is TLabel, TButton, TFrame, which gives true for
    // isframe. TFrame1 is another name and does not count, so the button on it gives false. A null
    // control gives false for both.
    const Case cases[] = {
        {"button on a windowed control", &onWin, true, false},
        {"button on a form", &onForm, false, false},
        {"the windowed control itself", &win, true, false},
        {"button on a frame", &onFrame, false, true},
        {"label two levels under a frame", &deep, false, true},
        {"the frame itself", &frame, false, true},
        {"button on a derived frame", &onDerived, false, false},
        {"no control", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(gf.iswincontrol(c.Control), c.Win);
        EXPECT_EQ(gf.isframe(c.Control), c.Frame);
    }
}

TEST_F(Display, SetBiDiModeTurnsRightToLeftOnlyWhenSet)
{
    FakeControl c;
    gf.biDirectional = false;
    gf.SetBiDiMode(c);
    EXPECT_EQ(c.Direction, Qt::LeftToRight);
    // The setting is read at each call, so switching it takes effect on the next control without a
    // new gf.
    gf.biDirectional = true;
    gf.SetBiDiMode(c);
    EXPECT_EQ(c.Direction, Qt::RightToLeft);
}

} // namespace
