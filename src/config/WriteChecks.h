#pragma once

#include "Catalogue.h"
#include "ConfigParameters.h"

#include <optional>
#include <string>
#include <vector>

namespace lw {

struct RestoreStep;

// What a value must be before the tool writes it, the same for an entry typed into
// loopwise-cli and for a value a restore takes from a file: a finite number within the window's
// limits, a code of the window's lists, a text that fits its field. values: the write command's
// request fields, named as its request layout names them; a field not among them is not
// checked. The refusal in the window's words where it has some, followed by the field's limit in
// words where they do not say it ("Low alarm current out of range! (limits: 3.5 to 8 mA)");
// nothing when the value may go.
std::optional<std::string> CheckWriteValue(const ConfigParameter& parameter, const Fields& values);

// A text the instrument will hold otherwise than typed (its Packed ASCII keeps upper case only):
// "tag: the instrument keeps upper case only: "pt-9" is written as "PT-9"". Nothing when it is
// held as typed.
std::optional<std::string> StoredAs(const ConfigParameter& parameter, const Fields& values);

// The same checks on what a restore plan would send, each step's request data decoded by its
// write command: "<parameter>: <refusal>" for each parameter of the file that fails, in plan
// order. Only the file's values are judged; fields a step takes from the instrument are not.
std::vector<std::string> CheckRestoreValues(const std::vector<RestoreStep>& plan);

} // namespace lw
