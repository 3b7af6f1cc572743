/*
 * Draws a calibration certificate into an in-memory PDF and then writes the bytes to disk in one
 * step. CertificatePdf sets up a QPdfWriter over a QBuffer and hands a QPainter to Sheet. Sheet
 * lays titles, headings, label/value rows, tables, paragraphs and signature lines from the top
 * down. It keeps a running y position in writer pixels and starts a new page whenever the next
 * item would pass the bottom margin. WriteCertificate then passes the finished bytes to
 * WriteWholeFile. WriteCertificateFile wraps this for callers with no QGuiApplication by creating
 * one just for the duration of the call.
 */
#include "Certificate.h"

#include "WholeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include <cstdlib>
#include <memory>
#include <optional>

namespace lw {
namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Adds a plus sign to values that are not negative so that errors line up with their sign, e.g.
// Signed(0.1234, 3) gives "+0.123" and Signed(-0.5, 3) gives "-0.500".
QString Signed(double value, int decimals)
{
    return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', decimals);
}

// Lays the certificate out top-down on the pages of a PDF, in points (1/72 inch).
class Sheet {
public:
    Sheet(QPdfWriter& writer, QPainter& painter)
        : writer_(writer)
        , painter_(painter)
    {
        // Laid out in the writer's pixels; distances are given in points.
        pt_ = writer.resolution() / 72.0;
        // Only the printable area inside the page margins is used. Its width and height, in writer
        // pixels, bound every x and y that Sheet draws at.
        const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
        width_ = page.width();
        height_ = page.height();
        // The pen width applies to every rule and signature line; 0.6 points at 300 dpi is about
        // 2.5 pixels.
        QPen pen = painter_.pen();
        pen.setWidthF(0.6 * pt_);
        painter_.setPen(pen);
    }

    double Width() const { return width_; }

