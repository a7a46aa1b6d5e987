// Creation by registered name and late-bound calls: names without regard to case, the runtime's
// conversions on the way in and out, by-reference arguments written back, and the errors a
// late-bound caller sees (429, 91, 424, 438, 450, 383, 13, the member's own).
#include "LateBound.h"
#include "Registry.h"
#include "VbError.h"
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Target object for the late-bound tests. Its properties cover the conversions (text, number,
// Boolean, Variant, Currency), and Versao has a READ and no write side, so setting it has to raise
// 383.
class Sample : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Nome MEMBER m_nome)
    Q_PROPERTY(int Vias MEMBER m_vias)
    Q_PROPERTY(bool Activo MEMBER m_activo)
    Q_PROPERTY(VBA::Variant Valor MEMBER m_valor)
    Q_PROPERTY(VBA::Currency Preco MEMBER m_preco)
    Q_PROPERTY(int Versao READ versao)
public:
    QString m_nome;
    int m_vias = 1;
    bool m_activo = false;
    VBA::Variant m_valor;
    VBA::Currency m_preco;
    int versao() const { return 10; }

    // The default for b makes moc list a one-argument form as well, so Soma(1) gives 1 + 2 = 3.
    // Because b is a short, an argument of 40000 exceeds 32767 and raises 6 before the body runs.
    Q_INVOKABLE int Soma(int a, short b = 2) { return a + b; }
    // b is a Variant parameter, so it arrives unconverted and CStr runs here, giving 2.5 as "2,5"
    // in the test.
    Q_INVOKABLE QString Junta(const QString& a, const VBA::Variant& b) { return a + VBA::CStr(b); }
    // One by-reference parameter of each kind: a number, a text and a Variant. All three are
    // changed so that the test can see each one written back.
    Q_INVOKABLE void Dobra(int& n, QString& texto, VBA::Variant& livre) {
        n *= 2;
        texto += texto;
        livre = VBA::Variant::Null();
    }
    // The number lies outside the runtime's own errors, so the test can tell that the member's
    // error came through unchanged.
    Q_INVOKABLE void Falha() { VBA::Raise(20001, QStringLiteral("Sample"), QStringLiteral("recusado")); }
    // Returns a pointer it does not own; a null m_child has to reach the caller as Nothing.
    Q_INVOKABLE Sample* Filho() { return m_child; }
    // An argument of Nothing arrives as a null pointer, which is answered with text so that the
    // test can observe it.
    Q_INVOKABLE QString NomeDe(Sample* outro) { return outro ? outro->m_nome : QStringLiteral("Nothing"); }
    // Setter half of the indexed property Campos: the index comes first and the value last, the
    // order in which LateBound::Set passes them.
    Q_INVOKABLE void setCampos(int i, const QString& v) { m_campos[i] = v; }
    // value() returns an empty text for an index that was not set, and does not insert an entry
    // for it.
    Q_INVOKABLE QString Campos(int i) { return m_campos.value(i); }
    Sample* m_child = nullptr;
    QMap<int, QString> m_campos;
};

class Other : public QObject {
    Q_OBJECT
};

// Runs f and returns the VBA::Error it threw. When nothing is thrown the result carries number 0,
// so a test expecting an error number fails on the comparison instead of passing unnoticed.
// Exceptions of other types go through to the test framework.
VBA::Error raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const VBA::Error& e) {
        return e;
    }
    return VBA::Error(0, {}, {});
}

// Registers with one spelling and looks up with others, which works because the key is
// case-folded. The name list still shows the spelling used at registration.
TEST(Registry, CreatesByNameWithoutRegardToCase) {
    Registry::Register(QStringLiteral("Teste.Sample"), [] { return new Sample; });
    auto o = Registry::CreateObject(QStringLiteral("TESTE.sample"));
    ASSERT_NE(qobject_cast<Sample*>(o.get()), nullptr);
    EXPECT_TRUE(Registry::IsRegistered(QStringLiteral("teste.SAMPLE")));
    EXPECT_TRUE(Registry::RegisteredNames().contains(QStringLiteral("Teste.Sample")));
    EXPECT_NE(Registry::CreateObjectAs<Sample>(QStringLiteral("Teste.Sample")), nullptr);
    // The factory succeeds here; it is the cast from Sample to Other that fails, hence 13 and not
    // 429.
    EXPECT_EQ(raised([] { Registry::CreateObjectAs<Other>(QStringLiteral("Teste.Sample")); }).Number(), 13);
    // The registry table is shared by the whole process, so each test removes the names it added.
    // The second removal finds nothing and returns false.
    EXPECT_TRUE(Registry::Unregister(QStringLiteral("Teste.Sample")));
    EXPECT_FALSE(Registry::Unregister(QStringLiteral("Teste.Sample")));
}

