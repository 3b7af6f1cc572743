#pragma once

#include <QString>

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
    void WriteInt(const QString& name, int value);
    void WriteText(const QString& name, const QString& value);

private:
    Platform& platform_;
};

} // namespace lw
