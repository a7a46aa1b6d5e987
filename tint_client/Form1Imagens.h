#pragma once
// The window's pictures: the start-panel logo, the banner of the top strip and the back icon.
// They are drawn on images, so that they can be drawn away from the interface thread.
#include <QImage>
#include <QSize>

namespace cliMorvela::Imagens {

constexpr QSize kLogotipo(800, 391), kFaixa(821, 47), kVoltar(48, 48);

QImage logotipo();
QImage faixa();
QImage voltar();

// Qt's image reader loads its format plugins the first time it must find out a picture's format
// (the style draws its frames from such pictures): loads them now, on the calling thread.
void carregarLeitores();

} // namespace cliMorvela::Imagens
