#include "FormSetup.h"

#include "ui_THart6Com.h"

namespace lw {

void SetUpForm(Ui::THart6Com& form, QWidget& window)
{
    // A narrow face at a fixed pixel size, so the captions fit the fixed control geometry
    // whatever the screen's dpi; CJK captions fall back to a font that has the glyphs. Set
    // before the controls exist, so styled ones (the page control's tabs) take it too.
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setPixelSize(11);
    window.setFont(face);
    form.setupUi(&window);
}

} // namespace lw
