#pragma once
// What the report runners' error boxes say, built in one place: the line end of their texts,
// the "[Erro nº N]" box, and the masking of database passwords in the errors they show.
//
// A password is masked ("****") where it stands as a value, never as letters inside other
// words: the value of every PWD or Password key ("Database Password" included) of a connection
// string quoted in the text, whatever that value is, and each given password written as a
// quoted value ('...', "..." or {...}). A password of any length masks only itself there.
#include <QString>
#include <QStringList>

namespace ReportRunner {

// The line end of box texts.
inline const QString CrLf = QStringLiteral("\r\n");

// `inicio`, a line break, "[Erro nº " `numero` "]", two line breaks and `descricao`.
QString caixaDeErro(const QString& inicio, long numero, const QString& descricao);

// `texto` with the passwords masked (see above). Empty passwords are ignored.
QString semPassword(const QString& texto, const QStringList& passwords);

} // namespace ReportRunner
