/*
 * Reads and writes named keys under "ComX/" in the store the platform opens. Every call opens its
 * own QSettings object, so each value reaches or leaves the file at once. Writes are synced
 * immediately, and failures are reported through onWriteFailed.
 */
#include "SettingsStore.h"

#include "Platform.h"

#include <QSettings>

namespace lw {

namespace {
QString Key(const QString& name)
{
    return QStringLiteral("ComX/") + name;
}
}

int SettingsStore::ReadInt(const QString& name, int defaultValue) const
{
    const QVariant value = platform_.OpenSettings()->value(Key(name));
    bool ok = false;
    const int number = value.toInt(&ok);
    // An absent key gives an invalid variant, and text like "abc" fails toInt; both cases return
    // the default.
    return value.isValid() && ok ? number : defaultValue;
}

QString SettingsStore::ReadText(const QString& name, const QString& defaultValue) const
{
    const QVariant value = platform_.OpenSettings()->value(Key(name));
    // Only an absent key gives the default; any stored value is returned as text.
    return value.isValid() ? value.toString() : defaultValue;
}

void SettingsStore::WriteInt(const QString& name, int value)
{
    Write(name, value);
}

void SettingsStore::WriteText(const QString& name, const QString& value)
{
    Write(name, value);
}

void SettingsStore::Write(const QString& name, const QVariant& value)
{
    const auto settings = platform_.OpenSettings();
    settings->setValue(Key(name), value);
    // Written now rather than on release, so that a failure can be told.
    settings->sync();
    // Without a callback, a failed write goes unreported.
    if (settings->status() == QSettings::NoError || !onWriteFailed)
        return;
    // Any status other than AccessError can only be FormatError here. Example: "Setting width_size
    // not saved: the file cannot be written (path)."
    const QString reason = settings->status() == QSettings::AccessError
        ? QStringLiteral("the file cannot be written")
        : QStringLiteral("the file is not a settings file");
    onWriteFailed(QStringLiteral("Setting %1 not saved: %2 (%3).").arg(name, reason, settings->fileName()));
}

} // namespace lw
