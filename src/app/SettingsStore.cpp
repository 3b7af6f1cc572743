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
    return value.isValid() && ok ? number : defaultValue;
}

QString SettingsStore::ReadText(const QString& name, const QString& defaultValue) const
{
    const QVariant value = platform_.OpenSettings()->value(Key(name));
    return value.isValid() ? value.toString() : defaultValue;
}

void SettingsStore::WriteInt(const QString& name, int value)
{
    platform_.OpenSettings()->setValue(Key(name), value);
}

void SettingsStore::WriteText(const QString& name, const QString& value)
{
    platform_.OpenSettings()->setValue(Key(name), value);
}

} // namespace lw
