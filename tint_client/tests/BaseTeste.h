#pragma once
// Formula databases for the tests: the schema of the sample database (its CREATE statements)
// and the rows a test gives, in a temporary folder laid out as the program expects it
// (<pasta>/dados/Dados.Morvela), made as the build makes the sample database.
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace VeltrixDataAccess { class CDataAccess; }

class BaseTeste {
public:
    // `linhas`: SQL statements run after the schema. With `esquema` false only `linhas` are run.
    explicit BaseTeste(const QString& linhas, bool esquema = true);
    QString pasta() const { return m_dir.path(); }
    QString ficheiro() const;
    // A data-access object opened on the database as the program opens it.
    std::shared_ptr<VeltrixDataAccess::CDataAccess> abrir() const;

    // The sample database's SQL text and its schema part.
    static QString sqlDaAmostra();
    static QString esquema();

private:
    QTemporaryDir m_dir;
};
