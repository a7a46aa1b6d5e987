#pragma once
// The report-template catalogue of one application (table vex_Modelos_Mapas): the template of a
// report, the grid window that edits the templates, and the reports of the shared list file
// "ModelosMapas.TXT" that the table lacks.
#include "Recordset.h"
#include "Variant.h"
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace VeltrixDataAccess { class CDataAccess; }

namespace vex_geral {

class ModelosMapas : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::shared_ptr<QObject> DataAccess READ dataAccessObject WRITE setDataAccessObject)
    Q_PROPERTY(int Aplicacao READ Aplicacao WRITE setAplicacao)
public:
    explicit ModelosMapas(QObject* parent = nullptr) : QObject(parent) {}

    std::shared_ptr<VeltrixDataAccess::CDataAccess> DataAccess() const { return m_dataAccess; }
    void setDataAccess(std::shared_ptr<VeltrixDataAccess::CDataAccess> db) { m_dataAccess = std::move(db); }
    // The same, by name: a CDataAccess object (13 for another class), or Nothing.
    std::shared_ptr<QObject> dataAccessObject() const;
    void setDataAccessObject(const std::shared_ptr<QObject>& db);
    int32_t Aplicacao() const { return m_aplicacao; }
    void setAplicacao(int32_t aplicacao) { m_aplicacao = aplicacao; }

    // The grid window "Modelos dos Mapas"; errors are shown, never raised.
    Q_INVOKABLE void Editar();
    // Adds the application's reports of the list file that the table lacks; errors are shown.
    Q_INVOKABLE void Compatibilizar();
    // The template of report iMapaId ("" when none); errors are raised ("...::Modelo").
    Q_INVOKABLE QString Modelo(const VBA::Variant& iMapaId);

    // The folder of the list file: the common program-files folder and "Veltrix".
    static QString PastaModelos();
    // The list file as an in-memory recordset (Aplic, Mapa, NomeMapa, ModeloMapa); an empty one
    // when the file is missing, nullptr after the error box when it cannot be read.
    static ADODB::RecordsetPtr LerModelosTxt(const QString& path);

private:
    ADODB::RecordsetPtr Mapas();

    std::shared_ptr<VeltrixDataAccess::CDataAccess> m_dataAccess;
    int32_t m_aplicacao = 0;
};

// One line of the list file.
struct ModeloTxt {
    int32_t Aplic = 0;
    int32_t Mapa = 0;
    QString NomeMapa;
};

// The lines of a list file's text (CR LF, LF or CR ends; a final line end adds no line). A line
// with fewer than three comma-separated fields raises error 9.
QList<ModeloTxt> LerLinhasModelos(const QString& text);

// The largest list file read (bytes).
inline constexpr qint64 MaxModelosTxt = 4 * 1024 * 1024;

} // namespace vex_geral
