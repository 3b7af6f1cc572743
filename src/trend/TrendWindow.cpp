/*
 * Keeps a time-ordered deque of samples and draws them with Qt Charts: the primary variable on the
 * left axis and the loop current on the right, over a time axis that ends at the newest sample.
 * Append and Clear change the samples and set dirty_; while the window is shown, a timer calls
 * Refresh every half second if dirty_ is set, and showing the window refreshes at once. Refresh
 * splits the samples in the span into runs at gaps and non-finite values, one line series per run,
 * reusing the series it made before. Mouse moves over the plot area, caught by an event filter,
 * put the nearest sample's values under the chart.
 */
#include "TrendWindow.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace lw {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr int kRefreshMs = 500;
const QColor kPrimaryColour(0x1f, 0x5f, 0xbf);
const QColor kCurrentColour(0xc0, 0x39, 0x2b);

// Running minimum and maximum; any tells whether a value was taken, so the first value sets both
// ends instead of being compared with the zero start.
struct Bounds {
    double min = 0, max = 0;
    bool any = false;
    void Take(double v)
    {
        min = any ? std::min(min, v) : v;
        max = any ? std::max(max, v) : v;
        any = true;
    }
    // The range with a margin, never empty.
    std::pair<double, double> Range() const
    {
        if (!any)
            return { 0.0, 1.0 };
        // A 5% margin on each side: values 10 to 30 give 9 to 31. A flat line gets 1% of its size,
        // at least 0.001: all 200 gives 198 to 202, all 0 gives -0.001 to 0.001.
        double margin = (max - min) * 0.05;
        if (margin == 0.0)
            margin = std::max(std::abs(max) * 0.01, 0.001);
        return { min - margin, max + margin };
    }
};

// Series beyond the runs are emptied, not removed, so a later refresh can reuse them; the caller
// makes the series at least as many as the runs.
void FillSeries(std::vector<QLineSeries*>& series, std::vector<QList<QPointF>>& runs)
{
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (i < runs.size())
            series[i]->replace(runs[i]);
        else if (series[i]->count() > 0)
            series[i]->clear();
    }
}

} // namespace

TrendWindow::TrendWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("Trend"));
    resize(820, 460);

    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("TrendSpan"));
    for (const int minutes : kSpansMinutes)
        span_->addItem(QStringLiteral("%1 min").arg(minutes), minutes);
    // Set before the connection below, so SetSpanMinutes is not called for the starting span.
    span_->setCurrentIndex(span_->findData(kDefaultSpanMinutes));
    connect(span_, &QComboBox::currentIndexChanged, this,
        [this](int index) { SetSpanMinutes(span_->itemData(index).toInt()); });

    chart_ = new QChart();
    chart_->legend()->hide();
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setFormat(QStringLiteral("hh:mm:ss"));
    timeAxis_->setTitleText(QStringLiteral("Time"));
    pvAxis_ = new QValueAxis(chart_);
    pvAxis_->setTitleText(QStringLiteral("Primary variable"));
    pvAxis_->setTitleBrush(kPrimaryColour);
    pvAxis_->setLabelFormat(QStringLiteral("%.4g"));
    currentAxis_ = new QValueAxis(chart_);
    currentAxis_->setTitleText(QStringLiteral("Loop current (mA)"));
    currentAxis_->setTitleBrush(kCurrentColour);
    currentAxis_->setLabelFormat(QStringLiteral("%.3f"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(pvAxis_, Qt::AlignLeft);
    chart_->addAxis(currentAxis_, Qt::AlignRight);

    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("TrendChart"));
    view_->setRenderHint(QPainter::Antialiasing, false);
    // Mouse tracking makes the viewport report moves with no button held; the event filter turns
    // them into the cursor text.
    view_->viewport()->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);

    cursor_ = new QLabel(this);
    cursor_->setObjectName(QStringLiteral("TrendCursor"));
    cursor_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Span"), this));
    top->addWidget(span_);
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    layout->addWidget(cursor_);

    timer_ = new QTimer(this);
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (dirty_)
            Refresh();
    });
    // With no samples this draws empty axes: the time axis ends at the current time and the
    // current axis shows 4 to 20 mA.
    Refresh();
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::Append(const TrendSample& sample, const QString& unit)
{
    // The clock was set back: samples that now lie ahead of this one go, and the line breaks.
    bool clockSetBack = false;
    // Samples at 100, 200 and 300 ms and a new one at 250 leave 100, 200 and 250, and the 250
    // opens a new line.
    while (!samples_.empty() && samples_.back().utcMs > sample.utcMs) {
        samples_.pop_back();
        clockSetBack = true;
    }
    samples_.push_back(sample);
    // A pending gap or a set-back clock marks a gap only when an earlier sample remains to break
    // from.
    samples_.back().gapBefore = sample.gapBefore || ((gapPending_ || clockSetBack) && samples_.size() > 1);
    gapPending_ = false;
    if (!unit.isEmpty())
        unit_ = unit;
    Prune();
    // Only marks the chart stale; the timer redraws it while the window is shown.
    dirty_ = true;
}