    void Title(const QString& text)
    {
        // The title is 16-point bold text followed by a 4-point gap.
        Line(text, 16, true);
        y_ += 4 * pt_;
    }
    void Heading(const QString& text)
    {
        // Headings get 8 points of space above them. The rule is drawn at the y just below the
        // heading text, so it sits under the text rather than through it.
        y_ += 8 * pt_;
        Line(text, 11, true);
        painter_.drawLine(QPointF(0, y_), QPointF(width_, y_));
        y_ += 4 * pt_;
    }
    // Label and value pairs, two to a row.
    void Pairs(const std::vector<std::pair<QString, QString>>& pairs)
    {
        // The loop steps two pairs at a time, so three pairs give a full row and then a row
        // holding one pair. Room is checked per row before drawing, which keeps both halves of a
        // row on the same page.
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            const double rowHeight = RowHeight(9);
            Room(rowHeight);
            // A pair alone on its row has the whole width.
            const bool alone = i + 1 == pairs.size();
            for (std::size_t j = i; j < std::min(i + 2, pairs.size()); ++j) {
                // The first pair of a row starts at x 0 and the second at half the width.
                const double x = static_cast<double>(j - i) * width_ / 2;
                // Labels are bold and elided to 95 points. Values start at 95 points and end 5
                // points short of their half (or of the full width when alone), which leaves a gap
                // before the next column.
                Draw(x, pairs[j].first + ":", 9, true, 95 * pt_);
                Draw(x + 95 * pt_, pairs[j].second, 9, false, (alone ? width_ : width_ / 2) - 100 * pt_);
            }
            y_ += rowHeight;
        }
    }
    // A table: column titles and relative widths, then rows.
    void Table(const std::vector<std::pair<QString, double>>& columns, const std::vector<std::vector<QString>>& rows)
    {
        // Column widths are relative. The certificate's columns sum to 83, so the "Point %" column
        // gets 7/83 of the printable width.
        double total = 0;
        for (const auto& c : columns)
            total += c.second;
        // Each cell is drawn 3 points narrower than its column so that neighbouring texts never
        // touch. Any cells beyond the number of columns are ignored.
        const auto row = [&](const std::vector<QString>& cells, bool bold) {
            const double h = RowHeight(8);
            Room(h);
            double x = 0;
            for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
                const double w = columns[i].second / total * width_;
                Draw(x, cells[i], 8, bold, w - 3 * pt_);
                x += w;
            }
            y_ += h;
        };
        std::vector<QString> titles;
        for (const auto& c : columns)
            titles.push_back(c.first);
        row(titles, true);
        // The rule under the title row is drawn once, so rows that flow onto a later page have no
        // titles above them.
        painter_.drawLine(QPointF(0, y_), QPointF(width_, y_));
        for (const auto& r : rows)
            row(r, false);
    }
    void Paragraph(const QString& text, int size = 9, bool bold = false)
    {
        QFont font = Font(size, bold);
        // The wrapped height is measured against the full width in a box taller than any page.
        // Room is then reserved for exactly that height before drawing, and the paragraph is
        // followed by a 2-point gap.
        const QRectF bounds = QFontMetricsF(font, &writer_)
                                  .boundingRect(QRectF(0, 0, width_, 10000), Qt::TextWordWrap | Qt::AlignLeft, text);
        Room(bounds.height());
        painter_.setFont(font);
        painter_.drawText(QRectF(0, y_, width_, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft, text);
        y_ += bounds.height() + 2 * pt_;
    }
    void Signatures(const QStringList& roles)
    {
        // The 36 points above the lines leave room to sign. Room(40) keeps the lines and their
        // role labels together on one page.
        y_ += 36 * pt_;
        Room(40 * pt_);
        // The width is shared equally among the roles; with three roles each line is a third wide,
        // less 24 points of gap.
        const double w = width_ / roles.size();
        for (int i = 0; i < roles.size(); ++i) {
            const double x = i * w;
            painter_.drawLine(QPointF(x, y_), QPointF(x + w - 24 * pt_, y_));
            Draw(x, roles[i], 8, false, w - 24 * pt_, y_ + 2 * pt_);
        }
        y_ += 16 * pt_;
    }

private:
    QFont Font(int size, bool bold) const
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(size);
        font.setBold(bold);
        // No ligatures: the text copies and searches as it reads.
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }
    // The height is measured with the writer as the paint device, so it comes out in writer
    // pixels, matching y_. It is the font height plus 2 points of spacing.
    double RowHeight(int size) const { return QFontMetricsF(Font(size, false), &writer_).height() + 2 * pt_; }
    void Line(const QString& text, int size, bool bold)
    {
        const double h = RowHeight(size);
        Room(h);
        Draw(0, text, size, bold, width_);
        y_ += h;
    }
    void Draw(double x, const QString& text, int size, bool bold, double width, double y = -1)
    {
        painter_.setFont(Font(size, bold));
        // Text is vertically centred in a box one row high and cut with an ellipsis at the right
        // so it never spills into the next column. A negative y means the current position.
        painter_.drawText(QRectF(x, y < 0 ? y_ : y, width, RowHeight(size)), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(painter_.font(), &writer_).elidedText(text, Qt::ElideRight, width));
    }
    // A new page when what follows does not fit.
    void Room(double height)
    {
        // Past the bottom of the printable area a new page begins and drawing resumes at its top
        // (y 0).
        if (y_ + height <= height_)
            return;
        writer_.newPage();
        y_ = 0;
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    double pt_ = 1, width_ = 0, height_ = 0, y_ = 0;
};

std::vector<std::vector<QString>> PointRows(const std::vector<cal::PointResult>& points)
{
    std::vector<std::vector<QString>> rows;
    for (const cal::PointResult& p : points) {
        const cal::Measurement& m = p.measured;
        // The cells follow the column order in CertificatePdf. PV and its spread get 4 decimals,
        // errors get a sign and 3 decimals, and a current read from the meter is tagged "(meter)".
        rows.push_back({ Number(m.percent, 1), Text(cal::ReferenceText(m)), Number(m.pv.mean, 4),
            Number(m.pv.spread, 4), Signed(p.pvErrorPercent, 3), Number(p.idealMa, 3),
            Number(p.currentMa, 3) + (p.source == cal::CurrentSource::Meter ? QStringLiteral(" (meter)") : QString()),
            Signed(p.currentErrorPercent, 3), QString::fromLatin1(cal::Verdict(p.pass).data()) });
    }
    return rows;
}