TEST(Registry, MissingOrFailingClassesRaise429) {
    // The return type is spelled out because a body that only raises would deduce void, which does
    // not fit a Factory returning QObject*.
    Registry::Register(QStringLiteral("Teste.Throws"), []() -> QObject* { VBA::Raise(70, {}, QStringLiteral("sem acesso")); });
    Registry::Register(QStringLiteral("Teste.Null"), []() -> QObject* { return nullptr; });
    for (const char* name : {"Teste.Unknown", "Teste.Throws", "Teste.Null", ""}) {
        VBA::Error e = raised([&] { Registry::CreateObject(QString::fromLatin1(name)); });
        EXPECT_EQ(e.Number(), 429) << name;
        // Compares the start of the text alone, since a factory that throws has its own
        // description added after the standard one and a colon.
        EXPECT_TRUE(e.Description().startsWith(QStringLiteral("ActiveX component can't create object"))) << name;
    }
    EXPECT_TRUE(raised([] { Registry::CreateObject(QStringLiteral("Teste.Throws")); }).Description().contains(QStringLiteral("sem acesso")));
    Registry::Unregister(QStringLiteral("Teste.Throws"));
    Registry::Unregister(QStringLiteral("Teste.Null"));
}

// Checks both outcomes of the deleter that CreateObject installs: an object with a Qt parent is
// left to that parent, and one without is deleted when the last pointer goes.
TEST(Registry, AnObjectGivenToAParentBelongsToIt) {
    Registry::Register(QStringLiteral("Teste.Sample"), [] { return new Sample; });
    // A QPointer turns null when its object is destroyed, so it can report the deletion without
    // touching freed memory.
    QPointer<QObject> kept;
    {
        QObject parent;
        {
            auto o = Registry::CreateObject(QStringLiteral("Teste.Sample"));
            o->setParent(&parent);
            kept = o.get();
        }
        EXPECT_FALSE(kept.isNull());   // the pointer let go; the parent still has it
    }
    // The parent has left its scope by now and deleted its child.
    EXPECT_TRUE(kept.isNull());
    QPointer<QObject> alone;
    {
        auto o = Registry::CreateObject(QStringLiteral("Teste.Sample"));
        alone = o.get();
    }
    EXPECT_TRUE(alone.isNull());
    Registry::Unregister(QStringLiteral("Teste.Sample"));
}

// Sets go in as loosely typed values and the members are then read directly, so a wrong conversion
// on the way in cannot be hidden by a matching one on the way out.
TEST(LateBound, PropertiesConvertByTheRuntimesRules) {
    Sample s;
    LateBound::Set(&s, QStringLiteral("nome"), QStringLiteral("Mapa"));
    LateBound::Set(&s, QStringLiteral("VIAS"), QStringLiteral("3"));
    // The runtime's True is -1; any nonzero number converts to true.
    LateBound::Set(&s, QStringLiteral("Activo"), -1);
    LateBound::Set(&s, QStringLiteral("Valor"), VBA::Variant::Null());
    LateBound::Set(&s, QStringLiteral("Preco"), 2.5);
    EXPECT_EQ(s.m_nome, QStringLiteral("Mapa"));
    EXPECT_EQ(s.m_vias, 3);
    EXPECT_TRUE(s.m_activo);
    EXPECT_TRUE(s.m_valor.isNull());
    EXPECT_EQ(LateBound::Get(&s, QStringLiteral("Nome")), VBA::Variant(QStringLiteral("Mapa")));
    EXPECT_EQ(LateBound::Get(&s, QStringLiteral("vias")), VBA::Variant(3));
    EXPECT_TRUE(LateBound::Get(&s, QStringLiteral("Valor")).isNull());
    // The property is a Currency, so the expected value is built with CCur rather than compared
    // with the Double that was set.
    EXPECT_EQ(LateBound::Get(&s, QStringLiteral("Preco")), VBA::Variant(VBA::CCur(2.5)));
    EXPECT_EQ(LateBound::Get(&s, QStringLiteral("Versao")), VBA::Variant(10));
}

