/*
 * Looks up, edits and completes the map models that a database table holds for one application.
 * Lookup, editing and completion each start from a fresh recordset of that application's rows, so
 * the data-access object and the application number must be set beforehand. Completion also loads
 * a comma-separated text file into an in-memory recordset and adds the rows the table lacks.
 * Lookup raises its errors to the caller, whereas editing and completion show them in a message
 * box.
 */
#include "ModelosMapas.h"
#include "CDataAccess.h"
#include "DataAccessArg.h"
#include "Services.h"
#include "ShellFolders.h"
#include "Text1252.h"
#include "VbError.h"
#include "frmViewMapas.h"
#include <QFileInfo>

namespace vex_geral {

namespace {

const QString kModelosSource = QStringLiteral("Modelos de Mapas");
const QString kFicheiro = QStringLiteral("ModelosMapas.TXT");

// "Erro:" and the number as Str writes it (a blank in place of the sign when not negative).
QString erro(const VBA::Error& e) {
    return QStringLiteral("Erro:") + (e.Number() >= 0 ? QStringLiteral(" ") : QString()) + QString::number(e.Number()) +
           QStringLiteral("\r\n") + e.Description();
}

// Runs f and replaces the source of a VBA error with the failing member's name, keeping number and
// description. When calls nest, the outermost name wins: an error in Mapas called from Modelo ends
// up as "Modelos de Mapas::Modelo".
template <class F> void reraise(const QString& where, F&& f) {
    try {
        f();
    } catch (const VBA::Error& e) {
        throw VBA::Error(e.Number(), kModelosSource + where, e.Description());
    }
}

} // namespace

// Fields are split at every comma with no quoting, so "1, 20,Invoice,x" gives Aplic 1, Mapa 20 and
// NomeMapa "Invoice", and the rest is ignored. The numbers are trimmed, the name is not. A line
// with fewer than three fields, an empty one included, raises an error and no list is returned.
QList<ModeloTxt> LerLinhasModelos(const QString& text) {
    QList<ModeloTxt> out;
    for (const QString& linha : VBA::Cp1252::splitLines(text)) {
        const QStringList campos = linha.split(u',');
        if (campos.size() < 3) VBA::Raise(VBA::errSubscriptOutOfRange, kModelosSource);
        ModeloTxt m;
        m.Aplic = VBA::CLng(VBA::Val(campos[0].trimmed()));
        m.Mapa = VBA::CLng(VBA::Val(campos[1].trimmed()));
        m.NomeMapa = campos[2];
        out << m;
    }
    return out;
}

// Each call runs the query again and returns a new recordset, which the caller closes. Optimistic
// locking is requested because Compatibilizar writes through the same recordset.
ADODB::RecordsetPtr ModelosMapas::Mapas() {
    ADODB::RecordsetPtr rs;
    reraise(QStringLiteral("::Get Mapas"), [&] {
        if (!m_dataAccess) VBA::Raise(VBA::errObjectVariableNotSet, kModelosSource);
        const QString sql = QStringLiteral("        SELECT      Aplic, Mapa, NomeMapa, ModeloMapa ") +
                            QStringLiteral(" FROM        vex_Modelos_Mapas ") + QStringLiteral(" WHERE       (aplic =") +
                            QString::number(m_aplicacao) + QStringLiteral(") ") +
                            QStringLiteral(" ORDER BY    Aplic, Mapa ");
        m_dataAccess->GetConnectedRecordset(sql, rs, VeltrixDataAccess::LT_Optimistic, VeltrixDataAccess::QO_UseDefault);
    });
    return rs;
}

std::shared_ptr<QObject> ModelosMapas::dataAccessObject() const { return objectOf(m_dataAccess); }

// An object of the wrong class raises before the assignment, so the previous connection stays in
// place; a null object clears it.
void ModelosMapas::setDataAccessObject(const std::shared_ptr<QObject>& db) { m_dataAccess = dataAccessOf(db, kModelosSource); }

QString ModelosMapas::Modelo(const VBA::Variant& iMapaId) {
    QString result;
    reraise(QStringLiteral("::Modelo"), [&] {
        ADODB::RecordsetPtr rs = Mapas();
        // The query already limits Aplic, so it is the Mapa condition that narrows the rows here.
        // CLng turns the id into a number before it enters the filter text.
        rs->setFilter(QStringLiteral("Aplic = %1 AND Mapa = %2").arg(m_aplicacao).arg(VBA::CLng(iMapaId)));
        if (!rs->EOF_()) {
            const VBA::Variant v = rs->value(QStringLiteral("ModeloMapa"));
            // A row with a null ModeloMapa gives the same empty string as a missing row.
            if (!v.isNull()) result = VBA::CStr(v);
        }
        rs->setFilter(QString());
        rs->Close();
    });
    return result;
}

// Errors end here in a message box, so the caller cannot tell a failed edit from a finished one.
void ModelosMapas::Editar() {
    try {
        frmViewMapas f;
        ADODB::RecordsetPtr rs = Mapas();
        f.MostraModelos(rs);
        // The window works on this same recordset, so its state is checked before closing.
        if (rs->State() == ADODB::adStateOpen) rs->Close();
    } catch (const VBA::Error& e) {
        Ui::MsgBox(erro(e), Ui::vbOKOnly, QStringLiteral("Editar Modelos de Mapas"));
    }
}

// When the folder lookup raises an error, the prefix stays empty and the result is "/Veltrix".
QString ModelosMapas::PastaModelos() {
    QString pasta;
    try {
        pasta = ShellFolders().GetSpecialFolderPath(ShellFolders::CSIDL_PROGRAM_FILES_COMMON);
    } catch (const VBA::Error&) {
    }
    return pasta + QStringLiteral("/Veltrix");
}

// The two results without rows differ: a missing file gives an open, empty recordset, while an
// error is shown to the user and gives nullptr. Callers must test the pointer before using it.
ADODB::RecordsetPtr ModelosMapas::LerModelosTxt(const QString& path) {
    try {
        auto lista = ADODB::Recordset::create();
        lista->Fields()->Append(QStringLiteral("Aplic"), ADODB::adInteger);
        lista->Fields()->Append(QStringLiteral("Mapa"), ADODB::adInteger);
        lista->Fields()->Append(QStringLiteral("NomeMapa"), ADODB::adVarChar, 50);
        // Part of the list's layout, but the text file has no value for it and the loop below
        // leaves it unset.
        lista->Fields()->Append(QStringLiteral("ModeloMapa"), ADODB::adVarChar, 20);
        lista->Open();
        const QFileInfo info(path);
        if (!info.exists()) return lista;
        // The size is checked before reading, so an oversized file is never loaded into memory.
        if (info.size() > MaxModelosTxt) VBA::Raise(VBA::errOutOfMemory, kModelosSource);
        // The whole text is parsed before the first AddNew, so one malformed line means that no
        // line is taken.
        for (const ModeloTxt& m : LerLinhasModelos(VBA::Cp1252::readText(path))) {
            lista->AddNew();
            lista->setValue(QStringLiteral("Aplic"), m.Aplic);
            lista->setValue(QStringLiteral("Mapa"), m.Mapa);
            lista->setValue(QStringLiteral("NomeMapa"), m.NomeMapa);
            lista->Update();
        }
        return lista;
    } catch (const VBA::Error& e) {
        Ui::MsgBox(erro(e) + QStringLiteral("\r\nAo ler ") + path + QStringLiteral("."), Ui::vbOKOnly | Ui::vbExclamation,
                   QStringLiteral("Compatibilizar Modelos de Mapas"));
        return nullptr;
    }
}

// Adds the text file's missing maps to the table. Existing rows keep their name and model, so
// models already chosen survive repeated runs.
void ModelosMapas::Compatibilizar() {
    try {
        const QString path = PastaModelos() + u'/' + kFicheiro;
        ADODB::RecordsetPtr rs = Mapas();
        ADODB::RecordsetPtr lista = LerModelosTxt(path);
        // The pointer test must come first, as a failed read gives nullptr. That failure has
        // already been reported, so both cases just close the table's recordset and leave.
        if (!lista || lista->RecordCount() == 0) {
            rs->Close();
            return;
        }
        for (lista->MoveFirst(); !lista->EOF_(); lista->MoveNext()) {
            const int32_t aplic = VBA::CLng(lista->value(QStringLiteral("Aplic")));
            const int32_t mapa = VBA::CLng(lista->value(QStringLiteral("Mapa")));
            // Other applications' lines are theirs to add.
            if (aplic != m_aplicacao) continue;
            // Narrows the table's rows to this one map, so that EOF tells whether it is missing.
            rs->setFilter(QStringLiteral("Aplic = %1 AND Mapa = %2").arg(aplic).arg(mapa));
            if (!rs->EOF_()) {
                // Mapa is written back with its own value; no other field of an existing row is
                // touched.
                rs->setValue(QStringLiteral("Mapa"), rs->value(QStringLiteral("Mapa")));
            } else {
                // ModeloMapa is not set for a new row; Modelo returns an empty string for it as
                // long as the field is null.
                rs->AddNew();
                rs->setValue(QStringLiteral("Aplic"), aplic);
                rs->setValue(QStringLiteral("Mapa"), mapa);
                rs->setValue(QStringLiteral("NomeMapa"), lista->value(QStringLiteral("NomeMapa")));
            }
            rs->Update();
            // Lifts the filter so that the next line starts from all the application's rows, and
            // so that none is in force at UpdateBatch.
            rs->setFilter(QString());
        }
        rs->UpdateBatch(ADODB::adAffectAllChapters);
        rs->Close();
    } catch (const VBA::Error& e) {
        Ui::MsgBox(erro(e), Ui::vbOKOnly, QStringLiteral("Compatibilizar Modelos de Mapas"));
    }
}

} // namespace vex_geral
