#pragma once

class QWidget;

namespace Ui {
class THart6Com;
}

namespace lw {

// Creates the form's controls on window, in the face the form's fixed geometry is laid out for.
void SetUpForm(Ui::THart6Com& form, QWidget& window);

} // namespace lw