// The certificate drawn into memory: the whole PDF, or nothing when it cannot be drawn.
std::optional<QByteArray> CertificatePdf(const cal::CalibrationRecord& record, PaperSize paper)
{
    QByteArray pdf;
    // The PDF is written into the buffer and reaches no file until WriteCertificate hands the
    // bytes over whole.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Any paper value other than Letter gives A4.
    writer.setPageSize(QPageSize(paper == PaperSize::Letter ? QPageSize::Letter : QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 16, 18, 16), QPageLayout::Millimeter);
    // At 300 dpi one point is 300/72, about 4.17 pixels, which is the scale Sheet uses for every
    // distance.
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Calibration certificate %1").arg(Text(record.identity.tag)));
    writer.setCreator(QStringLiteral("Loopwise Tool"));
    QPainter painter;
    // If the painter cannot start on the writer, no PDF is produced and the caller reports that
    // the certificate cannot be drawn.
    if (!painter.begin(&writer))
        return std::nullopt;
    Sheet sheet(writer, painter);
    const cal::InstrumentIdentity& id = record.identity;
    const cal::Range& range = record.range;
    const QString unit = Text(range.unit);

    sheet.Title(QStringLiteral("Calibration Certificate"));
    sheet.Paragraph(
        QStringLiteral("Pressure transmitter, 4-20 mA with HART. Checked on %1.").arg(Text(record.dateTime)));
    if (!record.incomplete.empty())
        sheet.Paragraph(QStringLiteral("INCOMPLETE: ") + Text(record.incomplete), 12, true);

    sheet.Heading(QStringLiteral("Instrument"));
    // The device ID appears in decimal and as six zero-padded hex digits, e.g. 1193046 shows as
    // "1193046 (123456)".
    sheet.Pairs({
        { QStringLiteral("Tag"), Text(id.tag) },
        { QStringLiteral("Device ID"),
            QString::number(id.deviceId) + QStringLiteral(" (%1)").arg(id.deviceId, 6, 16, QLatin1Char('0')) },
        { QStringLiteral("Manufacturer"), Text(id.manufacturer) },
        { QStringLiteral("Device type"), Text(id.deviceType) },
    });
    // Long texts each get a call of their own, so the single pair takes the full width instead of
    // half.
    sheet.Pairs({ { QStringLiteral("Long tag"), Text(id.longTag) } });
    sheet.Pairs({ { QStringLiteral("Descriptor"), Text(id.descriptor) } });
    sheet.Pairs({
        { QStringLiteral("Revisions"),
            QStringLiteral("universal %1, device %2, software %3, hardware %4")
                .arg(id.universalRevision)
                .arg(id.deviceRevision)
                .arg(id.softwareRevision)
                .arg(id.hardwareRevision) },
    });

    sheet.Heading(QStringLiteral("Configuration"));
    sheet.Pairs({
        { QStringLiteral("Range"), QStringLiteral("%1 to %2 %3").arg(range.lower).arg(range.upper).arg(unit) },
        { QStringLiteral("Unit"), unit },
        { QStringLiteral("Transfer function"), QString::fromLatin1(cal::TransferName(range.transfer).data()) },
        { QStringLiteral("Damping"), QStringLiteral("%1 s").arg(Number(range.damping, 3)) },
        { QStringLiteral("Output"), QStringLiteral("4-20 mA") },
        { QStringLiteral("Tolerance"), QStringLiteral("±%1 % of span").arg(record.tolerancePercent) },
    });

    sheet.Heading(QStringLiteral("Reference equipment"));
    sheet.Pairs({
        { QStringLiteral("Name"), Text(record.reference.name) },
        { QStringLiteral("Serial number"), Text(record.reference.serialNumber) },
        { QStringLiteral("Calibration due"), Text(record.reference.calibrationDue) },
    });

    const std::vector<std::pair<QString, double>> columns {
        { QStringLiteral("Point %"), 7 },
        { QStringLiteral("Reference ") + unit, 12 },
        { QStringLiteral("PV ") + unit, 10 },
        { QStringLiteral("Spread"), 8 },
        { QStringLiteral("PV error %"), 9 },
        { QStringLiteral("Ideal mA"), 8 },
        { QStringLiteral("Current mA"), 13 },
        { QStringLiteral("mA error %"), 9 },
        { QStringLiteral("Result"), 7 },
    };
    sheet.Heading(
        QStringLiteral("As found: %1").arg(QString::fromLatin1(cal::Verdict(cal::AllPass(record.asFound)).data())));
    sheet.Table(columns, PointRows(record.asFound));
    sheet.Heading(QStringLiteral("Adjustment"));
    // An empty adjustment list still gets a line, so the section is never blank.
    if (record.adjustments.empty())
        sheet.Paragraph(QStringLiteral("No adjustment."));
    for (const std::string& line : record.adjustments)
        sheet.Paragraph(Text(line));
    // The as-left section appears only when points were measured after an adjustment.
    if (!record.asLeft.empty()) {
        sheet.Heading(
            QStringLiteral("As left: %1").arg(QString::fromLatin1(cal::Verdict(cal::AllPass(record.asLeft)).data())));
        sheet.Table(columns, PointRows(record.asLeft));
    }
    sheet.Paragraph(
        QStringLiteral("Errors in percent of span: PV against the reference, the loop current against the "
                       "ideal current for the reference. Current from the instrument unless marked (meter)."),
        7);

    sheet.Heading(QStringLiteral("Result"));
    sheet.Paragraph(
        QStringLiteral("Overall result: %1").arg(QString::fromLatin1(record.Result().data(), record.Result().size())),
        12, true);
    if (!record.notes.empty())
        sheet.Paragraph(QStringLiteral("Notes: ") + Text(record.notes));
    sheet.Pairs({
        { QStringLiteral("Date and time"), Text(record.dateTime) },
        { QStringLiteral("Technician"), Text(record.technician) },
    });
    sheet.Signatures({ QStringLiteral("Technician"), QStringLiteral("Reviewed by"), QStringLiteral("Date") });
    // The PDF is finished only when the painter ends; a failure there discards the whole document.
    if (!painter.end())
        return std::nullopt;
    return pdf;
}

} // namespace

