#pragma once

#include "Calibration.h"

#include <QString>

#include <string>

namespace lw {

enum class PaperSize { A4, Letter };

// The calibration certificate as a PDF (Qt's own writer): the instrument, its range, the
// reference equipment, the points as found and as left with their errors and results, the
// overall result, date and time, the technician, and lines to sign. Needs a QGuiApplication.
bool WriteCertificate(const cal::CalibrationRecord& record, const QString& path, PaperSize paper, QString* error);

// The same for a program without a QGuiApplication of its own (loopwise-cli): one is made
// for the call, on the offscreen platform unless another is asked for.
bool WriteCertificateFile(
    const cal::CalibrationRecord& record, const std::string& path, PaperSize paper, std::string& error);

} // namespace lw