TEST(LateBound, MethodsTakeArgumentsAndWriteBackByReference) {
    Sample s;
    // The text "4" is converted to the short parameter: 1 + 4 = 5.
    EXPECT_EQ(LateBound::Call(&s, QStringLiteral("soma"), {1, QStringLiteral("4")}), VBA::Variant(5));
    EXPECT_EQ(LateBound::Call(&s, QStringLiteral("Soma"), {1}), VBA::Variant(3));   // optional argument left out
    EXPECT_EQ(LateBound::Call(&s, QStringLiteral("Junta"), {QStringLiteral("a"), 2.5}), VBA::Variant(QStringLiteral("a2,5")));

    // By-reference results need a named array, because the overload taking a braced list gives the
    // caller nothing to read back. The Integer 21 binds to an int& and returns as 42, and the 7
    // passed for the Variant parameter is replaced by Null.
    VBA::VariantArray args{VBA::Variant(int16_t(21)), VBA::Variant(QStringLiteral("ab")), VBA::Variant(7)};
    EXPECT_TRUE(LateBound::Call(&s, QStringLiteral("Dobra"), args).isEmpty());
    EXPECT_EQ(args[0], VBA::Variant(42));
    EXPECT_EQ(args[1], VBA::Variant(QStringLiteral("abab")));
    EXPECT_TRUE(args[2].isNull());

    // A parameterised property: obj.Campos(2) = "x" through setCampos.
    LateBound::Set(&s, QStringLiteral("Campos"), QStringLiteral("x"), {2});
    // Reading with an index reaches the one-argument method Campos, the counterpart of setCampos.
    EXPECT_EQ(LateBound::Get(&s, QStringLiteral("Campos"), {2}), VBA::Variant(QStringLiteral("x")));
}

TEST(LateBound, ObjectsGoInAndOut) {
    // The order matters: child is destroyed first and detaches itself from s. Declared the other
    // way round, s would try to delete a child that lives on the stack.
    Sample s, child;
    child.m_nome = QStringLiteral("filho");
    child.setObjectName(QStringLiteral("Visu_10"));
    child.setParent(&s);
    s.m_child = &child;
    VBA::Variant got = LateBound::Call(&s, QStringLiteral("Filho"));
    EXPECT_EQ(LateBound::ObjectOf(got), &child);
    EXPECT_EQ(LateBound::Call(&s, QStringLiteral("NomeDe"), {got}), VBA::Variant(QStringLiteral("filho")));
    EXPECT_EQ(LateBound::Call(&s, QStringLiteral("NomeDe"), {VBA::Variant::Nothing()}), VBA::Variant(QStringLiteral("Nothing")));
    EXPECT_EQ(LateBound::ObjectOf(LateBound::Get(&s, QStringLiteral("visu_10"))), &child);   // a child by its name
    Other other;
    // Other has a meta-object of its own and does not derive from Sample, so the argument does not
    // convert to Sample*.
    EXPECT_EQ(raised([&] { LateBound::Call(&s, QStringLiteral("NomeDe"), {LateBound::Wrap(&other)}); }).Number(), 13);
    EXPECT_EQ(raised([&] { LateBound::ObjectOf(VBA::Variant(1)); }).Number(), 424);
    s.m_child = nullptr;
    EXPECT_EQ(LateBound::ObjectOf(LateBound::Call(&s, QStringLiteral("Filho"))), nullptr);
}

// One row per kind of failure, each with the number the caller must see. Soma accepts one or two
// arguments, so three raise 450, while a name that does not exist raises 438.
TEST(LateBound, ErrorsAsALateBoundCallerSeesThem) {
    Sample s;
    struct Case { const char* what; std::function<void()> call; long number; };
    const Case cases[] = {
        {"Nothing", [] { LateBound::Get(nullptr, QStringLiteral("Nome")); }, 91},
        {"Nothing set", [] { LateBound::Set(nullptr, QStringLiteral("Nome"), 1); }, 91},
        {"no member", [&] { LateBound::Call(&s, QStringLiteral("Imprime")); }, 438},
        {"no property", [&] { LateBound::Set(&s, QStringLiteral("Papel"), 1); }, 438},
        {"argument count", [&] { LateBound::Call(&s, QStringLiteral("Soma"), {1, 2, 3}); }, 450},
        {"read-only", [&] { LateBound::Set(&s, QStringLiteral("Versao"), 8); }, 383},
        {"mismatch", [&] { LateBound::Set(&s, QStringLiteral("Vias"), QStringLiteral("abc")); }, 13},
        {"overflow", [&] { LateBound::Call(&s, QStringLiteral("Soma"), {1, 40000}); }, 6},
        {"null", [&] { LateBound::Set(&s, QStringLiteral("Nome"), VBA::Variant::Null()); }, 94},
        {"member's own", [&] { LateBound::Call(&s, QStringLiteral("Falha")); }, 20001},
    };
    // The row's label is printed on failure, since the loop would otherwise not show which case
    // broke.
    for (const Case& c : cases) EXPECT_EQ(raised(c.call).Number(), c.number) << c.what;
    EXPECT_EQ(raised([&] { LateBound::Call(&s, QStringLiteral("Falha")); }).Description(), QStringLiteral("recusado"));
    EXPECT_TRUE(LateBound::HasMember(&s, QStringLiteral("junta")));
    EXPECT_FALSE(LateBound::HasMember(&s, QStringLiteral("Imprime")));
}

} // namespace

#include "RegistryTest.moc"