bool WriteCertificate(const cal::CalibrationRecord& record, const QString& path, PaperSize paper, QString* error)
{
    // Drawn into memory, then written whole: the PDF writer does not report a write that fails
    // part way, so the file is written where every write is checked.
    const auto pdf = CertificatePdf(record, paper);
    // This default reason is reported only when drawing failed. Otherwise the message is whatever
    // WriteWholeFile leaves in why. QFile::encodeName converts the path to the local file-system
    // encoding.
    std::string why = "the certificate cannot be drawn";
    if (pdf
        && WriteWholeFile(QFile::encodeName(path).toStdString(), std::string_view(pdf->constData(), pdf->size()), why))
        return true;
    // The error output is optional, and it is left untouched on success.
    if (error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromStdString(why));
    return false;
}

bool WriteCertificateFile(
    const cal::CalibrationRecord& record, const std::string& path, PaperSize paper, std::string& error)
{
    // An application created here is destroyed when the function returns; an existing one is used
    // as it is.
    std::unique_ptr<QGuiApplication> app;
    if (QGuiApplication::instance() == nullptr) {
        // The offscreen platform lets drawing work without a display. Both the check and setenv's
        // zero overwrite flag keep a platform the caller has already chosen.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The arguments are static because QGuiApplication keeps references to argc and argv for
        // as long as it lives.
        static int argc = 1;
        static char name[] = "loopwise-cli";
        static char* argv[] = { name, nullptr };
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QString why;
    if (!WriteCertificate(record, QString::fromStdString(path), paper, &why)) {
        error = why.toStdString();
        return false;
    }
    return true;
}

} // namespace lw
