#pragma once
// The window's pictures: the start-panel logo, the banner of the top strip and the back icon.
#include <QPixmap>

namespace cliMorvela::Imagens {

QPixmap logotipo();   // 800 x 391
QPixmap faixa();      // 821 x 47
QPixmap voltar();     // 48 x 48

} // namespace cliMorvela::Imagens
