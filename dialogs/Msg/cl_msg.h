#pragma once
// The message library's public class: a timed balloon pointing at a control, and a sliding alert.
//
// vex_balao: the balloon points at the bottom middle of `ObjectId`, which is a widget (its handle
// and its width in twips) or an object with "HWND" and "Width" properties (a handle of
// platform/win and a width in twips). Anything else raises 438 and shows nothing. `icon` 1 to 7
// picks the picture (error, question, exclamation, information, people, keys, magnifier); any
// other value shows none. The balloon closes itself after 10 seconds or by its close button.
// Show_MSG: a sliding alert with a 3000 ms display time.
#include <QObject>
#include <QString>

namespace vex_msg {

class cl_msg : public QObject {
    Q_OBJECT
public:
    explicit cl_msg(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void vex_balao(const QString& Titulo, const QString& Mensagem, QObject* ObjectId, int icon);
    Q_INVOKABLE void Show_MSG(const QString& T, const QString& M);
};

} // namespace vex_msg
