#pragma once

#include <QPointer>
#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QTimer;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace lw {

// One point of the trend: the time of an "Auto Read" cycle and its values.
struct TrendSample {
    qint64 utcMs = 0; // milliseconds since the epoch, UTC
    std::optional<float> primaryVariable;
    float currentMa = 0;
    bool gapBefore = false; // "Auto Read" had stopped between the previous sample and this one
};

// The trend: the primary variable (left axis) and the loop current (right axis) over a
// rolling span. Keeps at most the longest span of samples (and never more than
// kMaxSamples), whatever the run time; the chart is redrawn at most twice a second while
// the window is shown, so the monitoring loop does not pay for its painting.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpansMinutes[] = { 1, 10, 60 };
    static constexpr int kDefaultSpanMinutes = 10;
    static constexpr std::size_t kMaxSamples = 60 * 60 * 10; // ten cycles a second for an hour

    explicit TrendWindow(QWidget* parent = nullptr);
    ~TrendWindow() override;

    void Append(const TrendSample& sample, const QString& unit);
    // The next sample starts a new line: "Auto Read" has stopped.
    void MarkGap() { gapPending_ = true; }
    void Clear();

    int SpanMinutes() const { return spanMinutes_; }
    void SetSpanMinutes(int minutes);

    // Brings the chart up to date with the samples (the timer does it while shown).
    void Refresh();

    const std::deque<TrendSample>& Samples() const { return samples_; }
    // Points the chart draws, per axis, and the lines they are drawn in.
    int PlottedPrimaryPoints() const;
    int PlottedCurrentPoints() const;
    int PrimaryLines() const;
    // The text under the chart for the sample nearest to that time.
    QString ValueText(qint64 utcMs) const;
    QString CursorText() const;
    QChart* Chart() const { return chart_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Prune();
    QLineSeries* NewSeries(bool primary);
    static int CountPoints(const std::vector<QLineSeries*>& series);

    std::deque<TrendSample> samples_;
    QString unit_;
    bool gapPending_ = false;
    bool dirty_ = false;
    int spanMinutes_ = kDefaultSpanMinutes;

    QComboBox* span_ = nullptr;
    QChartView* view_ = nullptr;
    QChart* chart_ = nullptr;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* pvAxis_ = nullptr;
    QValueAxis* currentAxis_ = nullptr;
    // One line per uninterrupted run of samples; reused from refresh to refresh.
    std::vector<QLineSeries*> pvSeries_;
    std::vector<QLineSeries*> currentSeries_;
    QLabel* cursor_ = nullptr;
    QTimer* timer_ = nullptr;
};

} // namespace lw
