#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace lw {

class Platform;

// Named values of section "ComX" in the platform's settings store. Each call opens the
// store, performs its one read or write and releases it.
class SettingsStore {
public:
    explicit SettingsStore(Platform& platform)
        : platform_(platform)
    {
    }

    // The stored integer, or the default when the value is absent or not an integer.
    int ReadInt(const QString& name, int defaultValue) const;
    QString ReadText(const QString& name, const QString& defaultValue) const;
    // A write that does not reach the store is reported to onWriteFailed with the reason.
    void WriteInt(const QString& name, int value);
    void WriteText(const QString& name, const QString& value);

    std::function<void(const QString&)> onWriteFailed;

private:
    void Write(const QString& name, const QVariant& value);

    Platform& platform_;
};

} // namespace lw
