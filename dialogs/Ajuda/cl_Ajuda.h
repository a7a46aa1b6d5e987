#pragma once
// The help library's public class: shows a rich-text help file in its own window, whose saving
// the caller can guard with a password (compared without regard to case; never shown or logged).
// Mostra_Ajuda returns at once; each call opens a further window. A missing file opens an empty
// window; a file that is no rich text raises 321 and leaves no window.
#include <QObject>
#include <QString>

namespace Ajuda {

class cl_Ajuda : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Precisa_Password MEMBER Precisa_Password)
    Q_PROPERTY(QString password MEMBER password)
public:
    explicit cl_Ajuda(QObject* parent = nullptr) : QObject(parent) {}

    bool Precisa_Password = false;
    QString password;

    Q_INVOKABLE void Mostra_Ajuda(const QString& Ficheiro);
};

} // namespace Ajuda
