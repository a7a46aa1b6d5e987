/*
 * Builds an Access database from a text file with one comma-separated entry per line.
 * Verificar_Ficheiros must run first, since it stores the paths the later steps use.
 * Criar_Estrutura then decodes each line into a record and applies it to an ADOX catalog, and
 * ValorPorDefeito runs the statements of an optional second file. A table is held in memory while
 * its fields and indexes are read, and is appended when the next table line or the end of the file
 * is reached. Field and index lines therefore belong to the table line above them.
 */
#include "CriarBaseDados.h"
#include "AtomicFile.h"
#include "Connection.h"
#include "ConnectionString.h"
#include "Services.h"
#include "Text1252.h"
#include "VbError.h"
#include <QFile>
#include <QFileInfo>
#include <functional>

namespace vex_Acess {

namespace {

const QString kAppTitle = QStringLiteral("criaAcess");
const QString kTitle = QStringLiteral("Criação da Base de dados");
const QString kCrLf = QStringLiteral("\r\n");

// Raises 9 when the field is missing, as a subscript out of range.
QString field(const QStringList& fields, qsizetype i)
{
    if (i >= fields.size()) VBA::Raise(9);
    return trimSpaces(fields[i]);
}

// A whole file as lines (Windows-1252; CR, LF or CR LF ends), refusing oversized files.
QStringList readTextLines(const QString& path)
{
    const QFileInfo fi(path);
    // The size is checked before reading, so an oversized file is refused without being loaded
    // into memory.
    if (VBA::isRegularFile(path) && fi.size() > CriarBaseDados::MaxFileSize)
        VBA::Raise(7, {}, QStringLiteral("Out of memory"));
    return VBA::Cp1252::readLines(path);
}

} // namespace

QString nativePath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

QString trimSpaces(const QString& s)
{
    // `a` and `b` enclose what is kept, with `b` one past the end. For "  ab " they stop at 2 and
    // 4, and a text of spaces alone ends with both equal and gives an empty string. Only the space
    // character is stripped; tabs stay.
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == u' ') ++a;
    while (b > a && s[b - 1] == u' ') --b;
    return s.mid(a, b - a);
}

bool isOrdinaryFile(const QString& path)
{
    const QString p = nativePath(path);
    // A name with * or ? would be a search pattern and not one file, so it counts as not there,
    // like an empty path.
    if (p.isEmpty() || p.contains(u'*') || p.contains(u'?')) return false;
    const QFileInfo fi(p);
    // Names that start with a dot are hidden files on Unix-like systems and do not count as
    // ordinary ones.
    return !fi.fileName().startsWith(u'.') && VBA::isRegularFile(p);
}

CriarBaseDados::~CriarBaseDados() = default;