void TrendWindow::Clear()
{
    samples_.clear();
    gapPending_ = false;
    dirty_ = true;
    cursor_->clear();
    Refresh();
}

void TrendWindow::SetSpanMinutes(int minutes)
{
    const int index = span_->findData(minutes);
    // Spans not in the list and the current span are ignored. spanMinutes_ is set before
    // setCurrentIndex, whose currentIndexChanged calls back here and stops at that equality check.
    if (index < 0 || minutes == spanMinutes_)
        return;
    spanMinutes_ = minutes;
    span_->setCurrentIndex(index);
    Refresh();
}

// Called only right after a push, so back() exists. With the 60-minute longest span, a newest
// sample at t keeps those from t - 3,600,000 ms on; beyond kMaxSamples the oldest go first.
void TrendWindow::Prune()
{
    // The longest span bounds what is kept; the count bounds it when cycles come fast.
    const qint64 oldest
        = samples_.back().utcMs - static_cast<qint64>(kSpansMinutes[std::size(kSpansMinutes) - 1]) * kMinuteMs;
    while (!samples_.empty() && (samples_.front().utcMs < oldest || samples_.size() > kMaxSamples))
        samples_.pop_front();
}

// The series is created with the chart as its parent, tied to the time axis and to its own value
// axis, and kept for reuse.
QLineSeries* TrendWindow::NewSeries(bool primary)
{
    auto* series = new QLineSeries(chart_);
    QPen pen(primary ? kPrimaryColour : kCurrentColour);
    pen.setWidthF(1.5);
    series->setPen(pen);
    chart_->addSeries(series);
    series->attachAxis(timeAxis_);
    series->attachAxis(primary ? pvAxis_ : currentAxis_);
    (primary ? pvSeries_ : currentSeries_).push_back(series);
    return series;
}

void TrendWindow::Refresh()
{
    dirty_ = false;
    std::vector<QList<QPointF>> pvRuns;
    std::vector<QList<QPointF>> currentRuns;
    Bounds pv;
    // The loop current's axis always shows the 4-20 mA range and grows beyond it when the
    // current does.
    Bounds current;
    current.Take(4.0);
    current.Take(20.0);
    // With samples, the span ends at the newest one, so a stopped loop leaves its last span on
    // screen rather than scrolling it away.
    qint64 end = QDateTime::currentMSecsSinceEpoch();
    if (!samples_.empty())
        end = samples_.back().utcMs;
    const qint64 start = end - static_cast<qint64>(spanMinutes_) * kMinuteMs;
    // Samples stay in time order (Append drops later ones), so a binary search finds the first
    // inside the span.
    const auto first = std::lower_bound(
        samples_.begin(), samples_.end(), start, [](const TrendSample& s, qint64 t) { return s.utcMs < t; });

    bool newPvRun = true;
    bool newCurrentRun = true;
    // Currents 4.1, NaN, 4.3 give two current runs of one point each; the primary variable's run
    // goes on across them if its values are finite.
    for (auto it = first; it != samples_.end(); ++it) {
        if (it->gapBefore)
            newPvRun = newCurrentRun = true;
        const auto x = static_cast<double>(it->utcMs);
        // A value that is not a finite number is a gap, like a missing one: it would take the
        // axis's range with it.
        if (!std::isfinite(it->currentMa)) {
            newCurrentRun = true;
        } else {
            if (newCurrentRun)
                currentRuns.emplace_back();
            newCurrentRun = false;
            currentRuns.back().append(QPointF(x, static_cast<double>(it->currentMa)));
            current.Take(static_cast<double>(it->currentMa));
        }
        if (!it->primaryVariable || !std::isfinite(*it->primaryVariable)) {
            // No value in a pressure unit, or not a number: the line breaks here.
            newPvRun = true;
            continue;
        }
        if (newPvRun)
            pvRuns.emplace_back();
        newPvRun = false;
        pvRuns.back().append(QPointF(x, static_cast<double>(*it->primaryVariable)));
        pv.Take(static_cast<double>(*it->primaryVariable));
    }

    // Series only grow in number; surplus ones stay empty until more runs need them.
    while (pvSeries_.size() < pvRuns.size())
        NewSeries(true);
    while (currentSeries_.size() < currentRuns.size())
        NewSeries(false);
    FillSeries(pvSeries_, pvRuns);
    FillSeries(currentSeries_, currentRuns);

    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(end));
    const auto [pvMin, pvMax] = pv.Range();
    pvAxis_->setRange(pvMin, pvMax);
    const auto [currentMin, currentMax] = current.Range();
    currentAxis_->setRange(currentMin, currentMax);
    pvAxis_->setTitleText(
        unit_.isEmpty() ? QStringLiteral("Primary variable") : QStringLiteral("Primary variable (%1)").arg(unit_));
}

