/*
 * Hands QML the process-wide settings object from Settings::instance().
 */
#include "settingsproxy.h"

#include "settings.h"

SettingsProxy::SettingsProxy(QObject* parent)
    : QObject(parent)
{
}

Settings* SettingsProxy::settings() const
{
    return Settings::instance();
}
