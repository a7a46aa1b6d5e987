/*
 * Covers a store of named values that drops a value equal to its default, then turns what is left
 * into bytes and back. Entries go in through WriteProperty, stay in writing order with repeated
 * names allowed, and come out through ReadProperty or as one byte array from Contents. Reading
 * that array with setContents replaces the entries or, on bad input, raises an error and leaves
 * them as they were. Fonts are copied on the way in and on the way out.
 */
#include "PropertyBag.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using Ui::PropertyBag;
using VBA::Variant;

namespace {

// Repeated names stay in the result, so one list comparison checks what was kept, how often and in
// which order.
QStringList names(const PropertyBag& bag) {
    QStringList out;
    for (const auto& e : bag.entries()) out << e.name;
    return out;
}

QFont font(const QString& family, double size, bool bold = false) {
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

TEST(PropertyBag, KeepsWhatDiffersFromTheDefaultInWritingOrder) {
    PropertyBag bag;
    bag.WriteProperty("Tipo_Campo", 0, 0);
    bag.WriteProperty("Formato_Campo", 2, 0);
    bag.WriteProperty("FormatoNumerico", "##0.00", QString());
    // Both FontSize calls are kept, since each value differs from its own default (8.25 against 0,
    // then 0 against 8). A second write adds an entry and does not replace the first.
    bag.WriteProperty("FontSize", 8.25f, 0.0f);
    bag.WriteProperty("FontSize", 0.0f, 8.0f);
    bag.WriteProperty("BackColor", int(0x8000000F), int(0x8000000F));
    bag.WriteProperty("ValorMaximo", VBA::Currency(), VBA::Currency());
    bag.WriteProperty("Enabled", false, true);
    bag.WriteProperty("capalign", 2);   // no default: always kept
    // A font value that holds no font is left out even against a real default font, so Font is
    // absent from the names expected below.
    bag.WriteProperty("Font", Ui::FontValue(Ui::FontObject()), Ui::FontValue(font("Arial", 8)));
    EXPECT_EQ(names(bag), QStringList({"Formato_Campo", "FormatoNumerico", "FontSize", "FontSize", "Enabled", "capalign"}));

    // The first entry of a name wins, in any letter case; a missing name gives the default.
    EXPECT_FLOAT_EQ(VBA::CSng(bag.ReadProperty("fontsize", 8.0f)), 8.25f);
    EXPECT_EQ(VBA::CLng(bag.ReadProperty("FORMATO_CAMPO", 0)), 2);
    EXPECT_EQ(bag.ReadProperty("Tipo_Campo", 0), Variant(0));
    EXPECT_TRUE(bag.ReadProperty("nothing").isEmpty());
}

TEST(PropertyBag, ComparesValuesAsTheRuntimeDoes) {
    struct Case { Variant value, def; bool kept; };
    const Case cases[] = {
        {Variant(int16_t(1)), Variant(1), false},           // 16-bit against 32-bit
        {Variant(1.0f), Variant(1), false},
        {Variant(true), Variant(-1), false},                // True is -1
        {Variant(QString("")), Variant(), false},           // empty text and Empty
        {Variant(QString("0")), Variant(0), true},          // text is never a number here
        {Variant(QString("a")), Variant(QString("A")), true},
        {Variant(VBA::Currency::fromLong(3)), Variant(3), false},
        {Variant(QByteArray("x")), Variant(QByteArray("x")), false},
        {Ui::FontValue(font("Arial", 8)), Ui::FontValue(font("arial", 8)), false},
        {Ui::FontValue(font("Arial", 8, true)), Ui::FontValue(font("Arial", 8)), true},
    };
    for (const Case& c : cases) {
        // A new bag for each row makes isEmpty tell the fate of that one value.
        PropertyBag bag;
        bag.WriteProperty("x", c.value, c.def);
        EXPECT_EQ(bag.isEmpty(), !c.kept) << c.value.typeName().toStdString() << " / " << c.def.typeName().toStdString();
    }
}

TEST(PropertyBag, FontsAreReadAsObjectsOfTheirOwn) {
    PropertyBag bag;
    auto f = std::make_shared<QFont>(font("MS Sans Serif", 8.25));
    bag.WriteProperty("Font", Ui::FontValue(f));
    f->setBold(true);   // the bag kept its own copy
    auto a = Ui::FontOf(bag.ReadProperty("Font"));
    auto b = Ui::FontOf(bag.ReadProperty("Font"));
    ASSERT_TRUE(a && b);
    // This compares the pointers: each read hands out a separate font, so a change made through
    // one cannot show in the other.
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->bold());
    EXPECT_EQ(a->family(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(a->pointSizeF(), 8.25);
}

TEST(PropertyBag, ContentsRoundTripEveryKind) {
    PropertyBag bag;
    bag.WriteProperty("empty", Variant());
    bag.WriteProperty("null", Variant::Null());
    bag.WriteProperty("int", Variant(int16_t(-3)));
    bag.WriteProperty("long", Variant(int(0x8000000F)));
    bag.WriteProperty("single", Variant(8.25f));
    bag.WriteProperty("double", Variant(1.0 / 3));
    bag.WriteProperty("currency", Variant(VBA::Currency::fromRaw(12345678)));
    bag.WriteProperty("date", Variant(VBA::DateSerial(2011, 12, 31)));
    bag.WriteProperty("text", Variant(QString("Ligação \"x\"")));
    bag.WriteProperty("bool", Variant(true));
    bag.WriteProperty("byte", Variant(uint8_t(200)));
    // The length is given because the data has a zero byte after its six letters and digits;
    // without it the array would end there and lose two of its eight bytes.
    bag.WriteProperty("bytes", Variant(QByteArray("GIF89a\0\1", 8)));
    bag.WriteProperty("font", Ui::FontValue(font("Verdana", 9.75, true)));
    // A second entry named text must survive the trip too, while a read by name still finds the
    // first.
    bag.WriteProperty("text", Variant(QString("second")));

    PropertyBag copy;
    copy.setContents(bag.Contents());
    // The loop indexes both lists by the size of the first, so a shorter copy has to stop the test
    // here.
    ASSERT_EQ(copy.entries().size(), bag.entries().size());
    for (int i = 0; i < bag.entries().size(); ++i) {
        const auto& a = bag.entries()[i];
        const auto& b = copy.entries()[i];
        EXPECT_EQ(a.name, b.name);
        // The type is checked apart from the value because sameValue takes a 16-bit 1 and a 32-bit
        // 1 as equal.
        EXPECT_EQ(a.value.varType(), b.value.varType()) << a.name.toStdString();
        // Null is accepted by its own check, so the test does not depend on sameValue finding two
        // Nulls equal; the types have been matched already.
        EXPECT_TRUE(PropertyBag::sameValue(a.value, b.value) || a.value.isNull()) << a.name.toStdString();
    }
    EXPECT_EQ(copy.Contents(), bag.Contents());
    EXPECT_TRUE(copy.ReadProperty("null").isNull());
    EXPECT_EQ(VBA::CStr(copy.ReadProperty("TEXT")), "Ligação \"x\"");
}

TEST(PropertyBag, BadContentsAreRefusedWholly) {
    PropertyBag good;
    good.WriteProperty("caption", QString("&Confirmar"));
    good.WriteProperty("font", Ui::FontValue(font("Arial", 8)));
    const QByteArray bytes = good.Contents();

    PropertyBag bag;
    bag.WriteProperty("kept", 1);
    // In order: no bytes, foreign text, an ending cut by three bytes, one byte too many, and a
    // changed first byte.
    const QByteArray bad[] = {
        QByteArray(), QByteArray("not a bag"), bytes.left(bytes.size() - 3), bytes + QByteArray("x"),
        QByteArray(bytes).replace(0, 1, "W"),
    };
    for (const QByteArray& b : bad) {
        EXPECT_VB_ERROR(bag.setContents(b), 321);
        EXPECT_EQ(names(bag), QStringList({"kept"}));   // nothing half-read
    }

    PropertyBag unsaveable;
    // An array is accepted when written; the type mismatch comes only when the bag is turned into
    // bytes.
    unsaveable.WriteProperty("list", Variant(VBA::VariantArray{Variant(1)}));
    EXPECT_VB_ERROR(unsaveable.Contents(), VBA::errTypeMismatch);
}

} // namespace