int TrendWindow::CountPoints(const std::vector<QLineSeries*>& series)
{
    int points = 0;
    for (const QLineSeries* s : series)
        points += static_cast<int>(s->count());
    return points;
}

int TrendWindow::PlottedPrimaryPoints() const
{
    return CountPoints(pvSeries_);
}

int TrendWindow::PlottedCurrentPoints() const
{
    return CountPoints(currentSeries_);
}

// Empty series left over from earlier refreshes are not counted as lines.
int TrendWindow::PrimaryLines() const
{
    return static_cast<int>(
        std::count_if(pvSeries_.begin(), pvSeries_.end(), [](const QLineSeries* s) { return s->count() > 0; }));
}

QString TrendWindow::ValueText(qint64 utcMs) const
{
    if (samples_.empty())
        return {};
    auto it = std::lower_bound(
        samples_.begin(), samples_.end(), utcMs, [](const TrendSample& s, qint64 t) { return s.utcMs < t; });
    // lower_bound gives the first sample at or after the time, and the one before it wins when
    // closer. With samples at 1000 and 2000 ms, 1400 picks 1000, 1500 picks 2000, and a time past
    // the end picks the last.
    if (it == samples_.end() || (it != samples_.begin() && utcMs - std::prev(it)->utcMs < it->utcMs - utcMs))
        it = std::prev(it);
    // Local time, as the axis shows it.
    const QString time = QDateTime::fromMSecsSinceEpoch(it->utcMs).toString(QStringLiteral("hh:mm:ss.zzz"));
    const QString value = it->primaryVariable
        ? QString::asprintf("%+.4e %s", static_cast<double>(*it->primaryVariable), qPrintable(unit_))
        : QStringLiteral("(no value)");
    return QStringLiteral("%1   PV %2   Current %3 mA")
        .arg(time, value, QString::asprintf("%+.3f", static_cast<double>(it->currentMa)));
}

QString TrendWindow::CursorText() const
{
    return cursor_->text();
}

// Showing redraws at once, then starts the timer; hiding stops it, so a hidden window does no
// chart work.
void TrendWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
    timer_->start();
}

void TrendWindow::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QWidget::hideEvent(event);
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF scene = view_->mapToScene(mouse->position().toPoint());
        const QPointF inChart = chart_->mapFromScene(scene);
        // Nothing is shown outside the plot area or before any current series exists; mapToValue
        // uses that series's axes, and only the x value, the time, is read.
        if (chart_->plotArea().contains(inChart) && !currentSeries_.empty()) {
            const QPointF value = chart_->mapToValue(inChart, currentSeries_.front());
            cursor_->setText(ValueText(static_cast<qint64>(std::llround(value.x()))));
        }
    }
    // The event is passed on, so the view still sees the move.
    return QWidget::eventFilter(watched, event);
}

} // namespace lw
