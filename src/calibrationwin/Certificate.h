#pragma once

#include "Calibration.h"

#include <QString>

#include <string>

namespace lw {

enum class PaperSize { A4, Letter };

// The calibration certificate as a PDF (Qt's own writer): the instrument, its range, the
// reference equipment, the points as found and as left with their errors and results, the
// overall result, date and time, the technician, and lines to sign; a check that ended early is
// marked INCOMPLETE at the top and in the result. Needs a QGuiApplication. The file is written
// whole (WholeFile): when it cannot be, *error says why ("cannot write <path>: <reason>") and a
// file already at the path stays as it was.
bool WriteCertificate(const cal::CalibrationRecord& record, const QString& path, PaperSize paper, QString* error);

// The same for a program without a QGuiApplication of its own (loopwise-cli): one is made
// for the call, on the offscreen platform unless another is asked for.
bool WriteCertificateFile(
    const cal::CalibrationRecord& record, const std::string& path, PaperSize paper, std::string& error);

} // namespace lw