QString CriarBaseDados::connectionString() const
{
    // The path comes from m_baseDados, so the string is usable only after Verificar_Ficheiros.
    // Creating the catalog and opening the connection both use it and thus reach the same file
    // with the same password.
    ADODB::ConnectionStringParts parts;
    parts.set(QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    parts.set(QStringLiteral("Jet OLEDB:Engine Type"), QStringLiteral("5"));
    parts.set(QStringLiteral("Data Source"), nativePath(m_baseDados));
    parts.set(QStringLiteral("Jet OLEDB:Database Password"), PassWord_BD);
    return parts.toString();
}

tpRegisto CriarBaseDados::Descodifica(const QString& texto)
{
    tpRegisto r;
    // Splitting an empty text would give one empty field. The empty list makes the first lookup
    // raise 9 instead.
    const QStringList f = texto.isEmpty() ? QStringList() : texto.split(u',');
    const QString kind = field(f, 0);
    // The keywords are compared in capitals, so the caller has to pass the line in upper case.
    // There is no quoting: a comma always separates, and a value cannot contain one.
    if (kind == u"TABELA") {
        r.tipoL = Tabela;
        r.Nome = field(f, 1);
    } else if (kind == u"CAMPO") {
        // All seven positions must be present even when they are blank.
        // "CAMPO,NOME,TEXTO,50,TRUE,," gives a required text field of size 50 without default or
        // description; with one comma less, the last lookup raises 9.
        r.tipoL = campo;
        r.Nome = field(f, 1);
        r.TipoCampo = field(f, 2);
        const QString size = field(f, 3);
        r.Tamanho = size.isEmpty() ? int16_t(0) : VBA::CInt(VBA::Variant(size));
        r.Obrigatorio = field(f, 4) == u"TRUE";
        r.PorDefeito = field(f, 5);
        r.Descrição = field(f, 6);
    } else if (kind == u"INDICEPRINCIPAL" || kind == u"INDICESECUNDARIO") {
        r.tipoL = kind == u"INDICEPRINCIPAL" ? IndicePrincipal : IndiceSecundario;
        r.Nome = field(f, 1);
        QString* cols[] = {&r.CamposIndice1, &r.CamposIndice2, &r.CamposIndice3, &r.CamposIndice4,
                           &r.CamposIndice5, &r.CamposIndice6, &r.CamposIndice7, &r.CamposIndice8};
        // The first five column positions are required, though they may be blank, and the last
        // three may be left out. An index on one column is thus written
        // "INDICEPRINCIPAL,PK,ID,,,,", which has exactly the seven fields needed.
        for (int i = 0; i < 5; ++i) *cols[i] = field(f, 2 + i);
        for (int i = 5; i < 8; ++i)
            if (f.size() > 2 + i) *cols[i] = field(f, 2 + i);
    } else {
        // An unknown keyword raises no error: after the message the record goes back with no field
        // filled in.
        Ui::MsgBox(QStringLiteral("erro na construção do ficheiro"), Ui::vbOKOnly, kAppTitle);
    }
    return r;
}

bool CriarBaseDados::Criar_Base_Dados()
{
    if (!Verificar_Ficheiros()) return false;
    if (!Criar_Estrutura()) return false;
    // The result is not used: having no file of default values does not make the creation fail.
    ValorPorDefeito();
    return true;
}

bool CriarBaseDados::Verificar_Ficheiros()
{
    try {
        const QString database = nativePath(trimSpaces(Nome_BD));
        // The answer is only remembered here, so that a missing schema file can still end the run
        // with the old database in place.
        bool replace = false;
        if (isOrdinaryFile(database)) {
            const int answer = Ui::MsgBox(QStringLiteral("A base de dados indicada já existe!") + kCrLf + QStringLiteral(" Deseja substitui-la ?"),
                                          Ui::vbYesNo | Ui::vbQuestion, kTitle);
            if (answer != Ui::vbYes) return false;
            replace = true;
        }
        if (!isOrdinaryFile(trimSpaces(Configuracao_BD))) {
            Ui::MsgBox(QStringLiteral("o ficheiro de configuração dados não existe!") + kCrLf +
                           QStringLiteral(" Não é possivel criar a base de dados !"),
                       Ui::vbOKOnly | Ui::vbCritical, kTitle);
            return false;
        }
        // The old database goes only once the schema is known to be there.
        if (replace && !QFile::remove(database)) VBA::Raise(75);
        // The paths are stored only after every check has passed; the later steps read these
        // members and not the public properties.
        m_baseDados = Nome_BD;
        m_configuracao = Configuracao_BD;
        return true;
    } catch (const VBA::Error& e) {
        Ui::MsgBox(QString::number(e.Number()) + kCrLf + e.Description(), Ui::vbOKOnly | Ui::vbCritical,
                   QStringLiteral("Criação de Bases de Dados"));
        return false;
    }
}

bool CriarBaseDados::Criar_Estrutura()
{
    // The steps' error box shows this text, so it is updated for each line before the line is
    // decoded. It is still empty while the catalog is created.
    QString lastLine;
    // A step gives false for Ignore as well as for Abort, and only this flag tells them apart.
    // That is why the callers test for a failed step together with `aborted`.
    bool aborted = false;
    // Runs one step; a failure asks Abort, Retry or Ignore. False when the user aborted.
    auto step = [&](const std::function<void()>& f) {
        // Retry runs the whole function again, as often as the user asks, so each step is kept to
        // one small action that can be repeated.
        for (;;) {
            try {
                f();
                return true;
            } catch (const VBA::Error& e) {
                const int answer = Ui::MsgBox(lastLine + kCrLf + QStringLiteral("    Error No. ") + QString::number(e.Number()) + u' ' +
                                                  kCrLf + e.Description(),
                                              Ui::vbAbortRetryIgnore | Ui::vbCritical, QStringLiteral("Code Gen Error"));
                if (answer == Ui::vbRetry) continue;
                if (answer == Ui::vbIgnore) return false;
                aborted = true;
                return false;
            }
        }
    };

    auto catalog = ADOX::Catalog::create();
    bool created = false;
    step([&] {
        catalog->Create(connectionString());
        created = true;
    });
    // Ignore does not help here: without a catalog nothing can be added, so the flag decides and
    // not the step's result.
    if (!created) return false;

    QStringList lines;
    if (!step([&] { lines = readTextLines(nativePath(m_configuracao)); }) && aborted) return false;

    auto table = ADOX::Table::create();
    // The first table line has no finished table before it, so nothing may be appended at that
    // point.
    bool firstTable = true;
    for (const QString& raw : std::as_const(lines)) {
        // The whole line is put in capitals, which also changes names, default values and
        // descriptions, not just the keywords.
        const QString line = trimSpaces(raw.toUpper());
        lastLine = line;
        if (line.isEmpty() || line.startsWith(u'\'')) continue;
        tpRegisto r;
        if (!step([&] { r = Descodifica(line); })) {
            if (aborted) return false;
            // With Ignore, a line that cannot be decoded is left out and the work goes on with the
            // next one.
            continue;
        }
        switch (r.tipoL) {
        case Tabela:
            // A new table line is the sign that the previous table is complete, so that one is
            // appended before `table` is replaced.
            if (!firstTable && !step([&] { catalog->Tables().Append(table); }) && aborted) return false;
            table = ADOX::Table::create();
            // The catalog has to be set before any field is added, because ADOX offers provider
            // properties such as AutoIncrement only on objects that have a parent catalog.
            table->setParentCatalog(catalog);
            table->Name = r.Nome;
            firstTable = false;
            break;
        case campo: {
            // The flags say which properties are set for a type after its column exists. `text`
            // decides whether the size from the line is passed on; other types get 0.
            struct Kind {
                ADODB::DataTypeEnum type;
                bool text, defaults, nullable, zeroLength, autoNumber;
            };
            const QString& w = r.TipoCampo;
            Kind k;
            if (w == u"TEXTO") k = {ADODB::adVarWChar, true, true, true, true, false};
            else if (w == u"DATA") k = {ADODB::adDate, false, true, true, false, false};
            else if (w == u"INTEIROLONGO" || w == u"LONGO" || w == u"LONG" || w == u"INTEIRO")
                k = {ADODB::adInteger, false, true, true, false, false};
            else if (w == u"AUTO" || w == u"AUTONUMBER") k = {ADODB::adInteger, false, false, true, false, true};
            else if (w == u"DINHEIRO") k = {ADODB::adCurrency, false, true, true, false, false};
            else if (w == u"IMAGEM") k = {ADODB::adLongVarBinary, false, false, true, true, false};
            else if (w == u"MEMO") k = {ADODB::adLongVarWChar, false, false, true, true, false};
            else if (w == u"LOGICO") k = {ADODB::adBoolean, false, false, false, false, false};
            else if (w == u"NUMERO" || w == u"SINGLE") k = {ADODB::adSingle, false, true, true, false, false};
            else {
                Ui::MsgBox(QStringLiteral("Não existe o tipo") + w, Ui::vbOKOnly, kAppTitle);
                // This leaves the switch, so a field of unknown type is skipped and the rest of
                // the table is still built.
                break;
            }
            auto setProperty = [&](const QString& name, const VBA::Variant& value) {
                // True also covers a failure the user chose to ignore; false means Abort. The
                // column is looked up by name, so it must have been appended before.
                return step([&] { table->Columns().Item(r.Nome)->Properties(name).Value = value; }) || !aborted;
            };
            if (!step([&] { table->Columns().Append(r.Nome, k.type, k.text ? r.Tamanho : 0); }) && aborted) return false;
            if (!r.Descrição.isEmpty() && !setProperty(QStringLiteral("Description"), VBA::Variant(r.Descrição))) return false;
            if (k.defaults && !r.PorDefeito.isEmpty() && !setProperty(QStringLiteral("Default"), VBA::Variant(r.PorDefeito))) return false;
            // A required field gives false here, and an automatic number is never nullable,
            // whatever its line says.
            if (k.nullable && !setProperty(QStringLiteral("Nullable"), VBA::Variant(k.autoNumber ? false : !r.Obrigatorio))) return false;
            if (k.zeroLength && !setProperty(QStringLiteral("Jet OLEDB:Allow Zero Length"), VBA::Variant(!r.Obrigatorio))) return false;
            if (k.autoNumber && !setProperty(QStringLiteral("AutoIncrement"), VBA::Variant(true))) return false;
            break;
        }
        case IndicePrincipal:
        case IndiceSecundario: {
            auto index = ADOX::Index::create();
            index->Name = r.Nome;
            if (r.tipoL == IndicePrincipal) {
                index->PrimaryKey = true;
                index->Unique = true;
            } else {
                // A secondary index accepts repeated values and nulls, while the primary key above
                // accepts no duplicates.
                index->Unique = false;
                index->IndexNulls = ADOX::adIndexNullsAllow;
            }
            // The first column is appended even when blank, so an index line without columns goes
            // to ADOX as it is. The other seven are skipped when blank.
            if (!step([&] { index->Columns().Append(r.CamposIndice1); }) && aborted) return false;
            for (const QString* c : {&r.CamposIndice2, &r.CamposIndice3, &r.CamposIndice4, &r.CamposIndice5,
                                     &r.CamposIndice6, &r.CamposIndice7, &r.CamposIndice8})
                if (!trimSpaces(*c).isEmpty() && !step([&] { index->Columns().Append(*c); }) && aborted) return false;
            // The index gets its columns first and is then added to the table in memory; it
            // reaches the database together with that table.
            if (!step([&] { table->Indexes().Append(index); }) && aborted) return false;
            break;
        }
        }
    }
    // No further table line follows the last table, so it has to be appended here.
    if (!step([&] { catalog->Tables().Append(table); }) && aborted) return false;
    return true;
}

bool CriarBaseDados::ValorPorDefeito()
{
    const QString path = nativePath(m_porDefeito);
    // A blank path or a missing file ends the step with false before any connection is opened.
    if (trimSpaces(m_porDefeito).isEmpty() || !isOrdinaryFile(path)) return false;
    m_connection = ADODB::Connection::create();
    m_connection->Open(connectionString());
    try {
        // Each line that is not blank is executed as one complete statement, so a statement cannot
        // run over several lines.
        for (const QString& line : readTextLines(path))
            if (!trimSpaces(line).isEmpty()) m_connection->Execute(line, nullptr, ADODB::adCmdText | ADODB::adExecuteNoRecords);
    } catch (...) {
        // The connection is closed before the error goes on. Criar_Base_Dados does not catch it
        // either, so it reaches that method's caller.
        m_connection->Close();
        throw;
    }
    m_connection->Close();
    return true;
}

} // namespace vex_Acess
